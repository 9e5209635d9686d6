#pragma once

#include <QElapsedTimer>

#include <functional>
#include <utility>

namespace media {

// When a device's wait for its engine repaints the program's windows: not in
// the first kFirstMs (short waits never paint), then every kEveryMs. What a
// repaint does is the business of whoever made the device, which hands it in
// as a hook; the media layer knows no window.
//
// UI thread only.
class WaitPacer {
public:
    // Paints the windows; true when it painted any.
    using Repaint = std::function<bool()>;

    static constexpr int kFirstMs = 200;
    static constexpr int kEveryMs = 100;

    explicit WaitPacer(Repaint repaint) : repaint_(std::move(repaint)) {}

    // A wait begins.
    void start();
    // Called often while waiting; repaints when it is time to.
    void tick();
    // Times the windows were painted during waits (for tests).
    int paints() const { return paints_; }

private:
    Repaint repaint_;
    QElapsedTimer clock_;
    qint64 next_ = kFirstMs;
    int paints_ = 0;
};

} // namespace media
