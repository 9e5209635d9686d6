#pragma once

#include "forms/ExtCtrls.h"
#include "forms/Form.h"
#include "program/ShowRounds.h"

#include <QElapsedTimer>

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

    // The end margin, in media position units.
    static constexpr std::int32_t kEndMargin = 5;
    // How long a failed open's file is looked for, to tell a file taken
    // away from one that would not play.
    static constexpr int kGoneCheckMs = 1000;

private:
    // playbtn1Click on the selected entry, except that an entry whose file
    // has gone since the list last looked is left out with a line in the
    // log instead of a failure box.
    void PlaySelectedUnlessGone(TObject* Sender);

    // Opens that failed in a row during continuous play; a folder in which
    // nothing opens is tried once round, then left alone.
    int failedOpensInARow_ = 0;
    // The log's round lines, timed on a monotonic clock.
    program::ShowRounds rounds_;
    QElapsedTimer roundClock_;
};

extern TForm2* Form2;
