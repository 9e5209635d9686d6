#include "media/transport/PlaybackState.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace media {

PlaybackState::PlaybackState(PlaybackEngine& engine, int commandTimeoutMs)
    : engine_(engine), commandTimeoutMs_(commandTimeoutMs), endPoll_(engine) {}

void PlaybackState::loading() {
    forgetSeek();
    atEnd_ = false;
    endBehindTarget_ = false;
    eof_ = false;
    timePos_ = 0;
    timePosKnown_ = false;
    restartOffset_ = 0;
    holding_ = false;
    length_ = 0;
    estimated_ = false;
    points_.clear();
}

void PlaybackState::opened(std::int32_t lengthMs, bool estimated) {
    open_ = true;
    loaded_ = true;
    length_ = std::max(lengthMs, 0);
    estimated_ = estimated;
    if (estimated_) {
        length_ = std::max(length_, kLeadMs);
    }
    mode_ = Stopped;
    hold_ = 0;
    holdEngine_ = timePosKnown_ ? timePos_ : 0;
    holding_ = true;
}

void PlaybackState::fileDropped() {
    if (!open_ || !loaded_) {
        return;
    }
    loaded_ = false;
    forgetSeek();
    endBehindTarget_ = false;
    holdHere();
    mode_ = Stopped;
}

void PlaybackState::engineGone() {
    loaded_ = false;
    timePos_ = 0;
    timePosKnown_ = false;
    restartOffset_ = 0;
    eof_ = false;
    endBehindTarget_ = false;
    forgetSeek();
}

void PlaybackState::closed() {
    open_ = false;
    loaded_ = false;
    mode_ = NotReady;
    atEnd_ = false;
    holding_ = false;
}

void PlaybackState::forgetSeek() {
    engine_.discard(seek_.request);
    engine_.discard(seek_.positionQuery);
    engine_.discard(seek_.endQuery);
    seek_ = {};
    endPoll_.forget();
}

void PlaybackState::pollEnd() {
    if (loaded_ && mode_ == Playing && !atEnd_ && !seek_.active) {
        endPoll_.poll(timePos_, eof_);
    }
}

void PlaybackState::onPosition(bool known, double seconds) {
    if (known) {
        double continued = seconds + restartOffset_;
        // Files joined end to end (cuts of a disc) start their timestamps
        // again in the middle, and so does the engine's position. Playing
        // on, the position goes on from where it was instead.
        if (mode_ == Playing && !seek_.active && timePosKnown_ &&
            continued < timePos_ - kRestartSeconds) {
            restartOffset_ += timePos_ - continued;
            continued = timePos_;
        }
        timePos_ = continued;
    }
    timePosKnown_ = known;
}

void PlaybackState::lengthMeasured(std::int32_t lengthMs) {
    if (!open_ || atEnd_) {
        return;
    }
    // A measure the engine has already played past is no better than the
    // guess.
    if (lengthMs <= 0 || (timePosKnown_ && rawMs(timePos_) > lengthMs)) {
        return;
    }
    length_ = lengthMs;
    estimated_ = false;
    // A target past the real end (a header that gave far more) that the
    // engine landed on at its end is the end.
    if (endBehindTarget_ && hold_ >= length_) {
        endBehindTarget_ = false;
        reachedEnd();
    }
    hold_ = std::min(hold_, length_);
}

void PlaybackState::seekPoints(std::vector<SeekPoint> points) {
    if (open_) {
        points_.set(std::move(points));
    }
}

void PlaybackState::lengthConfirmed() {
    estimated_ = false;
}

std::int32_t PlaybackState::rawMs(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) {
        return 0;
    }
    return static_cast<std::int32_t>(
        std::min<double>(std::floor(seconds * 1000.0 + 1e-6), INT32_MAX - kLeadMs));
}

void PlaybackState::keepLengthAhead() {
    if (open_ && estimated_ && !atEnd_ && timePosKnown_) {
        length_ = std::max(length_, rawMs(timePos_) + kLeadMs);
    }
}

void PlaybackState::reachedEnd() {
    atEnd_ = true;
    if (estimated_) {
        length_ = std::max(timePosKnown_ ? rawMs(timePos_) : 0, 0);
        estimated_ = false;
        hold_ = std::min(hold_, length_);
    }
    if (mode_ == Playing) {
        mode_ = Stopped;
    }
}

void PlaybackState::onEndReached(bool eof) {
    eof_ = eof;
    if (!open_ || !loaded_) {
        return;
    }
    if (!seek_.active) {
        if (eof_) {
            reachedEnd();
        }
    } else if (landing()) {
        // The engine says nothing more while it stays at the end: dropped
        // here, this report would never come again.
        seek_.endReported = eof_;
    }
    // An end passed on the way of an earlier seek is not the end: the
    // landing tells.
}

bool PlaybackState::landing() const {
    return seek_.exact && seek_.requested == seek_.target &&
           ((seek_.request != 0 && seek_.executed) || seek_.endQuery != 0);
}

std::int32_t PlaybackState::toMs(double seconds) const {
    if (!std::isfinite(seconds) || seconds <= 0) {
        return 0;
    }
    const double ms = std::floor(seconds * 1000.0 + 1e-6);
    return static_cast<std::int32_t>(std::min<double>(ms, length_));
}

void PlaybackState::holdHere() {
    // A position still held (playback had not moved on yet) stays as it is.
    if (!holding_) {
        hold_ = toMs(timePos_);
        holdEngine_ = timePos_;
        holding_ = true;
    }
}

bool PlaybackState::pauseEngine() {
    // An answer about the end asked for before the pause is about a play
    // that is over.
    endPoll_.forget();
    double now = NAN;
    if (!engine_.pauseAndWait(now)) {
        return false;
    }
    if (std::isfinite(now)) {
        timePos_ = now + restartOffset_;
        timePosKnown_ = true;
    }
    holdHere();
    return true;
}

bool PlaybackState::unpauseEngine() {
    // Playing on is asked for and not waited for: play and resume return at
    // once, and the engine's own report confirms it later.
    const std::uint64_t id = engine_.setPause(false);
    if (id == 0) {
        return false;
    }
    engine_.discard(id);
    mode_ = Playing;
    endPoll_.playing(timePos_);
    return true;
}

bool PlaybackState::play() {
    if (!open_ || !loaded_) {
        return false;
    }
    if (atEnd_) {
        // As a device at its end does: it stays stopped there.
        mode_ = Stopped;
        return true;
    }
    if (endBehindTarget_) {
        // The engine stands at the end already: from the target on there is
        // nothing left to play.
        endBehindTarget_ = false;
        reachedEnd();
        return true;
    }
    return unpauseEngine();
}

bool PlaybackState::pause() {
    if (!open_ || !loaded_) {
        return false;
    }
    if (mode_ == Paused) {
        return true;
    }
    if (mode_ != Playing || !pauseEngine()) {
        return false;
    }
    // The end may have come while the pause was on its way.
    mode_ = atEnd_ ? Stopped : Paused;
    return true;
}

bool PlaybackState::resume() {
    if (!open_ || !loaded_ || mode_ != Paused) {
        return false;
    }
    return unpauseEngine();
}

bool PlaybackState::stop() {
    if (!open_) {
        return false;
    }
    if (loaded_ && (mode_ == Playing || mode_ == Paused) && !pauseEngine()) {
        return false;
    }
    mode_ = Stopped;
    return true;
}

std::int32_t PlaybackState::position() {
    if (!open_) {
        return 0;
    }
    expireSeek();
    pollEnd();
    keepLengthAhead();
    if (seek_.active) {
        return hold_;
    }
    if (atEnd_) {
        return length_;
    }
    if (holding_) {
        // Playback has moved on once the engine's position has changed and
        // caught up: an engine that starts a little before the target (sound
        // still in the output's buffer) does not make the position go back.
        if (mode_ == Playing && timePosKnown_ && timePos_ != holdEngine_ &&
            toMs(timePos_) >= hold_) {
            holding_ = false;
        } else {
            return hold_;
        }
    }
    return toMs(timePos_);
}

bool PlaybackState::seek(std::int32_t position) {
    if (!open_ || !loaded_) {
        return false;
    }
    const std::int32_t target = std::clamp(position, 0, std::max(length_, 0));
    if (!points_.empty() && target < length_ && !points_.reach(target)) {
        // No place to start from near enough before the target: the picture
        // would not be the one the position names. The device stays as it
        // is.
        return true;
    }
    // A seek leaves the device stopped; the engine takes the pause before
    // the seek, as it takes requests in order.
    const std::uint64_t pause = engine_.setPause(true);
    if (pause == 0) {
        return false;
    }
    engine_.discard(pause);
    endPoll_.forget();
    mode_ = Stopped;
    atEnd_ = false;
    endBehindTarget_ = false;
    hold_ = target;
    holding_ = true;
    // The engine seeks on its own timestamps: from here on its position is
    // taken as it is.
    restartOffset_ = 0;
    seek_.active = true;
    seek_.target = target;
    // An answer to a landing already superseded means nothing any more.
    engine_.discard(std::exchange(seek_.positionQuery, 0));
    engine_.discard(std::exchange(seek_.endQuery, 0));
    if (seek_.request == 0 || engine_.nowMs() >= seek_.staleAt) {
        // Nothing in the engine (or a command it never carried out): the
        // first seek of a run is exact at once.
        issueSeek(/*exact=*/true);
    }
    // Otherwise the target waits for the command in the engine to land.
    return true;
}

void PlaybackState::issueSeek(bool exact) {
    engine_.discard(seek_.request);
    seek_.byPoint = !points_.empty() && seek_.target < length_;
    if (seek_.byPoint) {
        // A landing on the point is as near as the engine comes: it counts
        // as exact.
        seek_.point = points_.before(seek_.target);
        seek_.request = engine_.seekToShare(points_[seek_.point].share);
        exact = true;
    } else if (!points_.empty()) {
        // The end: past the last byte, where the engine finds the last
        // picture itself.
        seek_.request = engine_.seekToShare(1.0);
        exact = true;
    } else {
        seek_.request = engine_.seekTo(seek_.target, exact);
    }
    seek_.requested = seek_.target;
    seek_.exact = exact;
    seek_.queued = false;
    seek_.executed = false;
    seek_.endReported = false;
    seek_.staleAt = engine_.nowMs() + commandTimeoutMs_;
    if (seek_.request == 0) {
        // The engine takes no requests.
        dropSeek();
    }
}

void PlaybackState::onReply(std::uint64_t id) {
    if (id == 0) {
        return;
    }
    if (bool atEnd = false; endPoll_.answered(id, atEnd)) {
        // Asked after the request to play, a pause is the engine's own: the
        // one it makes at the end. Asked while a seek was on its way, the
        // answer may be about where the engine stood before it: the landing
        // tells.
        if (atEnd && mode_ == Playing && !seek_.active && !atEnd_) {
            reachedEnd();
        }
    } else if (id == seek_.request) {
        const auto reply = engine_.takeReply(id);
        if (reply && reply->error >= 0) {
            // The engine queued the seek: the next seek event it sends is
            // this seek's (or a later one's that replaced it).
            seek_.queued = true;
            return;
        }
        // Refused (a stream that cannot seek).
        dropSeek();
    } else if (id == seek_.positionQuery) {
        const auto reply = engine_.takeReply(id);
        seek_.positionQuery = 0;
        if (reply && reply->error >= 0 && reply->value.canConvert<double>()) {
            const double seconds = reply->value.toDouble();
            timePos_ = seek_.byPoint ? points_.landing(seek_.point, seconds) : seconds;
            // The engine's own timestamps go on from there.
            restartOffset_ = timePos_ - seconds;
            timePosKnown_ = true;
        }
        holdEngine_ = timePos_;
    } else if (id == seek_.endQuery) {
        const auto reply = engine_.takeReply(id);
        seek_.endQuery = 0;
        seek_.active = false;
        atEnd_ = false;
        if ((reply && reply->error >= 0 && reply->value.toBool()) || seek_.endReported) {
            if (mode_ == Playing || hold_ >= length_) {
                reachedEnd();
            } else {
                endBehindTarget_ = true;
            }
        } else if (mode_ == Playing) {
            // Played while the seek was on its way: an end the engine passed
            // meanwhile paused it (it pauses at every end), so it is told
            // again, and asked again whether it stands at its end: the
            // landing's answer may be older than the end.
            engine_.discard(engine_.setPause(false));
            endPoll_.playing(timePos_);
        }
    }
}

void PlaybackState::onSeekStarted() {
    if (seek_.request != 0 && seek_.queued) {
        seek_.executed = true;
    }
}

void PlaybackState::onPlaybackRestart() {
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
        seek_.staleAt = engine_.nowMs() + commandTimeoutMs_;
        seek_.positionQuery = engine_.askPosition();
        seek_.endQuery = engine_.askEndReached();
        if (seek_.endQuery == 0) {
            dropSeek();
        }
    }
}

bool PlaybackState::seeking() {
    expireSeek();
    return seek_.active;
}

void PlaybackState::expireSeek() {
    if (seek_.active && engine_.nowMs() >= seek_.staleAt) {
        // The engine never carried the seek out (a read that does not come
        // back).
        dropSeek();
    }
}

void PlaybackState::dropSeek() {
    forgetSeek();
    // Playback stays where the engine is, and the position says so.
    holding_ = false;
}

} // namespace media
