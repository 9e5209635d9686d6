#include "desktop/FileWriteHeld.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace forms {

namespace {

// A lease broken while it is held signals its holder with SIGIO, whose
// default action ends the process. A handler somebody else put there is
// left alone.
void IgnoreLeaseBreaks() {
    struct sigaction now {};
    if (::sigaction(SIGIO, nullptr, &now) != 0 || (now.sa_flags & SA_SIGINFO) != 0 ||
        now.sa_handler != SIG_DFL) {
        return;
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGIO, &ignore, nullptr);
}

} // namespace

WriteHold WriteHoldOf(const QByteArray& path) {
    static std::once_flag once;
    std::call_once(once, IgnoreLeaseBreaks);
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return WriteHold::Unknown;
    }
    WriteHold hold = WriteHold::Unknown;
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        hold = WriteHold::Free;
    } else if (errno == EAGAIN) {
        hold = WriteHold::Held;
    }
    ::close(fd);
    return hold;
}

} // namespace forms
