#pragma once

#include "media/VideoRenderer.h"

#include <memory>

namespace media {

class MpvClient;

// Makes the renderer for a new core, right after it.
std::unique_ptr<VideoRenderer> MakeVideoRenderer(MpvClient& client);

} // namespace media
