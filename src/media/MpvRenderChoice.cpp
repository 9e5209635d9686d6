#include "media/MpvRenderChoice.h"

#include "media/MpvClient.h"
#include "media/MpvSwRenderer.h"

namespace media {

std::unique_ptr<VideoRenderer> MakeVideoRenderer(MpvClient& client) {
    return std::make_unique<MpvSwRenderer>(client.handle());
}

} // namespace media
