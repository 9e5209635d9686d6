/*
 * Tests whether a local display server still takes connections by opening a new one to its Unix
 * socket. The environment picks Wayland or X11, the display's name becomes a list of socket
 * addresses, and the answers from those addresses are folded into one. Only a refusal from every
 * address counts as gone; whatever proves nothing gives an empty name, as a live server does.
 */
#include "desktop/DisplayGone.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace forms {

namespace {

enum class Answer { Accepted, Refused, Unknown };

Answer Connect(const std::string& address) {
    sockaddr_un where{};
    // An address that fills sun_path is turned away too, which leaves room for the zero byte that
    // ends a path.
    if (address.empty() || address.size() >= sizeof where.sun_path) {
        return Answer::Unknown;
    }
    where.sun_family = AF_UNIX;
    std::memcpy(where.sun_path, address.data(), address.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return Answer::Unknown;
    }
    // The length decides which name is meant. A path counts its closing zero byte, but in an
    // abstract name that byte would be part of the name. For display :0 both forms come to 18
    // bytes: 17 characters and the closing zero, or the leading zero and 17 characters.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address.size() +
                                               (address[0] == '\0' ? 0 : 1));
    const int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&where), length);
    // Kept before close, which may set errno itself.
    const int error = errno;
    ::close(fd);
    if (result == 0) {
        return Answer::Accepted;
    }
    // Nobody listens where the server did, or its socket file is gone.
    return error == ECONNREFUSED || error == ENOENT ? Answer::Refused : Answer::Unknown;
}

// Refused when every address refuses; accepted when one accepts.
Answer Ask(const DisplaySockets& display) {
    Answer answer = display.addresses.empty() ? Answer::Unknown : Answer::Refused;
    for (const std::string& address : display.addresses) {
        const Answer one = Connect(address);
        if (one == Answer::Accepted) {
            return one;
        }
        // One unknown outweighs the refusals, but the loop goes on, since a later address may
        // still accept.
        if (one == Answer::Unknown) {
            answer = one;
        }
    }
    return answer;
}

QByteArray Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? QByteArray(value) : QByteArray();
}

} // namespace

DisplaySockets X11Sockets(const QByteArray& display) {
    DisplaySockets sockets{QString::fromLocal8Bit(display), {}};
    // [host]:number[.screen]; only a local server's sockets are known.
    const qsizetype colon = display.lastIndexOf(':');
    if (colon < 0) {
        return sockets;
    }
    const QByteArray host = display.left(colon);
    QByteArray number = display.mid(colon + 1);
    // Drops the screen: ":0.1" leaves "0".
    number = number.left(number.indexOf('.') < 0 ? number.size() : number.indexOf('.'));
    bool digits = !number.isEmpty();
    for (const char c : number) {
        digits = digits && c >= '0' && c <= '9';
    }
    if (!digits || !(host.isEmpty() || host == "unix")) {
        return sockets;
    }
    const std::string path = "/tmp/.X11-unix/X" + number.toStdString();
    sockets.addresses = {std::string(1, '\0') + path, path};
    return sockets;
}

DisplaySockets WaylandSockets(const QByteArray& display, const QByteArray& runtimeDir) {
    const QByteArray name = display.isEmpty() ? QByteArray("wayland-0") : display;
    DisplaySockets sockets{QString::fromLocal8Bit(name), {}};
    if (name.startsWith('/')) {
        sockets.addresses = {name.toStdString()};
    } else if (runtimeDir.startsWith('/')) {
        sockets.addresses = {(runtimeDir + '/' + name).toStdString()};
    }
    return sockets;
}

QString LostDisplay() {
    const bool wayland = Variable("QT_QPA_PLATFORM").startsWith("wayland");
    // The connection was handed over as an open descriptor, so there is no address to ask.
    if (wayland && !Variable("WAYLAND_SOCKET").isEmpty()) {
        return {};
    }
    const DisplaySockets display =
        wayland ? WaylandSockets(Variable("WAYLAND_DISPLAY"), Variable("XDG_RUNTIME_DIR"))
                : X11Sockets(Variable("DISPLAY"));
    // A server on its way out may still accept for a moment after its
    // clients' connections have broken.
    for (int attempt = 0; attempt < 3; ++attempt) {
        switch (Ask(display)) {
        case Answer::Refused:
            return display.name;
        case Answer::Unknown:
            return {};
        case Answer::Accepted:
            // Leaves only the switch, so the loop pauses and asks again; three attempts have two
            // pauses of 100 ms between them.
            break;
        }
        if (attempt < 2) {
            const timespec pause{0, 100 * 1000 * 1000};
            ::nanosleep(&pause, nullptr);
        }
    }
    return {};
}

} // namespace forms
