#pragma once

#include "media/Deadline.h"
#include "media/WaitPacer.h"

#include <QString>

#include <string>
#include <utility>
#include <vector>

namespace media {

// How long an open may take before the device gives up on the file.
inline constexpr int kOpenTimeoutMs = 10000;
// How long stop, pause, seek and close wait for the engine.
inline constexpr int kCommandTimeoutMs = 3000;
// How long an engine that ran out of time with a file gets to let go of it
// before it counts as stuck and is replaced.
inline constexpr int kLetGoMs = 1000;

struct MpvDeviceOptions {
    // The engine's audio output ("pulse", "alsa", "null", ...); empty for its
    // default. Without a working output the device plays on in silence.
    QString audioOutput;
    // The engine's sound device the operator named; empty for its default.
    // While it is not there, the default output (see MpvAudioDevice).
    QString audioDevice;
    // Engine options set after the device's own: for measurements, and the
    // process's bounds.
    std::vector<std::pair<std::string, std::string>> engineOverrides;
    int openTimeoutMs = kOpenTimeoutMs;
    // The clock the open's bound runs on; empty for the steady clock. A test
    // drives it to run an open out of time without waiting for it.
    Clock clock;
    // Off keeps every decoder's loop filter on, whatever the picture's size
    // (for measurements).
    bool skipLoopFilterWhenSmall = true;
    // Keeps the program's windows painted while a call waits (see
    // WaitPacer); none paints nothing.
    WaitPacer::Repaint repaint;
};

} // namespace media
