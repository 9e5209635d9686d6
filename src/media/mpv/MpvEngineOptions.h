#pragma once

#include "media/EngineLimits.h"
#include "media/picture/Scalers.h"

#include <QString>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace media {

using EngineOptions = std::vector<std::pair<std::string, std::string>>;

// What every engine core of the libmpv device is made with (name, value):
// nothing of the user's configuration, nothing from the network, no other
// program started, and playback as the device needs it. `audioOutput` empty:
// the outputs of AudioOutputsFor this process's environment, in turn, or the
// one found to work earlier in this process (see RememberAudioOutput).
// `overrides` come last and win (for measurements).
EngineOptions MpvEngineOptions(const QString& audioOutput, const EngineOptions& overrides = {});

// The engine's audio outputs worth trying, in turn ("pipewire,pulse,alsa,
// null" where both sound servers listen): only outputs that start no other
// program, and a sound server's only where its socket is there. PipeWire's
// client library prints its missing configuration on stderr when it looks
// for a server that is not there, and PulseAudio's may start one.
// PulseAudio's $PULSE_SERVER may name a server on another machine, so that
// one is taken on trust. `environment` reads a variable (empty when unset),
// `exists` says whether a socket is there: a pure rule, for tests.
using Environment = std::function<QString(const char* name)>;
using SocketExists = std::function<bool(const QString& path)>;
QString AudioOutputsFor(const Environment& environment, const SocketExists& exists);

// The audio output an engine ended up with. Later cores of the process take
// it at once instead of trying the ones that failed again (on a machine with
// no sound device every output is tried before the null one, which costs a
// first Play more than a tenth of a second). The first time it is "null"
// after the ALSA output failed, the operator's log says why (alsa-lib's
// messages, see MpvAlsaErrors.h), once in the process. Any thread.
void RememberAudioOutput(const QString& name);
QString RememberedAudioOutput();

} // namespace media
