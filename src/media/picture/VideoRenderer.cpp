/*
 * Holds the state renderers share: the video's sizes as the engine reports them, and the last
 * answer on whether the picture is small.
 */
#include "media/picture/VideoRenderer.h"

#include <algorithm>

namespace media {

void VideoRenderer::setVideoDimension(Dimension which, std::int64_t pixels) {
    // Clamped before narrowing to int: -1 becomes 0, and 1048576 is the most.
    const int value = static_cast<int>(std::clamp<std::int64_t>(pixels, 0, 1 << 20));
    switch (which) {
    case Dimension::Width:
        source_.setWidth(value);
        break;
    case Dimension::Height:
        source_.setHeight(value);
        break;
    case Dimension::DisplayWidth:
        display_.setWidth(value);
        break;
    case Dimension::DisplayHeight:
        display_.setHeight(value);
        break;
    }
}

void VideoRenderer::tellPictureSmall(bool small) {
    // Remembered only once accepted, so a refused call is repeated.
    if (setPictureSmall && pictureSmall_ != small && setPictureSmall(small)) {
        pictureSmall_ = small;
    }
}

} // namespace media
