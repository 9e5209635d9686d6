/*
 * Turns the first SIGTERM, SIGHUP or SIGINT into a call of onSignal_ from the Qt event loop, where
 * ordinary code may run. The handler writes the signal's number to a pipe, and a notifier reads it
 * there. The pipe is shared by the whole process, so only one EndSignals may exist at a time.
 */
#include "desktop/EndSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace forms {

namespace {

int g_pipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

extern "C" void WriteSignal(int signal) {
    // The interrupted code may be about to read errno, so the write must not change it.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    (void)!::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void SetHandler(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

} // namespace

EndSignals::EndSignals(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal)) {
    // Non-blocking, so that a full pipe cannot stall the signal handler.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return; // no descriptor to spare: the signals keep their defaults
    }
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, &context_);
    QObject::connect(notifier, &QSocketNotifier::activated, &context_, [this, notifier] {
        unsigned char byte = 0;
        if (::read(g_pipe[0], &byte, 1) != 1 || received_ != 0) {
            return;
        }
        received_ = byte;
        notifier->setEnabled(false);
        // Defaults come back before the callback, so a second signal ends the process even if the
        // callback hangs.
        for (const int signal : kSignals) {
            SetHandler(signal, SIG_DFL);
        }
        onSignal_(received_);
    });
    for (const int signal : kSignals) {
        SetHandler(signal, WriteSignal);
    }
}

EndSignals::~EndSignals() {
    if (g_pipe[0] < 0) {
        return;
    }
    // The handlers go first; otherwise a late signal would write to a closed descriptor.
    for (const int signal : kSignals) {
        SetHandler(signal, SIG_DFL);
    }
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void EndSignals::EndByIt() const {
    if (received_ == 0) {
        return;
    }
    SetHandler(received_, SIG_DFL);
    ::raise(received_);
}

QString SignalName(int signal) {
    switch (signal) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    case SIGINT:
        return QStringLiteral("SIGINT");
    default:
        return QStringLiteral("signal %1").arg(signal);
    }
}

} // namespace forms
