// Whether the display server has gone: its sockets, and a new connection.
#include "desktop/DisplayGone.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using forms::LostDisplay;

namespace {
const std::string kAbstract(1, '\0');
} // namespace

TEST(DisplayGone, TheSocketsOfALocalXServerAndNoneOfARemoteOne) {
    const struct {
        QByteArray display;
        std::vector<std::string> addresses;
    } rows[] = {
        {":0", {kAbstract + "/tmp/.X11-unix/X0", "/tmp/.X11-unix/X0"}},
        {":12.1", {kAbstract + "/tmp/.X11-unix/X12", "/tmp/.X11-unix/X12"}},
        {"unix:3", {kAbstract + "/tmp/.X11-unix/X3", "/tmp/.X11-unix/X3"}},
        {"localhost:10.0", {}}, // over TCP: nothing to ask here
        {"host.example:0", {}},
        {":x", {}},
        {"", {}},
    };
    for (const auto& row : rows) {
        const forms::DisplaySockets sockets = forms::X11Sockets(row.display);
        EXPECT_EQ(sockets.addresses, row.addresses) << row.display.toStdString();
        EXPECT_EQ(sockets.name, QString::fromLatin1(row.display));
    }
    EXPECT_EQ(forms::WaylandSockets("wayland-1", "/run/user/1000").addresses,
              std::vector<std::string>{"/run/user/1000/wayland-1"});
    EXPECT_EQ(forms::WaylandSockets("", "/run/user/1000").name, "wayland-0");
    EXPECT_EQ(forms::WaylandSockets("/tmp/w", "").addresses, std::vector<std::string>{"/tmp/w"});
    EXPECT_TRUE(forms::WaylandSockets("wayland-0", "").addresses.empty());
}

// A compositor's socket that is listened on, then not: the display answers,
// then it is lost; a display that cannot be asked is never called lost.
TEST(DisplayGone, ADisplayIsLostOnceNobodyListensOnItsSocket) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray path = QFile::encodeName(dir.path()) + "/wayland-test";
    ::setenv("QT_QPA_PLATFORM", "wayland", 1);
    ::unsetenv("WAYLAND_SOCKET");
    ::setenv("WAYLAND_DISPLAY", path.constData(), 1);
    EXPECT_EQ(LostDisplay(), QString::fromLocal8Bit(path)) << "no socket file";

    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::strcpy(where.sun_path, path.constData());
    ASSERT_EQ(::bind(server, reinterpret_cast<const sockaddr*>(&where), sizeof where), 0);
    ASSERT_EQ(::listen(server, 8), 0);
    EXPECT_EQ(LostDisplay(), QString()) << "listened on";
    ::close(server); // the file stays, and nobody listens
    EXPECT_EQ(LostDisplay(), QString::fromLocal8Bit(path)) << "the socket left behind";

    ::setenv("WAYLAND_SOCKET", "3", 1); // handed over: nothing to ask
    EXPECT_EQ(LostDisplay(), QString());
    ::unsetenv("WAYLAND_SOCKET");
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("DISPLAY", "remote.example:0", 1);
    EXPECT_EQ(LostDisplay(), QString());
}
