/*
 * At most one question is in flight: asked_ holds its id until answered() matches it or forget()
 * discards it, and poll() asks nothing meanwhile.
 */
#include "media/transport/EndPoll.h"

#include <utility>

namespace media {

void EndPoll::playing(double position) {
    forget();
    const std::int64_t now = engine_.nowMs();
    stillPos_ = position;
    stillSince_ = now;
    // Asked after the request to play, the answer is about where the engine
    // stands once it plays.
    asked_ = engine_.askEndReached();
    nextAt_ = now + kEveryMs;
}

void EndPoll::poll(double position, bool eofReported) {
    if (asked_ != 0) {
        return;
    }
    const std::int64_t now = engine_.nowMs();
    if (position != stillPos_) {
        stillPos_ = position;
        stillSince_ = now;
    }
    // A position that last changed at 1000 ms counts as still from 1500 ms on.
    const bool still = now - stillSince_ >= kStillMs;
    if ((!eofReported && !still) || now < nextAt_) {
        return;
    }
    nextAt_ = now + kEveryMs;
    asked_ = eofReported ? engine_.askEndReached() : engine_.askPaused();
}

void EndPoll::forget() {
    engine_.discard(std::exchange(asked_, 0));
    nextAt_ = 0;
}

bool EndPoll::answered(std::uint64_t id, bool& atEnd) {
    if (id == 0 || id != asked_) {
        return false;
    }
    asked_ = 0;
    const auto reply = engine_.takeReply(id);
    // A missing or failed reply reads as not at the end; the question is used up all the same, so
    // a later poll can ask again.
    atEnd = reply && reply->error >= 0 && reply->value.toBool();
    return true;
}

} // namespace media
