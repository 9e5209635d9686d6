#pragma once

#include "media/transport/PlaybackEngine.h"

#include <cstdint>

namespace media {

// Asks the engine whether it stands at its end, while it plays, where its own
// reports of that cannot be trusted.
//
// The end while playing: the engine coalesces its reports of a change, and
// sends them only once its queue of events and replies is empty. A seek that
// leaves the end and comes back to it (a target a frame or two before it)
// while that queue is still full, as it is on a busy machine, is no change
// at all, and no report ever comes. So while it plays and the last report
// still says "at the end", the end is asked for, at most every kEveryMs.
//
// The end the engine never reports: a seek that lands a few milliseconds
// before the end, with the picture already over and a little sound still to
// play, then played on, can leave the engine paused at its end (as it pauses
// at every end) with its end flag down for good. So while it plays and its
// position has stood still for kStillMs, whether it is paused is asked, at
// most every kEveryMs: paused by itself while asked to play, it is at the
// end.
//
// The end reached while paused: after a seek that lands just short of the
// end, the engine can finish the little it had left while it still stands
// paused, and its end flag goes up then without a report: the engine looks
// at that flag again only on a seek, a landing, or when it starts or stops
// playing, and an engine at its end does not start when told to play, as it
// has nothing left. So each time it is told to play on, whether it stands at
// its end is asked at once.
//
// Threading: UI thread only, as the transport that holds it.
class EndPoll {
public:
    // How often the end is asked for.
    static constexpr std::int64_t kEveryMs = 100;
    // How long the position stands still while playing before the engine is
    // asked whether it paused at its end: longer than a frame of a slow
    // video.
    static constexpr std::int64_t kStillMs = 500;

    explicit EndPoll(PlaybackEngine& engine) : engine_(engine) {}
    EndPoll(const EndPoll&) = delete;
    EndPoll& operator=(const EndPoll&) = delete;

    // The engine was asked to play on from `position` (in seconds): the
    // stand-still watch starts there, and whether it stands at its end
    // already is asked (a question on its way before is forgotten).
    void playing(double position);
    // Asks, where it is time to, while the engine plays and nothing else
    // (a seek, the end already reached) tells of the end: `position` is the
    // engine's, `eofReported` what it last reported of the end.
    void poll(double position, bool eofReported);
    // Forgets the question on its way: its answer is about a play that is
    // over.
    void forget();
    // Whether `id` is the reply to the question; `atEnd` is then whether the
    // engine says it stands (or paused) at its end.
    bool answered(std::uint64_t id, bool& atEnd);

private:
    PlaybackEngine& engine_;
    std::uint64_t asked_ = 0;
    std::int64_t nextAt_ = 0;
    // Where the engine's position stood still while playing, and since when.
    double stillPos_ = 0;
    std::int64_t stillSince_ = 0;
};

} // namespace media
