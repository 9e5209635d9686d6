#pragma once

#include <QObject>
#include <QString>

#include <functional>

// TERM, HUP and INT (a logout, a shutdown, a kill, Ctrl+C) end the program
// as its own exit does: the message loop ends, the windows and the device
// are closed, the log says why. Without this the signal's default ends the
// process where it stands, with no line and the engine torn down mid-file.
//
// The handler only writes the signal's number into a pipe; the UI thread
// reads it there. UI thread only, apart from the handler.
namespace forms {

class EndSignals {
public:
    // Installs the handlers; `onSignal` runs on the UI thread when one
    // comes (once: a second signal while the program ends is the default's
    // again, so a stuck end can still be cut short).
    explicit EndSignals(std::function<void(int signal)> onSignal);
    ~EndSignals();
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // The signal that came; 0 for none.
    int Received() const { return received_; }
    // After the program has ended: ends the process by the signal that
    // came, with its default action, so that whoever started the program
    // sees it killed by that signal, as before. Returns where none came.
    void EndByIt() const;

private:
    std::function<void(int)> onSignal_;
    QObject context_;
    int received_ = 0;
};

// "SIGTERM", "SIGHUP", ...
QString SignalName(int signal);

} // namespace forms
