#include "program/ProcessWatch.h"

#include "common/EventLog.h"
#include "common/PaintHealth.h"
#include "desktop/DisplayGone.h"
#include "program/ProcessLimits.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <system_error>
#include <thread>

#include <dirent.h>
#include <semaphore.h>
#include <sys/resource.h>
#include <unistd.h>

namespace program {

namespace {

// Monotonic milliseconds, from a clock that needs no lock.
qint64 NowMs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<qint64>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

std::atomic<qint64> g_answeredMs{0}; // 0: not watching (yet, or any more)
// Until the UI thread first answers, the time by which it must: a start that
// hangs (a library waiting for a thread it could not make) gets no further.
std::atomic<qint64> g_startBy{0};
std::atomic<int> g_fatalSignal{0};
std::atomic<pid_t> g_watcher{0};
sem_t g_wake;

void OnFatalSignal(int signal) {
    if (::gettid() == g_watcher.load()) {
        // The watch itself failed: nobody is left to write the line.
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    // Only what is safe in a handler: the watching thread writes the line.
    // This thread waits for the exit; a library's fatal path must not go on.
    g_fatalSignal.store(signal);
    ::sem_post(&g_wake);
    for (;;) {
        ::pause();
    }
}

// What /proc/self/status says of `key` ("VmSize"), in kB; -1 unknown.
long StatusKb(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix)) {
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
        }
    }
    return -1;
}

void GiveUp(const QString& what) {
    g_answeredMs.store(0);
    // A thread that ended in abort may hold a lock the line needs (malloc's,
    // when it found its heap broken): SIGALRM's default ends the process
    // should the line not get written in time.
    ::alarm(3);
    QStringList ranOut;
    const QString usage = DescribeLimits(&ranOut);
    // A display server that has gone takes the connection with it, and the
    // library that finds it broken ends the process: that is the cause,
    // whatever else stands near its limit.
    const QString lost = forms::LostDisplay();
    const QString cause =
        !lost.isEmpty()    ? QStringLiteral("the display %1 was lost").arg(lost)
        : ranOut.isEmpty() ? QStringLiteral("no limit reached")
                           : QStringLiteral("ran out of ") + ranOut.join(QStringLiteral(" and "));
    // Written past stdio: the thread stopped in the handler may hold
    // stderr's lock.
    event_log::Log(event_log::Priority::Error,
                   QStringLiteral("%1: %2 (%3); exiting").arg(cause, what, usage));
    ::_exit(1);
}

// An exit() while the application object still stands is a library's (Qt's
// X11 connection, broken when the server's shared memory could not be passed
// for want of a descriptor); the player's own exit comes after it is gone.
void OnExit() {
    if (g_answeredMs.load() != 0) {
        GiveUp(QStringLiteral("a library ended the process"));
    }
}

void Watch() {
    g_watcher.store(::gettid());
    for (;;) {
        timespec until{};
        ::clock_gettime(CLOCK_REALTIME, &until);
        until.tv_nsec += 500 * 1000000L;
        if (until.tv_nsec >= 1000000000L) {
            until.tv_nsec -= 1000000000L;
            ++until.tv_sec;
        }
        ::sem_timedwait(&g_wake, &until);
        if (const int signal = g_fatalSignal.load()) {
            GiveUp(QStringLiteral("a library ended the process (%1)")
                       .arg(signal == SIGTRAP ? QStringLiteral("SIGTRAP")
                                              : QStringLiteral("SIGABRT")));
        }
        const qint64 startBy = g_startBy.load();
        if (startBy != 0 && NowMs() > startBy) {
            GiveUp(QStringLiteral("the window did not come up within %1 s").arg(kStartSeconds));
        }
        const qint64 answered = g_answeredMs.load();
        if (answered != 0 && NowMs() - answered > kStallSeconds * 1000) {
            GiveUp(QStringLiteral("the window stopped answering for %1 s").arg(kStallSeconds));
        }
        const qint64 failing = paint_health::failingSinceMs.load();
        if (answered != 0 && failing != 0 && NowMs() - failing > kStallSeconds * 1000) {
            GiveUp(QStringLiteral("the picture could not be painted for %1 s").arg(kStallSeconds));
        }
    }
}

// Made as the application object is, on the UI thread: the timer that
// answers, and the end of the watch when the application object goes.
void StartAnswering() {
    QCoreApplication* app = QCoreApplication::instance();
    // Queued: the application object is still being made, and the timer
    // starts with its event loop.
    QMetaObject::invokeMethod(
        app,
        [app] {
            auto* timer = new QTimer(app);
            QObject::connect(timer, &QTimer::timeout, [] { UiAnswered(); });
            // The way out may wait for the engine's threads; it paints
            // nothing and need not answer.
            QObject::connect(app, &QCoreApplication::aboutToQuit, [timer] {
                timer->stop();
                g_answeredMs.store(0);
            });
            QObject::connect(timer, &QObject::destroyed, [] { g_answeredMs.store(0); });
            // Whole seconds, in the wake-ups of the program's own timers:
            // the watch costs an idle player no wake-up of its own.
            timer->setTimerType(Qt::VeryCoarseTimer);
            timer->start(1000);
            UiAnswered();
        },
        Qt::QueuedConnection);
}

} // namespace

void UiAnswered() {
    g_answeredMs.store(NowMs());
    g_startBy.store(0);
}

QString DescribeLimits(QStringList* ranOut) {
    QStringList parts;
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    long open = 0;
    bool out = false;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (const dirent* e = ::readdir(dir)) {
            open += e->d_name[0] != '.';
        }
        ::closedir(dir);
        --open; // the listing's own
    } else if (errno == EMFILE || errno == ENFILE) {
        out = true;
        open = static_cast<long>(files.rlim_cur);
    }
    // A library that found none free may have closed what it had opened by
    // now: a few short of the limit still counts.
    if (files.rlim_cur != RLIM_INFINITY) {
        out = out || open + 3 >= static_cast<long>(files.rlim_cur);
        parts << QStringLiteral("open file descriptors %1 of %2")
                     .arg(open)
                     .arg(static_cast<long>(files.rlim_cur));
        if (out && ranOut) {
            *ranOut << QStringLiteral("file descriptors");
        }
    } else {
        parts << QStringLiteral("open file descriptors %1").arg(open);
    }

    rlimit space{};
    ::getrlimit(RLIMIT_AS, &space);
    const long sizeKb = StatusKb("VmSize");
    if (space.rlim_cur != RLIM_INFINITY && sizeKb >= 0) {
        const long limitKb = static_cast<long>(space.rlim_cur / 1024);
        // The next thread's stack or heap arena would not fit.
        const bool full = limitKb - sizeKb < 64 * 1024;
        parts
            << QStringLiteral("address space %1 of %2 MiB").arg(sizeKb / 1024).arg(limitKb / 1024);
        if (full && ranOut) {
            *ranOut << QStringLiteral("address space");
        }
    }
    const long threads = StatusKb("Threads");
    rlimit tasks{};
    ::getrlimit(RLIMIT_NPROC, &tasks);
    // The bound on threads is the user's, over all of the user's processes,
    // and the system's administrator is not held to it.
    const long users =
        tasks.rlim_cur != RLIM_INFINITY && ::geteuid() != 0 ? UserTasks(::getuid()) : -1;
    if (users >= 0) {
        const long limit = static_cast<long>(tasks.rlim_cur);
        parts
            << QStringLiteral("threads %1, the user's %2 of %3").arg(threads).arg(users).arg(limit);
        // As with descriptors: the thread that could not be made may have
        // taken others with it by now.
        if (users + 2 >= limit && ranOut) {
            *ranOut << QStringLiteral("threads");
        }
    } else if (threads >= 0) {
        parts << QStringLiteral("threads %1").arg(threads);
    }
    return parts.join(QStringLiteral(", "));
}

void WatchProcess() {
    static bool started = false;
    if (started) {
        return;
    }
    started = true;
    ::sem_init(&g_wake, 0, 0);
    g_startBy.store(NowMs() + kStartSeconds * 1000);
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTRAP, &action, nullptr);
    ::sigaction(SIGABRT, &action, nullptr);
    try {
        std::thread(Watch).detach();
    } catch (const std::system_error&) {
        // Nothing could be watched, and an engine that cannot make its
        // threads plays nothing: better a restart than a window that hangs.
        GiveUp(QStringLiteral("the process watch could not start"));
    }
    std::atexit(OnExit);
    qAddPreRoutine(StartAnswering);
}

} // namespace program
