#include "desktop/ScreenSaverHold.h"

#include "common/EventLog.h"
#include "desktop/ScreenSaverBackends.h"
#include "desktop/WaylandClient.h"

#include <QWindow>

namespace forms {

ScreenSaverHold::ScreenSaverHold(std::function<bool()> wanted, std::function<QWindow*()> front)
    : wanted_(std::move(wanted)), front_(std::move(front)) {
    heartbeat_.setInterval(kHeartbeatMs);
    QObject::connect(&heartbeat_, &QTimer::timeout, [this] { Beat(); });
    // On Wayland nothing else keeps the screen on: a compositor without the
    // inhibitor (weston 10) blanks it in the middle of a film, unless a
    // screen saver service on the session bus is told. Said once, at start,
    // so that an operator reads why.
    if (QtWaylandDisplay()) {
        wayland_ = WaylandIdleInhibitor::Open();
        if (!wayland_) {
            session_ = SessionScreenSaver::Open();
            if (!session_ || !session_->ServiceRunning()) {
                event_log::Log(QStringLiteral(
                    "the screen may blank during play: the compositor offers no idle "
                    "inhibitor and no screen saver service is on the session bus"));
            }
        }
    }
}

ScreenSaverHold::~ScreenSaverHold() {
    Set(false);
}

void ScreenSaverHold::Update() {
    Set(wanted_ && wanted_());
    FollowFront();
}

void ScreenSaverHold::FollowFront() {
    if (held_ && wayland_) {
        wayland_->Inhibit(front_ ? front_() : nullptr);
    }
}

void ScreenSaverHold::Set(bool hold) {
    if (hold == held_) {
        return;
    }
    held_ = hold;
    if (hold) {
        // Looked for on the first hold, not at start-up: a player that
        // never plays never touches the session bus.
        if (!x11_) {
            x11_ = X11ScreenSaver::Open();
        }
        if (!session_) {
            session_ = SessionScreenSaver::Open();
        }
        if (!wayland_) {
            wayland_ = WaylandIdleInhibitor::Open();
        }
        if (x11_) {
            x11_->Suspend();
        }
        if (session_) {
            session_->Inhibit();
        }
        heartbeat_.start();
    } else {
        heartbeat_.stop();
        if (x11_) {
            x11_->Resume();
        }
        if (session_) {
            session_->UnInhibit();
        }
        if (wayland_) {
            wayland_->UnInhibit();
        }
    }
}

void ScreenSaverHold::Beat() {
    Update();
    if (held_ && x11_) {
        x11_->Reset();
    }
}

} // namespace forms
