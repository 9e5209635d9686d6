#include "media/mpv/MpvDeviceFactory.h"

#include "media/mpv/MpvAudioDevice.h"
#include "media/mpv/MpvDevice.h"

#include <string>

namespace media {

std::unique_ptr<MediaDevice> MakeMpvDevice(WaitPacer::Repaint repaint, int decoderThreads,
                                           const OutputChoice& output) {
    MpvDeviceOptions options;
    options.repaint = std::move(repaint);
    if (decoderThreads > 0) {
        options.engineOverrides.emplace_back("vd-lavc-threads", std::to_string(decoderThreads));
    }
    options.engineOverrides.emplace_back("volume", std::to_string(output.volume));
    // The engine turns the picture and fits the turned frame, black around.
    options.engineOverrides.emplace_back("video-rotate", std::to_string(output.rotate));
    options.audioDevice = output.audioDevice;
    return std::make_unique<MpvDevice>(std::move(options));
}

QStringList AudioDeviceNames() {
    return MpvAudioDeviceNames();
}

} // namespace media
