#include "media/mpv/MpvDeviceFactory.h"

#include "media/mpv/MpvAudioDevice.h"
#include "media/mpv/MpvDevice.h"

#include <string>

namespace media {

namespace {

// FFmpeg's filters for a quarter, a half and three quarters turned clockwise.
const char* TurnFilter(int degrees) {
    switch (degrees) {
    case 90:
        return "transpose=clock";
    case 180:
        return "hflip,vflip";
    case 270:
        return "transpose=cclock";
    default:
        return nullptr;
    }
}

} // namespace

std::unique_ptr<MediaDevice> MakeMpvDevice(WaitPacer::Repaint repaint, int decoderThreads,
                                           const OutputChoice& output) {
    MpvDeviceOptions options;
    options.repaint = std::move(repaint);
    if (decoderThreads > 0) {
        options.engineOverrides.emplace_back("vd-lavc-threads", std::to_string(decoderThreads));
    }
    options.engineOverrides.emplace_back("volume", std::to_string(output.volume));
    // The picture is turned by a filter before it reaches a renderer, which
    // then fits the turned frame, black around it, as any other: the
    // engine's own rotation is done by its OpenGL output alone, and its
    // software render asserts on a turned picture (mpv 0.35).
    if (const char* turn = TurnFilter(output.rotate)) {
        options.engineOverrides.emplace_back("vf", turn);
    }
    options.audioDevice = output.audioDevice;
    return std::make_unique<MpvDevice>(std::move(options));
}

QStringList AudioDeviceNames() {
    return MpvAudioDeviceNames();
}

} // namespace media
