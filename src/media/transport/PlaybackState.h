#pragma once

#include "media/MediaDevice.h"
#include "media/transport/EndPoll.h"
#include "media/transport/PlaybackEngine.h"
#include "media/transport/SeekPoints.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace media {

// The transport of a device whose engine knows only paused or not: the mode
// (stopped, paused and playing apart, as the component needs them), the
// position as the device reports it, and the seek on its way. The device
// that owns it tells it the file's life (loading, opened, dropped, closed,
// the engine gone) and hands it the engine's reports; it reaches the engine
// only through PlaybackEngine.
//
// The position rules:
// - At the end of the medium the position reads exactly the length, and it
//   never reads more (the engine can stop a frame short of its duration, or
//   run past it).
// - A length the device could only estimate (the file gave none, or a guess)
//   stays ahead of the position by kLeadMs until the end of the medium,
//   which then sets it; a length measured from the streams meanwhile takes
//   its place, as it takes the place of a container's length that did not
//   see the file's timestamps start again. So playing on to the end is never cut short by a length
//   that came too early.
// - Where a file's timestamps start again in the middle (files joined end
//   to end) while it plays, the position goes on from where it was; a seek
//   takes the engine's position as it is again. Once the device knows where
//   such a file's parts lie, a seek goes to one of their SeekPoints, by
//   bytes. A target with no such place within kPointReachMs before it is
//   not sought; the end is sought past the last byte.
// - A seek short of the end that lands where the engine finds nothing more
//   to play reads its target all the same; Play then reaches the end at once
//   (rather than taking the target for the end and starting again).
// - The position reads the held value while the device does not play and,
//   once it plays again, until the engine's position moves away from where
//   it stood when the hold began: so a seek reads exactly its target, a
//   pause exactly where it paused, a fresh file exactly 0.
//
// The seek: seek() returns at once and the engine carries it out meanwhile,
// with one seek command in the engine at a time. A target that comes while
// one is on its way waits for it to land and then goes as a keyframe seek,
// which is quick, so that during a drag the picture keeps up with the thumb;
// the last target of a run then gets an exact seek. The seek is over when an
// exact landing on the newest target is confirmed (with where the engine
// stands and whether that is the end); until then the position reads that
// target. An end the engine reports once that exact seek is under way
// counts as well as the answer to the question: the engine's reports and
// its answers do not keep each other's order, and at the end it says so
// only once. A seek the engine refuses, or does not carry out within the
// command bound, is given up: the position reads the engine's from then on.
//
// The end while playing, where the engine's reports of it cannot be
// trusted, is asked for each time the engine is told to play on and when
// the position is read (EndPoll).
//
// Threading: UI thread only. Calls into the engine that wait (pause) may
// hand reports back into this object before they return.
class PlaybackState {
public:
    // `commandTimeoutMs`: how long a seek command may go unanswered.
    PlaybackState(PlaybackEngine& engine, int commandTimeoutMs);
    PlaybackState(const PlaybackState&) = delete;
    PlaybackState& operator=(const PlaybackState&) = delete;

    // The file's life.
    // An open begins: nothing of an earlier file counts any more.
    void loading();
    // How far an estimated length stays ahead of the position.
    static constexpr std::int32_t kLeadMs = 1000;

    // The file is loaded, `lengthMs` long (a guess when `estimated`); the
    // device is stopped at 0.
    void opened(std::int32_t lengthMs, bool estimated = false);
    // The length measured from the file's streams, which takes the place of
    // the container's (or of an estimate).
    void lengthMeasured(std::int32_t lengthMs);
    // The estimated length turned out to be the container's true one.
    void lengthConfirmed();
    using SeekPoint = media::SeekPoint;
    // The file's seek points, in order (none for a file the engine seeks
    // by time).
    void seekPoints(std::vector<SeekPoint> points);
    static constexpr std::int32_t kPointReachMs = SeekPoints::kReachMs;
    // The engine let go of the file on its own (a read error): the device
    // stays open, stopped where it was.
    void fileDropped();
    // The engine was left behind with whatever it had: a new one knows
    // nothing of the file.
    void engineGone();
    // The file is released (or the open failed).
    void closed();
    // Forgets the seek on its way; its replies and events mean nothing.
    void forgetSeek();

    // The engine's reports.
    void onPosition(bool known, double seconds);
    void onEndReached(bool eof);
    // The engine started carrying out a seek command.
    void onSeekStarted();
    // Playback restarted: after a seek, it has landed.
    void onPlaybackRestart();
    // The reply to `id` came (it can be taken).
    void onReply(std::uint64_t id);

    // The transport, as MediaDevice describes it.
    bool play();
    bool pause();
    bool resume();
    bool stop();
    bool seek(std::int32_t position);
    std::int32_t position();
    std::int32_t length() {
        keepLengthAhead();
        return open_ ? length_ : 0;
    }
    int mode() const { return open_ ? mode_ : NotReady; }

    bool isOpen() const { return open_; }
    // The engine still has the file.
    bool hasFile() const { return loaded_; }
    // The engine said it reached the end of what it could read.
    bool engineAtEnd() const { return eof_; }
    // True while the newest seek target is not confirmed landed on.
    bool seeking();

    // See EndPoll.
    static constexpr std::int64_t kEndPollMs = EndPoll::kEveryMs;
    static constexpr std::int64_t kStillMs = EndPoll::kStillMs;

private:
    static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

    struct Seek {
        bool active = false;             // the newest target is not landed on yet
        std::int32_t target = 0;         // the newest target
        std::uint64_t request = 0;       // the command in the engine; 0 when none
        std::int32_t requested = 0;      // its target
        bool exact = false;              // its kind
        bool queued = false;             // its reply came: the next seek event is its own
        bool executed = false;           // its seek event came: the next restart lands it
        std::int64_t staleAt = kNever;   // not landed (or confirmed) by then: not waited for
        std::uint64_t positionQuery = 0; // asked once landed exactly
        std::uint64_t endQuery = 0;
        // What the engine last reported of the end since it began the exact
        // seek on the newest target: that report may come before the answer
        // to endQuery, and be the newer of the two.
        bool endReported = false;
        // The command goes to the seek point points_[point], by bytes.
        bool byPoint = false;
        std::size_t point = 0;
    };

    std::int32_t toMs(double seconds) const;
    // The engine's position in ms, not bounded by the length.
    static std::int32_t rawMs(double seconds);
    // An estimated length keeps ahead of where the engine stands.
    void keepLengthAhead();
    // The end of the medium is reached: an estimated length is where it is.
    void reachedEnd();
    // Holds the position where the engine stands, unless one is held already.
    void holdHere();
    // Pauses the engine and holds the position it paused at.
    bool pauseEngine();
    bool unpauseEngine();
    void issueSeek(bool exact);
    // The exact seek on the newest target is under way or has landed: what
    // the engine reports now is about where it lands.
    bool landing() const;
    // Drops a seek the engine did not carry out within its bound.
    void expireSeek();
    // Gives up on a seek the engine does not carry out: the position reads
    // the engine's from then on.
    void dropSeek();
    // Has the end asked for, where it plays and nothing else tells of it.
    void pollEnd();

    PlaybackEngine& engine_;
    const int commandTimeoutMs_;

    bool open_ = false;
    bool loaded_ = false;
    int mode_ = NotReady;
    std::int32_t length_ = 0;
    bool estimated_ = false;

    // A jump back of the engine's position by more than this, with no seek,
    // is a restart of the file's timestamps.
    static constexpr double kRestartSeconds = 1.0;

    // What the engine last told us, continued over restarts of the file's
    // timestamps by restartOffset_.
    double timePos_ = 0;
    double restartOffset_ = 0;
    bool timePosKnown_ = false;
    bool eof_ = false;

    bool atEnd_ = false;
    // A seek short of the length landed where the engine stands at the end
    // (no picture or sound left after the target): the position reads the
    // target, and playing on from there ends at once.
    bool endBehindTarget_ = false;
    std::int32_t hold_ = 0;
    double holdEngine_ = 0;
    bool holding_ = false;

    Seek seek_;
    SeekPoints points_;
    EndPoll endPoll_;
};

} // namespace media
