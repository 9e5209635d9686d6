/*
 * Moves the repaint callback into otherwise default options, then moves those into the new device.
 */
#include "media/MpvDeviceFactory.h"

#include "media/MpvDevice.h"

namespace media {

std::unique_ptr<MediaDevice> MakeMpvDevice(WaitPacer::Repaint repaint) {
    MpvDeviceOptions options;
    options.repaint = std::move(repaint);
    return std::make_unique<MpvDevice>(std::move(options));
}

} // namespace media
