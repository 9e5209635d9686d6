#include "program/QuietHours.h"

#include "common/EventLog.h"
#include "forms/Dispatch.h"
#include "program/Unit1.h"
#include "program/Unit2.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QEvent>

namespace program {

namespace {

QuietHours* g_current = nullptr;

// A pointer's move that follows the windows' own change by less than this is
// theirs (a window mapped under the pointer), not a person's.
constexpr qint64 kSettleMs = 1000;

} // namespace

const QuietHours* CurrentQuietHours() {
    return g_current;
}

OpeningHours QuietHours::FromSettings() {
    const QString text = settings::Current().hours;
    QString why;
    if (const auto hours = OpeningHours::Parse(text, &why)) {
        return *hours;
    }
    event_log::Log(
        QStringLiteral("settings: hours=%1 cannot be read (%2); the player is always open")
            .arg(text, why));
    return {};
}

std::unique_ptr<QuietHours> StartQuietHours(std::function<void()> onChange) {
    OpeningHours hours = QuietHours::FromSettings();
    if (hours.AlwaysOpen()) {
        return nullptr;
    }
    auto quiet = std::make_unique<QuietHours>(
        std::move(hours), [] { return QDateTime::currentDateTime(); }, forms::OpenScreenPowers());
    quiet->OnChange = std::move(onChange);
    // After the main window is up, before the start's show asks.
    QTimer::singleShot(0, quiet.get(), [q = quiet.get()] { q->Check(); });
    return quiet;
}

QuietHours::QuietHours(OpeningHours hours, Clock clock, std::unique_ptr<forms::ScreenPower> power)
    : hours_(std::move(hours)), clock_(std::move(clock)), power_(std::move(power)) {
    g_current = this;
    sinceInput_.start();
    timer_.setInterval(kCheckMs);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Check(); });
    timer_.start();
    if (settings::Current().input != settings::Input::Ignore) {
        QCoreApplication::instance()->installEventFilter(this);
    }
}

QuietHours::~QuietHours() {
    if (g_current == this) {
        g_current = nullptr;
    }
}

int QuietHours::WakeSeconds() const {
    const int returnAfter = settings::Current().returnAfter;
    return returnAfter > 0 ? returnAfter : kWakeSeconds;
}

void QuietHours::Check() {
    const bool open = hours_.IsOpen(clock_());
    if (!open && !quiet_) {
        Close();
    } else if (open && quiet_) {
        Open();
    } else if (quiet_ && awake_ && sinceInput_.elapsed() >= qint64(WakeSeconds()) * 1000) {
        GoDark();
    } else if (quiet_ && !awake_ && power_) {
        power_->KeepOff();
    }
}

bool QuietHours::HoldShowStart(std::int32_t index) {
    if (!quiet_) {
        return false;
    }
    atOpening_ = AtOpening::StartAt;
    startAt_ = index;
    return true;
}

void QuietHours::Close() {
    quiet_ = true;
    atOpening_ = Form2->Tag == 1 ? AtOpening::GoOn : AtOpening::MainWindow;
    event_log::Log(QStringLiteral("closed (hours %1): the show stops and the screen goes off")
                       .arg(settings::Current().hours));
    GoDark();
}

void QuietHours::GoDark() {
    awake_ = false;
    forms::Dispatch([] {
        media::TMediaPlayer& player = *mainform->MediaPlayer1;
        // Closed, not paused: the engine lets go of the file and rests.
        if (player.DeviceID != 0) {
            player.Close();
        }
        mainform->Timer1->Enabled = false;
        Form2->Timer1->Enabled = false;
        // The buttons as nothing open leaves them, for a person who wakes
        // the screen.
        mainform->trackbar1->Enabled = false;
        mainform->stopbtn1->Enabled = false;
        mainform->pausebtn->Enabled = false;
        mainform->videopanel->Enabled = false;
        mainform->playbtn1->Enabled = !mainform->files1->FileName().isEmpty();
        if (Form2->Tag != 1 || !Form2->Showing()) {
            mainform->Hide();
            Form2->Show();
            Form2->Tag = 1;
        }
    });
    sinceInput_.restart();
    if (OnChange) {
        OnChange();
    }
    const bool off = power_ && power_->Off();
    if (!off && !coverLogged_) {
        coverLogged_ = true;
        event_log::Log(
            QStringLiteral("nothing here turns the screen off: the show's black window covers it"));
    }
}

void QuietHours::Open() {
    quiet_ = false;
    if (power_) {
        power_->On();
    }
    if (awake_) {
        // A person has the main window: it stays theirs.
        awake_ = false;
        event_log::Log(QStringLiteral("opened: the screen stays on with the main window"));
        if (OnChange) {
            OnChange();
        }
        return;
    }
    event_log::Log(QStringLiteral("opened: the screen comes on and the show goes on"));
    const AtOpening what = atOpening_;
    const std::int32_t index = startAt_;
    forms::Dispatch([what, index] {
        Form2->Timer1->Enabled = true;
        if (what == AtOpening::MainWindow) {
            Form2->FormClick(Form2);
        } else if (what == AtOpening::StartAt || mainform->files1->Count() == 0) {
            // The show's start, as the command line asked for it; in a folder
            // with no file it waits for the first.
            Form2->Tag = 0;
            mainform->StartShow(what == AtOpening::StartAt ? index : -1);
        }
        // Otherwise the show's timer, on its next tick, finds nothing open
        // and plays the entry after the last one played.
    });
    atOpening_ = AtOpening::GoOn;
    if (OnChange) {
        OnChange();
    }
}

void QuietHours::Input() {
    if (!quiet_) {
        return;
    }
    if (awake_) {
        sinceInput_.restart();
        return;
    }
    Wake();
}

void QuietHours::Wake() {
    awake_ = true;
    sinceInput_.restart();
    event_log::Log(
        QStringLiteral("input in quiet hours: the screen comes on with the main window for %1 s")
            .arg(WakeSeconds()));
    if (power_) {
        power_->On();
    }
    // After the input's own handler: a click on the show has brought the
    // main window back already.
    QTimer::singleShot(0, this, [] {
        forms::Dispatch([] {
            if (Form2->Tag == 1) {
                Form2->FormClick(Form2);
            }
        });
    });
}

bool QuietHours::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseMove:
        if (quiet_ && event->spontaneous() && (awake_ || sinceInput_.elapsed() >= kSettleMs)) {
            Input();
        }
        break;
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
        if (quiet_ && event->spontaneous()) {
            Input();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace program
