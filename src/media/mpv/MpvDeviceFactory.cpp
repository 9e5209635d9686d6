#include "media/mpv/MpvDeviceFactory.h"

#include "media/mpv/MpvDevice.h"

#include <string>

namespace media {

std::unique_ptr<MediaDevice> MakeMpvDevice(WaitPacer::Repaint repaint, int decoderThreads) {
    MpvDeviceOptions options;
    options.repaint = std::move(repaint);
    if (decoderThreads > 0) {
        options.engineOverrides.emplace_back("vd-lavc-threads", std::to_string(decoderThreads));
    }
    return std::make_unique<MpvDevice>(std::move(options));
}

} // namespace media
