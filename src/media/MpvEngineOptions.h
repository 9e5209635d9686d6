#pragma once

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

// The decoder's threads, where the process may make as many as it likes.
inline constexpr int kDecoderThreads = 4;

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

// The scaler for a picture drawn larger than its source (a sharp one, so
// that a small video at full screen stays sharp), and for one drawn at its
// size or smaller (a cheap one that leaves no false rings or moire). The
// "area" filter would take half the bilinear one's taps for a 1080p picture
// at the panel, but leaves false rings on a zone plate drawn that small.
// Lanczos is most of what a DVD picture at full screen costs: swscale takes
// 70% of the player's time there, on a CPU whose AVX2 gathers (its
// horizontal pass) are slow. Bicubic costs a quarter less but is softer on
// a zone plate (1.7 dB further from the engine's own lanczos picture), so
// the sharp one stays.
inline constexpr const char* kUpscaler = "lanczos";
inline constexpr const char* kDownscaler = "bilinear";

} // namespace media
