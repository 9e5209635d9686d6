#pragma once

#include <QSize>

namespace media {

class MpvClient;
class VideoRenderer;

// The decoder's loop filter (H.264's, HEVC's, VP8's deblocking) smooths block
// edges, which a picture drawn at half size or less loses in the scaling
// anyway: there it is skipped, for a tenth of the decoding. The choice is
// made as each file's decoder starts (the engine's on_preloaded hook), by the
// size expected; a picture that is then drawn larger has its decoder started
// again with the filter, at the frame shown. A smaller one keeps the filter
// until the next file.
//
// Threading: UI thread only.
class MpvLoopFilter {
public:
    // Off keeps every decoder's loop filter on, whatever the picture's size.
    explicit MpvLoopFilter(bool enabled) : enabled_(enabled) {}

    // At the on_preloaded hook (the engine waits for us there): the file's
    // first video track drawn in `area` by `renderer`.
    void choose(MpvClient& client, QSize area, const VideoRenderer& renderer);
    // The renderer says whether the picture is drawn at half size or less;
    // true when that is taken, false to be asked again at a later frame (a
    // restart now would land in the middle of a seek: `canRestart` off).
    bool pictureSmall(MpvClient& client, bool small, bool canRestart);

    bool skips() const { return skips_; }
    int restarts() const { return restarts_; }

private:
    bool enabled_;
    bool skips_ = false;
    int restarts_ = 0;
};

} // namespace media
