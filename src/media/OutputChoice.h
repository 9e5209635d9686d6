#pragma once

#include <QString>

namespace media {

// What the operator chose for the sound and the picture (the settings file),
// for the device to apply to its engine.
struct OutputChoice {
    int volume = 100; // 0 to 100
    // The engine's name of the sound device; empty for its default output.
    QString audioDevice;
    int rotate = 0; // the picture turned clockwise: 0, 90, 180 or 270
};

} // namespace media
