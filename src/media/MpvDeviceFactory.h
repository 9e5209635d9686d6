#pragma once

#include "media/MediaDevice.h"
#include "media/WaitPacer.h"

#include <memory>

namespace media {

// The libmpv device with the engine's default sound output, for whoever needs
// nothing of its insides. `repaint` keeps the program's windows painted while
// the device waits for its engine.
std::unique_ptr<MediaDevice> MakeMpvDevice(WaitPacer::Repaint repaint);

// Before the application is made: where OpenGL may draw the picture (see
// MpvRenderChoice.h), Qt's X11 GL integration is set to EGL, which hardware
// decoding through VA-API needs.
void PrepareVideoOutput();

} // namespace media
