#pragma once

#include <QString>

#include <string>
#include <utility>
#include <vector>

namespace media {

// What every engine core of the libmpv device is made with (name, value):
// nothing of the user's configuration, nothing from the network, and
// playback as the device needs it. `audioOutput` empty: the engine's default.
std::vector<std::pair<std::string, std::string>> MpvEngineOptions(const QString& audioOutput);

} // namespace media
