/*
 * Learns which OpenGL renderer the machine gives by having a child process make a context and
 * write one line to a pipe. The child is this same program, started with kGlProbeArgument, which
 * IsGlProbe recognises and RunGlProbe serves. StartGlProbeApart may start it ahead of time;
 * ProbeGlApart takes that child, or starts one, and waits. A single deadline, set at the start,
 * covers both the answer and the child's end, and a crash, a hang or a bad exit becomes a Failed
 * result with its reason. MakeGlContext does the real work in the child and also serves callers
 * that want to keep the context.
 */
#include "media/picture/GlProbe.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QOpenGLFunctions>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace media {

namespace {

// What the child writes: one line.
constexpr char kRendererWord[] = "renderer ";
// RunGlProbe prints these words and FromAnswer compares the whole line with them, so both must
// change together.
constexpr char kIncompleteWord[] = "incomplete";
constexpr char kNoneWord[] = "none";

GlProbeResult Failed(const QString& why) {
    return {GlProbeResult::Outcome::Failed, QString(), why};
}

// "renderer llvmpipe" and a newline give "llvmpipe": sizeof counts the closing zero, 10 for 9
// characters, hence the - 1. A line with no name after the word fails the size test. Without a
// newline, left(-1) gives an empty line, so an answer cut short counts as none.
GlProbeResult FromAnswer(const QByteArray& answer) {
    const QByteArray line = answer.left(answer.indexOf('\n'));
    if (line.startsWith(kRendererWord) && line.size() > int(sizeof kRendererWord) - 1) {
        return {GlProbeResult::Outcome::Renderer,
                QString::fromUtf8(line.mid(sizeof kRendererWord - 1)), QString()};
    }
    if (line == kIncompleteWord) {
        return {GlProbeResult::Outcome::Incomplete, QString(), QString()};
    }
    if (line == kNoneWord) {
        return {GlProbeResult::Outcome::NoContext, QString(), QString()};
    }
    return Failed(QStringLiteral("gave no answer"));
}

// Reads what the child writes until it closes its end or `deadline`; false
// at the deadline.
bool ReadAnswer(int fd, const QDeadlineTimer& deadline, QByteArray* answer) {
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The time left is worked out anew each round, so interrupted calls do not stretch the
        // wait.
        const int ready = ::poll(&p, 1, int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return false;
        }
        char chunk[512];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // 0 means that the writing end is closed; a read error also ends the answer with what has
        // come so far.
        if (n <= 0) {
            return true;
        }
        // A renderer's name is short; a child that writes on and on is not
        // an answer.
        if (answer->size() < 4096) {
            // Keeps at most 4095 + 512 = 4607 bytes. The rest is read and dropped, so that the
            // child does not block on a full pipe.
            answer->append(chunk, int(n));
        }
    }
}

// The child's status once it has ended by `deadline`; killed and reaped
// otherwise (nullopt).
std::optional<int> EndOf(pid_t pid, const QDeadlineTimer& deadline) {
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return status;
        }
        // There is no such child to wait for, so there is nothing to kill either.
        if (done < 0 && errno != EINTR) {
            return std::nullopt;
        }
        if (deadline.hasExpired()) {
            break;
        }
        ::usleep(2000);
    }
    ::kill(pid, SIGKILL);
    // SIGKILL cannot be caught, so this waits without a deadline; it keeps the child from staying
    // a zombie.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return std::nullopt;
}

QString Seconds(int ms) {
    return QString::number(ms / 1000.0, 'g', 3);
}

} // namespace

GlContext MakeGlContext() {
    GlContext c;
    auto context = std::make_unique<QOpenGLContext>();
    auto surface = std::make_unique<QOffscreenSurface>();
    if (!context->create()) {
        return c;
    }
    // From here on a failure means that a context was created but could not be used or named. The
    // context and surface are handed over only at the end, so a caller can test `context` alone.
    c.seen.outcome = GlProbeResult::Outcome::Incomplete;
    surface->setFormat(context->format());
    surface->create();
    if (!surface->isValid() || !context->makeCurrent(surface.get()) || !context->isValid()) {
        return c;
    }
    const auto* name =
        reinterpret_cast<const char*>(context->functions()->glGetString(GL_RENDERER));
    if (name == nullptr || *name == '\0') {
        return c;
    }
    c.seen = {GlProbeResult::Outcome::Renderer, QString::fromUtf8(name), QString()};
    c.context = std::move(context);
    c.surface = std::move(surface);
    return c;
}

namespace {

// A look started and not yet taken; `error` says why it could not start.
struct Child {
    pid_t pid = 0;
    int fd = -1;
    // Runs from the start of the child, not from Finish. If Finish comes later than that, poll
    // with no time left still reports an answer waiting in the pipe, and EndOf still checks once
    // for an ended child.
    QDeadlineTimer deadline;
    int timeoutMs = 0;
    QString error;
};

Child Start(const QByteArray& program, const QByteArrayList& arguments, int timeoutMs) {
    Child child{0, -1, QDeadlineTimer(timeoutMs), timeoutMs, QString()};
    int fds[2];
    // Close-on-exec keeps both ends out of other programs started meanwhile; the copy made as the
    // child's descriptor 1 does not carry the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        child.error = QString::fromLocal8Bit(std::strerror(errno));
        return child;
    }
    // The child's standard output is the pipe, its input and error nothing;
    // its signals are as a fresh process's.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argv;
    for (const QByteArray& argument : arguments) {
        // These point into `arguments`, which must stay unchanged until the spawn is done.
        argv.push_back(const_cast<char*>(argument.constData()));
    }
    argv.push_back(nullptr);
    const int started =
        ::posix_spawn(&child.pid, program.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(fds[1]);
    // The parent's writing end is closed by now; left open, it would keep ReadAnswer from ever
    // seeing the end of the answer.
    if (started != 0) {
        ::close(fds[0]);
        // posix_spawn returns its error number and does not report it through errno.
        child.error = QString::fromLocal8Bit(std::strerror(started));
        return child;
    }
    child.fd = fds[0];
    return child;
}

// Closes the pipe and reaps the child, so it may be called only once for each child started.
GlProbeResult Finish(const Child& child) {
    if (!child.error.isEmpty()) {
        return Failed(QStringLiteral("could not start (%1)").arg(child.error));
    }
    QByteArray answer;
    const bool closed = ReadAnswer(child.fd, child.deadline, &answer);
    ::close(child.fd);
    // Done even when no answer came, since this is what kills and reaps a hanging child.
    const std::optional<int> status = EndOf(child.pid, child.deadline);
    if (!closed || !status) {
        return Failed(QStringLiteral("gave no answer within %1 s").arg(Seconds(child.timeoutMs)));
    }
    if (WIFSIGNALED(*status)) {
        // Gives "SEGV" for SIGSEGV, and null for a signal without a name, which is then reported
        // by number.
        const char* name = sigabbrev_np(WTERMSIG(*status));
        return Failed(name ? QStringLiteral("ended by SIG%1").arg(QLatin1String(name))
                           : QStringLiteral("ended by signal %1").arg(WTERMSIG(*status)));
    }
    if (WEXITSTATUS(*status) != 0) {
        return Failed(QStringLiteral("ended with status %1").arg(WEXITSTATUS(*status)));
    }
    return FromAnswer(answer);
}

Child StartApart() {
    // The first argument stands as the program's name, so the child sees argc 2 with the probe
    // argument at argv[1], as IsGlProbe expects.
    return Start("/proc/self/exe", {"videoplayer", kGlProbeArgument}, kGlProbeTimeoutMs);
}

// The look StartGlProbeApart began, until ProbeGlApart takes it.
std::optional<Child>& Early() {
    static std::optional<Child> child;
    return child;
}

} // namespace

GlProbeResult ProbeGlIn(const QByteArray& program, const QByteArrayList& arguments, int timeoutMs) {
    return Finish(Start(program, arguments, timeoutMs));
}

void StartGlProbeApart() {
    if (!Early()) {
        Early() = StartApart();
    }
}

GlProbeResult ProbeGlApart() {
    std::optional<Child> early;
    // Leaves Early empty, so that no child is finished twice and a later call starts a new one.
    early.swap(Early());
    return Finish(early ? *early : StartApart());
}

bool IsGlProbe(int argc, char** argv) {
    return argc == 2 && std::strcmp(argv[1], kGlProbeArgument) == 0;
}

// Does not return, in spite of its int. It makes its own QGuiApplication, so it has to run before
// the process has one.
int RunGlProbe(char** argv) {
    // Whatever the driver does, it leaves no core file and does not outlive
    // the player; the player's descriptors are not the driver's to hold.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::close_range(3, ~0U, 0);
    // A software rasterizer needs no threads of its own to say its name.
    if (qEnvironmentVariableIsEmpty("LP_NUM_THREADS")) {
        qputenv("LP_NUM_THREADS", "0");
    }
    // Hides the probe argument from Qt.
    int qtArgc = 1;
    QGuiApplication application(qtArgc, argv);
    const GlContext c = MakeGlContext();
    switch (c.seen.outcome) {
    case GlProbeResult::Outcome::Renderer:
        std::printf("%s%s\n", kRendererWord, c.seen.renderer.toUtf8().constData());
        break;
    case GlProbeResult::Outcome::Incomplete:
        std::printf("%s\n", kIncompleteWord);
        break;
    default:
        std::printf("%s\n", kNoneWord);
        break;
    }
    // _exit does not flush stdio, so without this the line would be lost in the buffer.
    std::fflush(stdout);
    // The driver's own teardown is of no use to anyone, and may hang.
    ::_exit(0);
}

} // namespace media
