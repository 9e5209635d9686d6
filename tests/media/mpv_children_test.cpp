// The engine starts no other program: none of the helpers its audio outputs
// and libraries are known to start (D-Bus's autolaunch when no session bus
// is known, sound servers) is run, and no child of ours exists while a clip
// plays or after the device has gone.

#include "MediaClips.h"

#include "media/mpv/MpvDevice.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include <cstdlib>
#include <string>

using namespace media_test;

namespace {

// The processes whose parent is this one.
QStringList Children() {
    QStringList found;
    const QString self = QString::number(::getpid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly)) {
            continue;
        }
        QString name;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Name:")) {
                name = QString::fromUtf8(line.mid(5).trimmed());
            } else if (line.startsWith("PPid:") && line.mid(5).trimmed() == self.toUtf8()) {
                found << pid + QLatin1Char(' ') + name;
            }
        }
    }
    return found;
}

class ChildrenTest : public MediaTest {};

TEST_F(ChildrenTest, TheEngineStartsNoOtherProgram) {
    // Stand-ins for the helpers, first on the PATH: each leaves a mark when
    // run, and stays (as the real ones do) so that it would be seen.
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    for (const char* name : {"dbus-launch", "dbus-daemon", "pulseaudio", "jackd", "pipewire"}) {
        const QString path = bin.filePath(QString::fromLatin1(name));
        QFile script(path);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(
            QStringLiteral("#!/bin/sh\ntouch '%1.ran'\nexec sleep 30\n").arg(path).toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ':' + path);
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (display.isEmpty()) {
        // D-Bus autolaunches only with a display to find the bus by.
        qputenv("DISPLAY", ":97");
    }

    QStringList during;
    {
        // The engine's own choice of audio output, as the player makes it.
        media::MpvDeviceOptions options;
        options.repaint = forms::RepaintWindows;
        media::MpvDevice device(options);
        QString error;
        ASSERT_TRUE(device.open(Clip(QStringLiteral("clip.mpg")), error)) << error.toStdString();
        ASSERT_TRUE(device.play());
        WaitFor([&] { return device.position() > 600; }, 3000);
        during = Children();
        device.close();
    }
    const QStringList after = Children();

    qputenv("PATH", path);
    if (!bus.isEmpty()) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    }
    if (display.isEmpty()) {
        qunsetenv("DISPLAY");
    }
    const QStringList ran = QDir(bin.path()).entryList({QStringLiteral("*.ran")});
    EXPECT_TRUE(ran.isEmpty()) << ran.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(during.isEmpty()) << during.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(after.isEmpty()) << after.join(QLatin1Char(',')).toStdString();
}

} // namespace
