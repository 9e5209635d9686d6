#pragma once

// The two ways ScreenSaverHold keeps the screen on. Internal to the form
// layer; UI thread only.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <memory>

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

private:
    void Send(const QString& method, const QVariantList& arguments);

    QDBusConnection bus_;
    QObject replies_; // the context of the calls' watchers: they go with it
    bool wanted_ = false;
    bool pending_ = false; // an Inhibit call has no reply yet
    uint cookie_ = 0;
    bool haveCookie_ = false;
};

} // namespace forms
