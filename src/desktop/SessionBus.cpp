#include "desktop/SessionBus.h"

#include <QDir>
#include <QFileInfo>

namespace forms {

namespace {
// Under /dev/null, which is not a folder: nothing can ever listen there.
constexpr char kNoBus[] = "unix:path=/dev/null/videoplayer-no-session-bus";
} // namespace

QString SessionBusAddress() {
    // An autolaunch address (or our own refusal) names no bus; the runtime
    // folder's socket may still be there.
    const QString given = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!given.isEmpty() && !given.startsWith(QLatin1String("autolaunch:")) &&
        given != QLatin1String(kNoBus)) {
        return given;
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) {
        return {};
    }
    const QString socket = QDir(runtime).filePath(QStringLiteral("bus"));
    return QFileInfo::exists(socket) ? QStringLiteral("unix:path=") + socket : QString();
}

void KeepSessionBusFromLaunching() {
    const QString address = SessionBusAddress();
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            address.isEmpty() ? QByteArray(kNoBus) : address.toLocal8Bit());
}

} // namespace forms
