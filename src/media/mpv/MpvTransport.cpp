#include "media/mpv/MpvTransport.h"

#include "media/WaitPacer.h"
#include "media/mpv/MpvClient.h"
#include "media/mpv/MpvDevice.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>

namespace media {

std::uint64_t MpvTransport::setPause(bool paused) {
    return client_->setFlag("pause", paused);
}

std::uint64_t MpvTransport::seekTo(std::int32_t ms, bool exact) {
    const QByteArray seconds = QByteArray::number(ms / 1000.0, 'f', 3);
    return client_->command(
        {"seek", seconds.constData(), exact ? "absolute+exact" : "absolute+keyframes"});
}

std::uint64_t MpvTransport::seekToShare(double share) {
    // A share seek to a keyframe is a byte seek in the files whose
    // timestamps may start again (program and transport streams); an exact
    // one would go by time.
    const QByteArray percent = QByteArray::number(std::clamp(share, 0.0, 1.0) * 100.0, 'f', 9);
    return client_->command({"seek", percent.constData(), "absolute-percent+keyframes"});
}

std::uint64_t MpvTransport::askPosition() {
    return client_->getProperty("time-pos");
}

std::uint64_t MpvTransport::askEndReached() {
    return client_->getProperty("eof-reached");
}

std::uint64_t MpvTransport::askPaused() {
    return client_->getProperty("pause");
}

std::optional<PlaybackEngine::Reply> MpvTransport::takeReply(std::uint64_t id) {
    auto reply = client_->takeReply(id);
    if (!reply) {
        return std::nullopt;
    }
    return Reply{reply->error, std::move(reply->value)};
}

void MpvTransport::discard(std::uint64_t id) {
    // The transport forgets its requests also when the core they went to is
    // gone.
    if (client_) {
        client_->discard(id);
    }
}

bool MpvTransport::pauseAndWait(double& seconds) {
    pacer_.start();
    const QDeadlineTimer deadline(kCommandTimeoutMs);
    const auto reply = client_->waitReply(client_->setFlag("pause", true), deadline);
    if (!reply || reply->error < 0) {
        return false;
    }
    seconds = NAN;
    const auto now = client_->waitReply(client_->getProperty("time-pos"), deadline);
    if (now && now->error >= 0 && now->value.canConvert<double>()) {
        seconds = now->value.toDouble();
    }
    return true;
}

std::int64_t MpvTransport::nowMs() {
    return QDeadlineTimer::current().deadline();
}

} // namespace media
