#pragma once

#include "forms/ExtCtrls.h"
#include "forms/Form.h"
#include "program/BrokenFiles.h"
#include "program/ShowRounds.h"
#include "program/ShowWait.h"

#include <functional>

using forms::TObject;

// The full-screen window: black, borderless, over the whole work area. The
// picture moves here in full-screen mode, and its timer plays the folder on
// from file to file.
class TForm2 : public forms::TForm {
public:
    explicit TForm2(forms::TComponent* AOwner);

    forms::TTimer* Timer1;

    void FormClick(TObject* Sender);
    void FormClose(TObject* Sender, forms::TCloseAction& Action);
    void Timer1Timer(TObject* Sender);
    // The file list followed a change of the folder.
    void FilesChanged(TObject* Sender);

    // The end margin, in media position units.
    static constexpr std::int32_t kEndMargin = 5;
    // How long a failed open's file is looked for, to tell a file taken
    // away from one that would not play.
    static constexpr int kGoneCheckMs = 1000;
    // How much longer than what was left of it a file may play, by the wall
    // clock, before the show takes it as ended.
    static constexpr int kOverrunMs = 5000;
    // Whether the open file stands within the end margin of its end, where
    // the show's next tick moves on from it: then nothing is to play it on
    // (a Play there would start a file that has ended again from its
    // start, before the show moved on).
    bool WithinTheEndMargin() const;

    // Milliseconds on a monotonic clock; tests put their own clock here.
    std::function<qint64()> Clock;
    // The files that failed in the show, left out of its later rounds.
    program::BrokenFiles Broken;

private:
    // playbtn1Click on the selected entry, except that an entry whose file
    // has gone since the list last looked is left out with a line in the
    // log instead of a failure box.
    void PlaySelectedUnlessGone(TObject* Sender);

    // Opens that failed in a row during continuous play; a folder in which
    // nothing opens is tried once round, then left alone.
    int failedOpensInARow_ = 0;
    // A folder gone or emptied, and a folder where nothing played.
    program::ShowWait wait_;
    // The log's round lines, timed on Clock.
    program::ShowRounds rounds_;

    // Whether the file shown has played kOverrunMs longer than what was left
    // of it when the show began to wait for its end: an engine that never
    // says it ended would stop the unattended show for good. A position
    // that stands still tells nothing by itself (without sound it moves
    // only with the pictures), so the wall clock decides.
    bool PlayedPastItsEnd(std::int32_t p, std::int32_t L);
    bool waitingForEnd_ = false;
    qint64 waitingSince_ = 0;
    std::int32_t waitingFrom_ = 0;
};

extern TForm2* Form2;
