#pragma once

#include "media/picture/VideoRenderer.h"

#include <memory>

namespace media {

class MpvClient;

// Which renderer draws the picture: VIDEOPLAYER_RENDER=auto (the default),
// gl or software (the rule is RenderRule.h's). auto takes OpenGL only where
// a GPU draws it: on a machine with no GPU device (/dev/dri/renderD*) it
// decides without making a GL context at all; elsewhere a child process
// makes one (GlProbe.h), so that a driver not taken leaves nothing here, and
// OpenGL is taken when its renderer is not a software rasterizer (llvmpipe,
// softpipe, ...); a child that hangs or crashes means software. gl takes
// OpenGL on whatever GL there is. Whatever fails of OpenGL (the context, the
// engine's GL renderer, the first frame) leaves the software renderer in its
// place. The choice is made once, at the first core; each later core (one in
// place of a stuck one) gets a renderer of the same kind. Under OpenGL the
// engine decodes in hardware only through the devices there are (see
// HardwareDecodingFor).
//
// UI thread only.

// Makes the renderer for a new core, right after it; the engine decodes in
// hardware where it can when the renderer is an OpenGL one, and the software
// renderer chooses the engine's scaler. The first call may wait up to
// kGlProbeTimeoutMs for the look at OpenGL.
std::unique_ptr<VideoRenderer> MakeVideoRenderer(MpvClient& client);

// The software renderer in place of `failed` on the same core, the video
// taken off and put on again, so that it goes on at the frame shown.
std::unique_ptr<VideoRenderer> SoftwareInstead(MpvClient& client,
                                               std::unique_ptr<VideoRenderer> failed);

// At the first play of the process: one line on the operator's log saying
// which picture is used and why.
void NotePicture(MpvClient& client);

} // namespace media
