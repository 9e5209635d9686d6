// Seeking on the libmpv device: the command goes to the engine and the seek
// returns; the engine's replies and events, handled wherever the device
// drains it, carry the seek on to an exact landing.

#include "media/MpvClient.h"
#include "media/MpvDevice.h"

#include <algorithm>
#include <utility>

namespace media {

bool MpvDevice::seek(std::int32_t position) {
    client_->drain();
    if (!open_ || !loaded_) {
        return false;
    }
    const std::int32_t target = std::clamp(position, 0, std::max(length_, 0));
    // A seek leaves the device stopped; the engine takes the pause before
    // the seek, as it takes commands in order.
    const std::uint64_t pause = client_->setFlag("pause", true);
    if (pause == 0) {
        return false;
    }
    client_->discard(pause);
    mode_ = Stopped;
    atEnd_ = false;
    hold_ = target;
    holding_ = true;
    seek_.active = true;
    seek_.target = target;
    // An answer to a landing already superseded means nothing any more.
    client_->discard(std::exchange(seek_.positionQuery, 0));
    client_->discard(std::exchange(seek_.endQuery, 0));
    if (seek_.request == 0 || seek_.stale.hasExpired()) {
        // Nothing in the engine (or a command it never carried out): the
        // first seek of a run is exact at once.
        issueSeek(/*exact=*/true);
    }
    // Otherwise the target waits for the command in the engine to land.
    return true;
}

void MpvDevice::issueSeek(bool exact) {
    client_->discard(seek_.request);
    const QByteArray seconds = QByteArray::number(seek_.target / 1000.0, 'f', 3);
    seek_.request = client_->command(
        {"seek", seconds.constData(), exact ? "absolute+exact" : "absolute+keyframes"});
    seek_.requested = seek_.target;
    seek_.exact = exact;
    seek_.queued = false;
    seek_.executed = false;
    seek_.stale = QDeadlineTimer(kCommandTimeoutMs);
    if (seek_.request == 0) {
        // The engine takes no commands.
        dropSeek();
    }
}

void MpvDevice::onReply(std::uint64_t id) {
    if (id == 0) {
        return;
    }
    if (id == seek_.request) {
        const auto reply = client_->takeReply(id);
        if (reply->error >= 0) {
            // The engine queued the seek: the next seek event it sends is
            // this seek's (or a later one's that replaced it).
            seek_.queued = true;
            return;
        }
        // Refused (a stream that cannot seek).
        dropSeek();
    } else if (id == seek_.positionQuery) {
        const auto reply = client_->takeReply(id);
        seek_.positionQuery = 0;
        if (reply->error >= 0 && reply->value.canConvert<double>()) {
            timePos_ = reply->value.toDouble();
            timePosKnown_ = true;
        }
        holdEngine_ = timePos_;
    } else if (id == seek_.endQuery) {
        const auto reply = client_->takeReply(id);
        seek_.endQuery = 0;
        seek_.active = false;
        atEnd_ = reply->error >= 0 && reply->value.toBool();
        if (atEnd_ && mode_ == Playing) {
            mode_ = Stopped;
        } else if (mode_ == Playing) {
            // Played while the seek was on its way: an end the engine passed
            // meanwhile paused it (it pauses at every end), so it is told
            // again.
            client_->discard(client_->setFlag("pause", false));
        }
    }
}

void MpvDevice::onSeekExecuted() {
    if (seek_.request != 0 && seek_.queued) {
        seek_.executed = true;
    }
}

void MpvDevice::onSeekLanded() {
    if (seek_.request == 0 || !seek_.executed) {
        // A restart of the load, or of a seek that is not ours any more.
        return;
    }
    const bool exact = seek_.exact;
    const bool superseded = seek_.requested != seek_.target;
    seek_.request = 0;
    if (superseded) {
        // Targets came while the engine was busy: go for the newest quickly,
        // there may be more to come.
        issueSeek(/*exact=*/false);
    } else if (!exact) {
        issueSeek(/*exact=*/true);
    } else {
        // Where it stands, and whether that is the end, confirm the landing.
        seek_.stale = QDeadlineTimer(kCommandTimeoutMs);
        seek_.positionQuery = client_->getProperty("time-pos");
        seek_.endQuery = client_->getProperty("eof-reached");
        if (seek_.endQuery == 0) {
            dropSeek();
        }
    }
}

bool MpvDevice::seeking() {
    client_->drain();
    expireSeek();
    return seek_.active;
}

void MpvDevice::expireSeek() {
    if (seek_.active && seek_.stale.hasExpired()) {
        // The engine never carried the seek out (a read that does not come
        // back).
        dropSeek();
    }
}

void MpvDevice::dropSeek() {
    resetSeek();
    // Playback stays where the engine is, and the position says so.
    holding_ = false;
}

void MpvDevice::resetSeek() {
    if (client_) {
        client_->discard(seek_.request);
        client_->discard(seek_.positionQuery);
        client_->discard(seek_.endQuery);
    }
    seek_ = {};
}

} // namespace media
