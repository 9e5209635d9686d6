#include "program/ReturnToShow.h"

#include "common/EventLog.h"
#include "common/FileNames.h"
#include "forms/Application.h"
#include "forms/Dialogs.h"
#include "program/QuietHours.h"
#include "program/Unit1.h"
#include "program/Unit2.h"

#include <QDeadlineTimer>

namespace program {

ReturnToShow* returnToShow = nullptr;

namespace {

// The list's entry for `file`, or -1 when the folder shown does not hold it.
std::int32_t EntryOf(const QString& file) {
    QString folder = mainform->files1->Directory();
    if (!folder.endsWith(u'/')) {
        folder += u'/';
    }
    if (!file.startsWith(folder)) {
        return -1;
    }
    return static_cast<std::int32_t>(mainform->files1->Items().indexOf(file.mid(folder.size())));
}

} // namespace

ReturnToShow::ReturnToShow(int seconds, forms::TComponent* owner)
    : Clock([] { return QDeadlineTimer::current().deadline(); }), seconds_(seconds),
      timer_(new forms::TTimer(owner)) {
    timer_->Enabled = false;
    timer_->Interval = kTickMs;
    timer_->OnTimer = [this](forms::TObject*) { Tick(); };
}

ReturnToShow::~ReturnToShow() {
    // The timer is its owner's, and may outlive this.
    timer_->Enabled = false;
    timer_->OnTimer = nullptr;
}

void ReturnToShow::Count(bool on) {
    counting_ = on && seconds_ > 0;
    since_ = Clock();
    timer_->Enabled = counting_;
}

void ReturnToShow::Left() {
    const QString file = file_names::DisplayFileName(mainform->MediaPlayer1->FileName);
    event_log::Log(seconds_ > 0 ? QStringLiteral("show left for the main window at %1; back "
                                                 "into the show after %2 s without input")
                                      .arg(file)
                                      .arg(seconds_)
                                : QStringLiteral("show left for the main window at %1").arg(file));
    Count(true);
}

void ReturnToShow::Input() {
    if (counting_) {
        since_ = Clock();
    }
}

void ReturnToShow::Tick() {
    if (!counting_) {
        return;
    }
    // Back in the show by a click on the picture, or the show started anew.
    if (Form2->Tag == 1) {
        Count(false);
        return;
    }
    // While the shop is shut the quiet hours put the screen dark again
    // instead, after the same time; the show waits for the opening.
    if (const QuietHours* quiet = CurrentQuietHours(); quiet != nullptr && quiet->Quiet()) {
        since_ = Clock();
        return;
    }
    // Somebody is being asked something: the answer is theirs to give.
    if (forms::AwaitingAnswer() || forms::Application->ExceptionsShowing() > 0) {
        since_ = Clock();
        return;
    }
    if (Clock() - since_ < std::int64_t(seconds_) * 1000) {
        return;
    }
    Count(false);
    GoBack();
}

void ReturnToShow::GoBack() {
    event_log::Log(QStringLiteral("no input for %1 s: back into the show").arg(seconds_));
    media::TMediaPlayer& player = *mainform->MediaPlayer1;
    if (player.DeviceID == 0) {
        // Its open failed: the show's timer moves on to the entry after it.
        mainform->MoveIntoShow();
        return;
    }
    // The show goes on from the file that played, whichever entry the list
    // has selected meanwhile; from one that has ended, its first tick moves
    // on.
    const std::int32_t entry = EntryOf(player.FileName);
    if (entry >= 0) {
        mainform->files1->ItemIndex = entry;
    }
    mainform->videopanelClick(mainform->videopanel);
}

void ShowLeft() {
    if (returnToShow != nullptr) {
        returnToShow->Left();
    }
}

} // namespace program
