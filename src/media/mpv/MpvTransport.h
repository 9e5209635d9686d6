#pragma once

#include "media/transport/PlaybackEngine.h"

#include <memory>

namespace media {

class MpvClient;
class WaitPacer;

// The engine as the transport (PlaybackState) sees it: requests to whatever
// core the device has now, which a stuck core's replacement changes under it.
//
// Threading: UI thread only.
class MpvTransport : public PlaybackEngine {
public:
    MpvTransport(const std::unique_ptr<MpvClient>& client, WaitPacer& pacer)
        : client_(client), pacer_(pacer) {}

    std::uint64_t setPause(bool paused) override;
    std::uint64_t seekTo(std::int32_t ms, bool exact) override;
    std::uint64_t seekToShare(double share) override;
    std::uint64_t askPosition() override;
    std::uint64_t askEndReached() override;
    std::uint64_t askPaused() override;
    std::optional<Reply> takeReply(std::uint64_t id) override;
    void discard(std::uint64_t id) override;
    bool pauseAndWait(double& seconds) override;
    std::int64_t nowMs() override;

private:
    const std::unique_ptr<MpvClient>& client_;
    WaitPacer& pacer_;
};

} // namespace media
