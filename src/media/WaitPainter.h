#pragma once

#include <QElapsedTimer>

namespace media {

// Keeps the program's windows painted while the UI thread waits for the
// media engine, so that a window uncovered during a long open shows itself
// again instead of what lay over it.
//
// It only paints: each visible window paints what was already due (the
// changes a handler made just before the command) and hands all of its
// pixels to the window system again, at once, with no event loop run. No
// timer fires, no input is read and no queued call is delivered, so no
// handler of the program runs while a command waits; what the window system
// reported meanwhile is handled once the wait is over.
//
// UI thread only.
class WaitPainter {
public:
    // How long a wait goes unpainted (short waits never paint), then how
    // often it paints.
    static constexpr int kFirstMs = 200;
    static constexpr int kEveryMs = 100;

    // A wait begins.
    void start();
    // Called often while waiting; paints when it is time to.
    void tick();
    // Times the windows were painted and shown again (for tests).
    int paints() const { return paints_; }

private:
    QElapsedTimer clock_;
    qint64 next_ = kFirstMs;
    int paints_ = 0;
};

} // namespace media
