#pragma once

#include <QSize>

namespace media {

class MpvClient;
class VideoRenderer;

// The decoder's shortcuts for a picture drawn at half its size or less,
// where the scaling loses what they leave out anyway: its loop filter (H.264's,
// HEVC's, VP8's deblocking, which smooths block edges) skipped, for a tenth of
// the decoding, and the picture decoded at half its size where the decoder
// can (MPEG-1, MPEG-2, MPEG-4 part 2, H.263, MJPEG: the engine's "lowres"),
// for about half of the decoding and a scaler that then works near 1:1,
// unless the engine may decode in hardware. The choice is made as each
// file's decoder starts (the engine's on_preloaded hook), by the size
// expected; a picture that is then drawn larger has its decoder started
// again in full, at the frame shown. A smaller one keeps the shortcuts until
// the next file.
//
// At the same hook: a picture of standard definition or less (up to 720x576)
// decodes on one thread, which plays it many times over in real time, where
// handing its slices between threads costs more than they share.
//
// Threading: UI thread only.
class MpvLoopFilter {
public:
    // Off keeps every decoder's loop filter on, whatever the picture's size.
    explicit MpvLoopFilter(bool enabled) : enabled_(enabled) {}

    // At the on_preloaded hook (the engine waits for us there): the file's
    // first video track drawn in `area` by `renderer`, which is told the
    // track's size.
    void choose(MpvClient& client, QSize area, VideoRenderer& renderer);
    // The renderer says whether the picture is drawn at half size or less;
    // true when that is taken, false to be asked again at a later frame (a
    // restart now would land in the middle of a seek: `canRestart` off).
    bool pictureSmall(MpvClient& client, bool small, bool canRestart);

    bool skips() const { return skips_; }
    int restarts() const { return restarts_; }

    // Whether a picture of `source` size decodes on one thread.
    static bool OneDecoderThread(QSize source);

private:
    bool enabled_;
    bool skips_ = false;
    int restarts_ = 0;
};

} // namespace media
