#pragma once

// The ways ScreenSaverHold keeps the screen on. Internal to the desktop services;
// UI thread only.

#include "desktop/WaylandClient.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWindow>
#include <memory>

struct zwp_idle_inhibit_manager_v1;
struct zwp_idle_inhibitor_v1;

namespace forms {

// The X server's own screen saver and DPMS, where the program runs on X11.
class X11ScreenSaver {
public:
    // Null where the program is not on an X server.
    static std::unique_ptr<X11ScreenSaver> Open();
    X11ScreenSaver(void* connection, bool canSuspend)
        : connection_(connection), canSuspend_(canSuspend) {}

    // Suspends the server's screen saver (and with it DPMS) and resets its
    // idle time; Resume lets it run again from the idle time it has.
    void Suspend();
    void Resume();
    // Resets the idle time, as input would.
    void Reset();

private:
    void* connection_; // xcb_connection_t, Qt's
    bool canSuspend_;  // the screen saver extension, 1.1 or later
};

// org.freedesktop.ScreenSaver on the session bus: one inhibit while held.
// A reply that comes after the hold ended is uninhibited at once.
class SessionScreenSaver {
public:
    // Null where no session bus address is known (no DBUS_SESSION_BUS_ADDRESS
    // and no $XDG_RUNTIME_DIR/bus) or the bus cannot be reached.
    static std::unique_ptr<SessionScreenSaver> Open();
    explicit SessionScreenSaver(QDBusConnection bus) : bus_(std::move(bus)) {}
    ~SessionScreenSaver();

    void Inhibit();
    void UnInhibit();
    // Whether the service is on the bus now (one call that waits).
    bool ServiceRunning();

private:
    void Send(const QString& method, const QVariantList& arguments);

    QDBusConnection bus_;
    QObject replies_; // the context of the calls' watchers: they go with it
    bool wanted_ = false;
    bool pending_ = false; // an Inhibit call has no reply yet
    uint cookie_ = 0;
    bool haveCookie_ = false;
};

// The compositor's idle inhibitor (zwp_idle_inhibit_manager_v1), where the
// program runs on Wayland: a compositor without a session bus (a bare kiosk)
// blanks by it alone. An inhibitor belongs to a surface and holds only while
// that surface is on screen, so it sits on the window in front and moves
// when another window comes to the front.
//
// UI thread only (WaylandClient.h: the manager is bound on a queue of our
// own; the inhibitors have no events).
class WaylandIdleInhibitor : public QObject {
public:
    // Null where the program is not on Wayland or the compositor offers no
    // inhibit manager.
    static std::unique_ptr<WaylandIdleInhibitor> Open();
    WaylandIdleInhibitor(std::unique_ptr<WaylandQueue> queue, zwp_idle_inhibit_manager_v1* manager);
    ~WaylandIdleInhibitor() override;

    // Holds one inhibitor, on `window`'s surface: made where there is none,
    // moved where it sits on another window. A window with no surface yet
    // (null, or not mapped) gets none; the next call tries again.
    void Inhibit(QWindow* window);
    void UnInhibit();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<WaylandQueue> queue_;
    zwp_idle_inhibit_manager_v1* manager_;
    zwp_idle_inhibitor_v1* inhibitor_ = nullptr;
    QPointer<QWindow> window_; // the window whose surface holds it
};

} // namespace forms
