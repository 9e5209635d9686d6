#pragma once

#include "media/MediaDevice.h"
#include "media/OutputChoice.h"
#include "media/WaitPacer.h"

#include <memory>

namespace media {

// The libmpv device with the engine's default sound output, for whoever needs
// nothing of its insides. `repaint` keeps the program's windows painted while
// the device waits for its engine; `decoderThreads`, when not 0, is how many
// threads the engine's decoder may use (fewer than its own number where the
// process may make only so many); `output` the operator's volume, sound
// device and turn of the picture.
std::unique_ptr<MediaDevice> MakeMpvDevice(WaitPacer::Repaint repaint, int decoderThreads = 0,
                                           const OutputChoice& output = {});

// The engine's sound device names, each with its description, one a line
// (videoplayer --list-audio-devices).
QStringList AudioDeviceNames();

// Before the application is made: where OpenGL may draw the picture (see
// MpvRenderChoice.h), Qt's X11 GL integration is set to EGL, which hardware
// decoding through VA-API needs, and where auto must look at OpenGL first,
// the look starts, beside the rest of the start (see GlProbe.h).
void PrepareVideoOutput();

} // namespace media
