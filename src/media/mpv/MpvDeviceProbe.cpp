/*
 * Looks straight into the device's private members: plain counters are returned as they stand,
 * while calls that depend on what the engine last said drain its client or wait for a reply first.
 */
#include "media/mpv/MpvDeviceProbe.h"

#include "media/mpv/MpvClient.h"
#include "media/mpv/MpvDevice.h"
#include "media/picture/VideoSurface.h"

namespace media {

VideoSurface* MpvDeviceProbe::surface() {
    return qobject_cast<VideoSurface*>(device_.place_.view(device_.renderer_.get())->widget());
}

std::int64_t MpvDeviceProbe::droppedFrames() {
    // Drained before the count is read, or the number returned would predate whatever the drain
    // brings in.
    device_.client_->drain();
    return device_.dropped_;
}

std::int64_t MpvDeviceProbe::framesRendered() const {
    // Without a renderer the sum is framesBefore_ alone.
    return device_.framesBefore_ + (device_.renderer_ ? device_.renderer_->framesRendered() : 0);
}

int MpvDeviceProbe::loads() const {
    return device_.loads_;
}

int MpvDeviceProbe::engines() const {
    return device_.engines_;
}

bool MpvDeviceProbe::skipsLoopFilter() const {
    return device_.loopFilter_.skips();
}

int MpvDeviceProbe::decoderRestarts() const {
    return device_.loopFilter_.restarts();
}

int MpvDeviceProbe::EnginesStopping() {
    return CoresStopping();
}

int MpvDeviceProbe::waitPaints() const {
    return device_.pacer_.paints();
}

bool MpvDeviceProbe::seeking() {
    return device_.drained().seeking();
}

QVariant MpvDeviceProbe::engineProperty(const char* name) {
    MpvClient& client = *device_.client_;
    const auto reply = client.waitReply(client.getProperty(name), QDeadlineTimer(1000));
    // No reply within the second and a reply with a negative error both end as an invalid
    // QVariant.
    return reply && reply->error >= 0 ? reply->value : QVariant();
}

void MpvDeviceProbe::setOpenTimeoutMs(int ms) {
    // MpvDevice::open reads this when it makes its Deadline, so an open already under way keeps
    // its old bound.
    device_.options_.openTimeoutMs = ms;
}

} // namespace media
