// Which session bus the player talks to, and that it never has one launched.
#include "desktop/SessionBus.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct BusCase {
    const char* name;
    const char* given;  // DBUS_SESSION_BUS_ADDRESS, nullptr for unset
    bool runtimeBus;    // $XDG_RUNTIME_DIR/bus exists
    const char* expect; // the address left in the environment; "RUNTIME" for the socket
};

void SetOrUnset(const char* name, const QByteArray& value, bool set) {
    if (set) {
        qputenv(name, value);
    } else {
        qunsetenv(name);
    }
}

} // namespace

TEST(SessionBus, NeverLeavesAnAddressThatLaunchesABus) {
    const BusCase cases[] = {
        {"a session's own bus is kept", "unix:path=/run/user/1000/bus", false,
         "unix:path=/run/user/1000/bus"},
        {"nothing known", nullptr, false, "unix:path=/dev/null/videoplayer-no-session-bus"},
        {"empty counts as unset", "", false, "unix:path=/dev/null/videoplayer-no-session-bus"},
        {"autolaunch is refused", "autolaunch:", false,
         "unix:path=/dev/null/videoplayer-no-session-bus"},
        {"the runtime folder's socket is named", nullptr, true, "RUNTIME"},
        {"autolaunch gives way to the runtime socket", "autolaunch:", true, "RUNTIME"},
    };
    const QByteArray savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    for (const BusCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir runtime;
        ASSERT_TRUE(runtime.isValid());
        const QString socket = runtime.filePath(QStringLiteral("bus"));
        if (c.runtimeBus) {
            QFile file(socket); // any file there stands for the socket
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        SetOrUnset("DBUS_SESSION_BUS_ADDRESS", c.given, c.given != nullptr);

        forms::KeepSessionBusFromLaunching();

        const QString expect = QString::fromLatin1(c.expect) == QLatin1String("RUNTIME")
                                   ? QStringLiteral("unix:path=") + socket
                                   : QString::fromLatin1(c.expect);
        EXPECT_EQ(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), expect);
        // The guard's own address counts as no bus for the screen saver's
        // connection, which then does not try it.
        const bool none = expect == QLatin1String("unix:path=/dev/null/videoplayer-no-session-bus");
        EXPECT_EQ(forms::SessionBusAddress(), none ? QString() : expect);
    }
    SetOrUnset("DBUS_SESSION_BUS_ADDRESS", savedBus, !savedBus.isNull());
    SetOrUnset("XDG_RUNTIME_DIR", savedRuntime, !savedRuntime.isNull());
}
