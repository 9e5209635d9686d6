#pragma once

#include "forms/ExtCtrls.h"
#include "forms/Form.h"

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
    // Opens that failed in a row during continuous play; a folder in which
    // nothing opens is tried once round, then left alone.
    int failedOpensInARow_ = 0;
};

extern TForm2* Form2;
