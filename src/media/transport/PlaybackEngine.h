#pragma once

#include <QVariant>

#include <cstdint>
#include <optional>

namespace media {

// What PlaybackState needs of the engine that plays the device's file: a few
// requests, answered later and matched by id, one pause that waits, and a
// clock. The engine's own reports (position, end, seek events, replies) go
// the other way, through PlaybackState's on* calls.
//
// Threading: UI thread only, like the device that implements it.
class PlaybackEngine {
public:
    // The answer to one request.
    struct Reply {
        int error = 0;  // negative when the engine refused or failed the request
        QVariant value; // the property's value, when one was asked for
    };

    virtual ~PlaybackEngine() = default;

    // Requests. Each returns the id its reply will carry, or 0 when the
    // request could not even be queued. The engine takes them in order.
    virtual std::uint64_t setPause(bool paused) = 0;
    // To `ms` from the start: exactly, or to the nearest keyframe (quicker).
    virtual std::uint64_t seekTo(std::int32_t ms, bool exact) = 0;
    // To the first place a decoder can start from at or after `share` (0 to
    // 1) of the file's bytes: for files the engine cannot seek by time.
    virtual std::uint64_t seekToShare(double share) = 0;
    // The position now, in seconds (a double).
    virtual std::uint64_t askPosition() = 0;
    // Whether the engine stands at the end of the file (a bool).
    virtual std::uint64_t askEndReached() = 0;
    // Whether the engine is paused (a bool): it pauses by itself at the end.
    virtual std::uint64_t askPaused() = 0;

    // The reply to `id`, once it came; taking it forgets it.
    virtual std::optional<Reply> takeReply(std::uint64_t id) = 0;
    // Forgets a request nobody waits for any more (0 is no request).
    virtual void discard(std::uint64_t id) = 0;

    // Pauses and waits, bounded, until the engine has. False when it refused
    // or did not answer in time; else `seconds` is where it paused, NaN when
    // it did not say. The engine's reports go on arriving meanwhile.
    virtual bool pauseAndWait(double& seconds) = 0;

    // A monotonic clock, in milliseconds.
    virtual std::int64_t nowMs() = 0;
};

} // namespace media
