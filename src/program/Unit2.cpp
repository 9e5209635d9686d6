#include "program/Unit2.h"

#include "common/EventLog.h"
#include "common/FileNames.h"
#include "forms/Application.h"
#include "forms/WaitRepaint.h"
#include "program/ReturnToShow.h"
#include "program/Unit1.h"

#include <QDeadlineTimer>

TForm2* Form2 = nullptr;

using namespace forms;

TForm2::TForm2(TComponent* AOwner) : TForm(AOwner, /*autoScroll=*/false) {
    Color = clBlack;
    Handle()->setFont(DefaultFont());
    SetBounds(121, 34, 614, 466);
    CloseOnEscape = true;
    // The show runs unattended: a file that fails is reported, and the show
    // moves on once the report has been up for a while.
    MessageTimeout = 5000;
    HideStillPointer = true;
    OnClick = [this](TObject* s) { FormClick(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };

    Timer1 = new TTimer(this);
    Timer1->Interval = 50;
    Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };
    Timer1->Enabled = true;
    Clock = [] { return QDeadlineTimer::current().deadline(); };
}

void TForm2::FormClick(TObject*) {
    // After a failed open in continuous play nothing is open; leaving full
    // screen must still work, so the media steps are left out then.
    const bool open = mainform->MediaPlayer1->DeviceID != 0;
    if (open) {
        mainform->MediaPlayer1->Pause();
    }
    mainform->Show();
    Tag = 0;
    program::ShowLeft();
    mainform->MediaPlayer1->Display = mainform->videopanel->Handle();
    mainform->MediaPlayer1->DisplayRect = mainform->videopanel->ClientRect();
    if (open) {
        mainform->MediaPlayer1->Resume();
    }
}

void TForm2::FormClose(TObject*, TCloseAction&) {
    Click();
}

bool TForm2::WithinTheEndMargin() const {
    media::TMediaPlayer& player = *mainform->MediaPlayer1;
    if (player.DeviceID == 0) {
        return false;
    }
    const std::int32_t p = player.Position;
    const std::int32_t L = player.Length;
    return L < static_cast<std::int32_t>(static_cast<std::uint32_t>(p) +
                                         static_cast<std::uint32_t>(kEndMargin));
}

void TForm2::Timer1Timer(TObject* Sender) {
    if (Tag != 1) {
        waitingForEnd_ = false;
        return;
    }
    media::TMediaPlayer& player = *mainform->MediaPlayer1;
    if (wait_.WaitsForFiles()) {
        return;
    }
    if (player.DeviceID == 0) {
        // The last open failed. Move on to the next entry rather than query
        // a device that is not there, but not while its failure is still on
        // screen, and not for ever in a folder where nothing opens.
        if (Application->ExceptionsShowing() > 0) {
            return;
        }
        wait_.Failed(mainform->files1->FileName);
        if (failedOpensInARow_ >= std::max(1, mainform->files1->Count())) {
            wait_.GaveUp();
            return;
        }
        ++failedOpensInARow_;
    } else {
        failedOpensInARow_ = 0;
        wait_.Played();
        const std::int32_t p = player.Position;
        const std::int32_t L = player.Length;
        // p + 5 wraps as a 32-bit value would, without undefined behaviour.
        const auto limit = static_cast<std::int32_t>(static_cast<std::uint32_t>(p) +
                                                     static_cast<std::uint32_t>(kEndMargin));
        if (L >= limit && !PlayedPastItsEnd(p, L)) {
            return;
        }
    }
    // The entry after the one that played; after one whose file was taken
    // away, the entry that followed it.
    waitingForEnd_ = false;
    mainform->files1->ItemIndex = mainform->files1->NextIndex();
    // At most one line a round, never one a file: a show of short clips
    // must not fill the log.
    if (mainform->files1->ItemIndex == 0) {
        const QString words = rounds_.CameRound(Clock(), mainform->files1->FileName);
        if (!words.isEmpty()) {
            event_log::Log(words);
        }
    }
    PlaySelectedUnlessGone(Sender);
}

void TForm2::FilesChanged(TObject* Sender) {
    Broken.Renewed(mainform->files1->Directory, mainform->files1->Renewed());
    if (Tag != 1) {
        return;
    }
    TFileListBox& files = *mainform->files1;
    if (files.Count() == 0) {
        // Black, not the still picture of a file that is gone.
        if (wait_.FolderEmptied(mainform->MediaPlayer1->FileName)) {
            mainform->MediaPlayer1->Close();
            const QString folder = files.Directory;
            event_log::Log(
                files.FolderMissing()
                    ? QStringLiteral("the folder %1 is gone; the show waits for it").arg(folder)
                    : QStringLiteral("the folder %1 is empty; the show waits for a file")
                          .arg(folder));
        }
        return;
    }
    const bool folderBack = wait_.WaitsForFiles();
    const int start = wait_.StartAt(files.Items(), files.Renewed());
    if (start < 0) {
        return;
    }
    // After a round where nothing played, one failure of the file taken
    // now ends the round again: the show does not go on to the files that
    // failed before.
    failedOpensInARow_ = folderBack ? 0 : files.Count();
    waitingForEnd_ = false;
    files.ItemIndex = start;
    PlaySelectedUnlessGone(Sender);
}

bool TForm2::PlayedPastItsEnd(std::int32_t p, std::int32_t L) {
    const qint64 now = Clock();
    if (!waitingForEnd_) {
        waitingForEnd_ = true;
        waitingSince_ = now;
        waitingFrom_ = p;
        return false;
    }
    // A length learnt while the file plays moves the end out with it.
    if (now - waitingSince_ <= qint64(L) - waitingFrom_ + kOverrunMs) {
        return false;
    }
    event_log::Log(event_log::Priority::Warning,
                   QStringLiteral("moved on from %1: it played %2 s past its end without ending")
                       .arg(mainform->MediaPlayer1->FileName)
                       .arg(kOverrunMs / 1000));
    return true;
}

void TForm2::PlaySelectedUnlessGone(TObject* Sender) {
    const QString file = mainform->files1->FileName;
    // A broken file has had its box: its later rounds pass it by.
    if (Broken.StillBroken(file)) {
        return;
    }
    try {
        mainform->playbtn1Click(Sender);
    } catch (const media::EMCIDeviceError&) {
        // A file taken away after the list last looked is no failure of
        // the show: it is left out without a box, and the list drops it.
        if (!media::TMediaPlayer::FileGone(file, kGoneCheckMs, RepaintWindows)) {
            Broken.Failed(file);
            throw;
        }
        event_log::Log(QStringLiteral("skipped %1: the file is gone").arg(file));
    }
}
