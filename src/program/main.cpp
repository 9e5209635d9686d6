#include "forms/WaitRepaint.h"
#include "media/mpv/MpvDeviceFactory.h"
#include "media/picture/GlProbe.h"
#include "program/ProcessLimits.h"
#include "program/ProcessWatch.h"
#include "program/Program.h"
#include "settings/Settings.h"

int main(int argc, char** argv) {
    // The player's own look at OpenGL, in a child of its own (see GlProbe.h).
    if (media::IsGlProbe(argc, argv)) {
        return media::RunGlProbe(argv);
    }
    // Before anything starts a thread or takes a descriptor: see
    // ProcessLimits.h and ProcessWatch.h.
    const program::ProcessBounds bounds = program::BoundProcess();
    program::WatchProcess();
    // Before the application is made, which reads it.
    media::PrepareVideoOutput();
    // Sound goes to the settings' device, else to the default output; the
    // device falls back to none. A device's wait repaints the windows, and so
    // answers for the UI thread. The settings are read before the first
    // device is made.
    return program::Run(
        argc, argv,
        [decoderThreads = bounds.decoderThreads] {
            const settings::Settings& s = settings::Current();
            return media::MakeMpvDevice(
                [] {
                    program::UiAnswered();
                    return forms::RepaintWindows();
                },
                decoderThreads, media::OutputChoice{s.volume, s.audioDevice, s.rotate});
        },
        media::AudioDeviceNames);
}
