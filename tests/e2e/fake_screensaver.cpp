// A session's screen saver service for the end-to-end tests: it takes the
// name org.freedesktop.ScreenSaver on the bus of DBUS_SESSION_BUS_ADDRESS
// and prints one line for each call, "inhibit COOKIE APP", "uninhibit
// COOKIE", with "ready" first.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QObject>
#include <cstdio>

class ScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    using QObject::QObject;

public slots:
    uint Inhibit(const QString& application, const QString&) {
        std::printf("inhibit %u %s\n", ++last_, application.toLocal8Bit().constData());
        std::fflush(stdout);
        return last_;
    }
    void UnInhibit(uint cookie) {
        std::printf("uninhibit %u\n", cookie);
        std::fflush(stdout);
    }

private:
    uint last_ = 0;
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    ScreenSaver service;
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &service,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"))) {
        std::fprintf(stderr, "fake_screensaver: cannot take the name\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "fake_screensaver.moc"
