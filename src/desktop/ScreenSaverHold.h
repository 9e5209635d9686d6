#pragma once

#include <QTimer>

class QWindow;
#include <functional>
#include <memory>

namespace forms {

class X11ScreenSaver;
class SessionScreenSaver;
class WaylandIdleInhibitor;

// Keeps the screen saver and the display's power saving away while the
// program says the screen is to stay on (a medium plays), and lets them
// back the moment it no longer is: on X11 through the server's screen saver
// (suspended, and its idle time reset on a heartbeat, so that a screen
// saver that watches the idle time stays away too), and through the
// session's inhibit service (org.freedesktop.ScreenSaver on the session
// bus) where there is one; on Wayland through the compositor's idle
// inhibitor as well, on the window in front, which `front` names (it
// follows that window on every Update() while held). The session bus is used only where its
// address is known: it is never launched for us. On Wayland the hold looks
// at start whether the compositor offers the inhibitor, and where it does
// not and no screen saver service is on the session bus, writes one log
// line saying that the screen may blank during play.
//
// `wanted` is asked on every Update() and, while held, on the heartbeat
// (once a second), so that a hold ends within a second even when nothing
// calls Update() any more; nothing runs while the hold is off.
//
// UI thread only; the service's replies come back on it too.
class ScreenSaverHold {
public:
    ScreenSaverHold(std::function<bool()> wanted, std::function<QWindow*()> front);
    ~ScreenSaverHold();
    ScreenSaverHold(const ScreenSaverHold&) = delete;
    ScreenSaverHold& operator=(const ScreenSaverHold&) = delete;

    // Asks `wanted`, and holds or releases at once.
    void Update();
    bool Held() const { return held_; }

    static constexpr int kHeartbeatMs = 1000;

private:
    void Set(bool hold);
    void Beat();
    void FollowFront();

    std::function<bool()> wanted_;
    std::function<QWindow*()> front_;
    QTimer heartbeat_;
    bool held_ = false;
    std::unique_ptr<X11ScreenSaver> x11_;
    std::unique_ptr<SessionScreenSaver> session_;
    std::unique_ptr<WaylandIdleInhibitor> wayland_;
};

} // namespace forms
