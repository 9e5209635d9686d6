#pragma once

#include <QString>

namespace media {

// alsa-lib writes its errors to stderr itself, whatever the engine's log
// level: the engine's ALSA output tries the default device and, on a
// machine with no sound card, moves on to the next output after eight lines
// of them ("cannot find card '0'" ... "Unknown PCM default"). They are taken
// here instead and kept for the one case where they tell the operator
// something: no output worked at all (see RememberAudioOutput).
//
// Threading: any thread. alsa-lib calls the handler on whichever of the
// engine's threads opens the device.

// Takes alsa-lib's messages from now on, for the whole process; later calls
// do nothing.
void CatchAlsaErrors();

// The first and the last message taken since the last call, as one line
// ("cannot find card '0'; Unknown PCM default"); empty when there was none.
// The messages are forgotten.
QString TakeAlsaErrors();

} // namespace media
