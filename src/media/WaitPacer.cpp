/*
 * Thins frequent tick() calls into spaced repaints.
 */
#include "media/WaitPacer.h"

namespace media {

void WaitPacer::start() {
    clock_.start();
    next_ = kFirstMs;
}

void WaitPacer::tick() {
    if (!clock_.isValid() || clock_.elapsed() < next_) {
        return;
    }
    // A tick at 350 ms sets 450; missed repaints are dropped.
    next_ = clock_.elapsed() + kEveryMs;
    if (repaint_ && repaint_()) {
        ++paints_;
    }
}

} // namespace media
