// The transport of the libmpv device (mode, position, seek) against a fake
// engine: every refusal, expiry and race that the real engine only shows on
// a stuck mount or by chance, played out step by step.
#include "media/transport/PlaybackState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

using media::PlaybackEngine;
using media::PlaybackState;

namespace {

constexpr int kBoundMs = 3000;
constexpr std::int32_t kLengthMs = 10000;

// An engine that records what it is asked and answers only when the test
// says so. Like the real client, it neither stores nor reports the answer to
// a request that was discarded.
class FakeEngine : public PlaybackEngine {
public:
    struct Request {
        std::string what; // "pause", "seek", "time-pos", "eof-reached", "paused"
        std::int32_t ms = 0;
        bool flag = false; // paused, or exact
        std::uint64_t id = 0;
    };

    PlaybackState* state = nullptr;
    std::vector<Request> requests;
    std::set<std::uint64_t> discarded;
    std::int64_t now = 50000;
    bool takesRequests = true;
    bool pauses = true;
    double pausedAt = NAN;
    std::function<void()> duringPause; // reports that come while a pause waits

    std::uint64_t setPause(bool paused) override { return add({"pause", 0, paused}); }
    std::uint64_t seekTo(std::int32_t ms, bool exact) override { return add({"seek", ms, exact}); }
    std::uint64_t seekToShare(double share) override {
        return add({"seek-share", static_cast<std::int32_t>(std::lround(share * 1000)), true});
    }
    std::uint64_t askPosition() override { return add({"time-pos"}); }
    std::uint64_t askEndReached() override { return add({"eof-reached"}); }
    std::uint64_t askPaused() override { return add({"paused"}); }
    std::optional<Reply> takeReply(std::uint64_t id) override {
        const auto it = replies_.find(id);
        if (it == replies_.end()) {
            return std::nullopt;
        }
        Reply reply = it->second;
        replies_.erase(it);
        return reply;
    }
    void discard(std::uint64_t id) override {
        if (id != 0) {
            discarded.insert(id);
            replies_.erase(id);
        }
    }
    bool pauseAndWait(double& seconds) override {
        if (duringPause) {
            duringPause();
        }
        seconds = pausedAt;
        return pauses;
    }
    std::int64_t nowMs() override { return now; }

    // The engine answers request `id`.
    void answer(std::uint64_t id, int error = 0, QVariant value = {}) {
        if (discarded.count(id) != 0) {
            return;
        }
        replies_[id] = {error, std::move(value)};
        state->onReply(id);
    }
    std::vector<Request> all(const std::string& what) const {
        std::vector<Request> found;
        for (const Request& r : requests) {
            if (r.what == what) {
                found.push_back(r);
            }
        }
        return found;
    }
    const Request& last(const std::string& what) const {
        for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
            if (it->what == what) {
                return *it;
            }
        }
        ADD_FAILURE() << "no " << what << " request";
        static const Request none;
        return none;
    }

private:
    std::uint64_t add(Request r) {
        if (!takesRequests) {
            return 0;
        }
        r.id = nextId_++;
        requests.push_back(r);
        return r.id;
    }

    std::uint64_t nextId_ = 1;
    std::map<std::uint64_t, Reply> replies_;
};

class PlaybackStateTest : public ::testing::Test {
protected:
    PlaybackStateTest() { engine.state = &state; }

    void Open(std::int32_t lengthMs = kLengthMs) {
        state.loading();
        state.opened(lengthMs);
    }
    // The engine takes the newest seek command, carries it out and lands.
    void Land() {
        std::uint64_t id = 0;
        for (const auto& r : engine.requests) {
            if (r.what.rfind("seek", 0) == 0) {
                id = r.id;
            }
        }
        engine.answer(id);
        state.onSeekStarted();
        state.onPlaybackRestart();
    }
    // The engine answers the questions that confirm an exact landing.
    void Confirm(double seconds, bool end) {
        engine.answer(engine.last("time-pos").id, 0, seconds);
        engine.answer(engine.last("eof-reached").id, 0, end);
    }
    // The seek commands sent, as (target, exact).
    std::vector<std::pair<std::int32_t, bool>> Seeks() const {
        std::vector<std::pair<std::int32_t, bool>> seeks;
        for (const auto& r : engine.all("seek")) {
            seeks.emplace_back(r.ms, r.flag);
        }
        return seeks;
    }

    FakeEngine engine;
    PlaybackState state{engine, kBoundMs};
};

TEST_F(PlaybackStateTest, RefusedSeekReadsWhereTheEngineIs) {
    Open();
    state.onPosition(true, 2.5);
    ASSERT_TRUE(state.seek(7000));
    EXPECT_EQ(state.position(), 7000);
    EXPECT_TRUE(state.seeking());

    engine.answer(engine.last("seek").id, -12);
    EXPECT_FALSE(state.seeking());
    EXPECT_EQ(state.position(), 2500);
    EXPECT_EQ(state.mode(), media::Stopped);
    // The next target goes to the engine at once, exactly.
    ASSERT_TRUE(state.seek(1000));
    EXPECT_EQ(Seeks(), (std::vector<std::pair<std::int32_t, bool>>{{7000, true}, {1000, true}}));
}

TEST_F(PlaybackStateTest, NewerTargetsGoAsKeyframeSeeksAndTheLastExactly) {
    Open();
    ASSERT_TRUE(state.seek(1000));
    const std::uint64_t first = engine.last("seek").id;
    // A seek event before the reply, and a restart before our seek event,
    // belong to something else: they land nothing.
    state.onSeekStarted();
    state.onPlaybackRestart();
    engine.answer(first);
    state.onPlaybackRestart();
    ASSERT_TRUE(state.seek(2000));
    ASSERT_TRUE(state.seek(3000));
    EXPECT_EQ(Seeks().size(), 1u);
    EXPECT_EQ(state.position(), 3000);

    state.onSeekStarted();
    state.onPlaybackRestart(); // 1000 landed, 3000 is newer
    ASSERT_TRUE(state.seek(4000));
    Land(); // the keyframe seek to 3000 landed, 4000 is newer
    Land(); // the keyframe seek to 4000 landed
    EXPECT_EQ(Seeks(), (std::vector<std::pair<std::int32_t, bool>>{
                           {1000, true}, {3000, false}, {4000, false}, {4000, true}}));
    EXPECT_TRUE(engine.all("time-pos").empty());

    Land(); // exact on 4000: asked where it stands before the seek counts as over
    EXPECT_TRUE(state.seeking());
    EXPECT_EQ(state.position(), 4000);
    Confirm(4.0, false);
    EXPECT_FALSE(state.seeking());
    EXPECT_EQ(state.position(), 4000);
    EXPECT_EQ(state.mode(), media::Stopped);
    EXPECT_EQ(Seeks().size(), 4u);
}

TEST_F(PlaybackStateTest, SeekNotCarriedOutWithinTheBoundIsGivenUp) {
    Open();
    state.onPosition(true, 1.0);
    ASSERT_TRUE(state.seek(6000));
    const std::uint64_t stuck = engine.last("seek").id;
    engine.now += kBoundMs - 1;
    EXPECT_TRUE(state.seeking());
    EXPECT_EQ(state.position(), 6000);
    engine.now += 1;
    EXPECT_EQ(state.position(), 1000);
    EXPECT_FALSE(state.seeking());
    EXPECT_EQ(engine.discarded.count(stuck), 1u);

    // A target that comes after the bound, before anyone looked, does not
    // wait for the stuck command: it goes at once.
    ASSERT_TRUE(state.seek(2000));
    ASSERT_TRUE(state.seek(3000)); // waits for the one on its way
    EXPECT_EQ(Seeks().size(), 2u);
    engine.now += kBoundMs;
    ASSERT_TRUE(state.seek(5000));
    EXPECT_EQ(Seeks(), (std::vector<std::pair<std::int32_t, bool>>{
                           {6000, true}, {2000, true}, {5000, true}}));
    EXPECT_EQ(state.position(), 5000);
    EXPECT_TRUE(state.seeking());
}

TEST_F(PlaybackStateTest, TheFileOrTheEngineGoneForgetsTheSeek) {
    struct Row {
        const char* what;
        std::function<void(PlaybackState&)> happen;
        bool open;
        std::int32_t position;
        bool plays;
    };
    const std::vector<Row> rows = {
        {"the engine let go of the file", [](PlaybackState& s) { s.fileDropped(); }, true, 5000,
         false},
        {"the core was replaced", [](PlaybackState& s) { s.engineGone(); }, true, 5000, false},
        {"closed",
         [](PlaybackState& s) {
             s.forgetSeek();
             s.closed();
         },
         false, 0, false},
        {"another file opened",
         [](PlaybackState& s) {
             s.loading();
             s.opened(kLengthMs);
         },
         true, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        engine.requests.clear();
        Open();
        state.onPosition(true, 1.0);
        ASSERT_TRUE(state.seek(5000));
        const std::uint64_t id = engine.last("seek").id;
        engine.answer(id);

        row.happen(state);
        EXPECT_FALSE(state.seeking());
        EXPECT_EQ(engine.discarded.count(id), 1u);
        // Its late events start nothing.
        const std::size_t sent = engine.requests.size();
        state.onSeekStarted();
        state.onPlaybackRestart();
        EXPECT_EQ(engine.requests.size(), sent);
        EXPECT_EQ(state.isOpen(), row.open);
        EXPECT_EQ(state.position(), row.position);
        EXPECT_EQ(state.mode(), row.open ? media::Stopped : media::NotReady);
        EXPECT_EQ(state.play(), row.plays);
        state.forgetSeek();
        state.closed();
    }
}

TEST_F(PlaybackStateTest, AtTheEndThePositionReadsExactlyTheLength) {
    // Where the engine stops: a frame short of the duration, on it, past it.
    for (const double last : {9.96, 10.0, 10.08}) {
        SCOPED_TRACE(last);
        Open();
        ASSERT_TRUE(state.play());
        state.onPosition(true, 5.0);
        EXPECT_EQ(state.position(), 5000);
        state.onPosition(true, last);
        EXPECT_LE(state.position(), kLengthMs);
        state.onEndReached(true);
        EXPECT_EQ(state.position(), kLengthMs);
        EXPECT_EQ(state.mode(), media::Stopped);
        // Play at the end stays there, without asking the engine.
        const std::size_t sent = engine.requests.size();
        EXPECT_TRUE(state.play());
        EXPECT_EQ(state.mode(), media::Stopped);
        EXPECT_EQ(engine.requests.size(), sent);
        state.closed();
    }

    // An end passed on the way of a seek is not the end; the landing says.
    Open();
    ASSERT_TRUE(state.seek(3000));
    state.onEndReached(true);
    Land();
    Confirm(3.0, false);
    EXPECT_EQ(state.position(), 3000);
    ASSERT_TRUE(state.seek(kLengthMs + 500));
    Land();
    Confirm(9.96, true);
    EXPECT_EQ(state.position(), kLengthMs);
    EXPECT_EQ(engine.last("seek").ms, kLengthMs);
}

// A file that had ended, and a seek back a little from its end: the engine
// lands on the last frame, paused, and says it stands at the end. Its report
// can come at any point while the landing is being confirmed, and before the
// answer to the question about the end, which was asked earlier.
TEST_F(PlaybackStateTest, AnEndReportedWhileTheSeekLandsIsTheEnd) {
    struct Row {
        const char* when;
        int after; // reports the end after this many of: seek event, restart, time-pos reply
    };
    for (const Row row : {Row{"before the restart", 1}, Row{"before the replies", 2},
                          Row{"between the replies", 3}}) {
        SCOPED_TRACE(row.when);
        Open();
        ASSERT_TRUE(state.play());
        state.onPosition(true, 9.98);
        state.onEndReached(true);
        ASSERT_EQ(state.position(), kLengthMs);

        ASSERT_TRUE(state.seek(9990));
        engine.answer(engine.last("seek").id);
        state.onEndReached(false); // the seek leaves the end
        const std::vector<std::function<void()>> steps = {
            [&] { state.onSeekStarted(); }, [&] { state.onPlaybackRestart(); },
            [&] { engine.answer(engine.last("time-pos").id, 0, 9.99); },
            [&] { engine.answer(engine.last("eof-reached").id, 0, false); }};
        for (int i = 0; i < static_cast<int>(steps.size()); ++i) {
            if (i == row.after) {
                state.onEndReached(true);
            }
            steps[static_cast<std::size_t>(i)]();
        }
        EXPECT_FALSE(state.seeking());
        EXPECT_EQ(state.position(), 9990);
        // Played on from there, the file ends at once: it does not stand
        // still as playing for ever.
        ASSERT_TRUE(state.play());
        EXPECT_EQ(state.mode(), media::Stopped);
        EXPECT_EQ(state.position(), kLengthMs);
        state.forgetSeek();
        state.closed();
    }
}

// The same seek, where the engine looked at its end flag only once it was
// back at the end: it never reports the flag's short change, and says "not
// at the end" only in its answer. Played on from there, the device asks
// until the engine says it is at the end, and stops there.
TEST_F(PlaybackStateTest, AnEndTheEngineNeverReportsAgainIsAskedFor) {
    Open();
    ASSERT_TRUE(state.play());
    state.onPosition(true, 9.98);
    state.onEndReached(true);
    ASSERT_TRUE(state.seek(9990));
    Land();
    Confirm(9.99, false);
    ASSERT_EQ(state.position(), 9990);
    const std::size_t asked = engine.all("eof-reached").size();

    ASSERT_TRUE(state.play());
    EXPECT_EQ(state.position(), 9990);
    ASSERT_EQ(engine.all("eof-reached").size(), asked + 1);
    engine.answer(engine.last("eof-reached").id, 0, false);
    EXPECT_EQ(state.mode(), media::Playing);
    state.position();
    EXPECT_EQ(engine.all("eof-reached").size(), asked + 1) << "asked again at once";

    engine.now += PlaybackState::kEndPollMs;
    state.position();
    ASSERT_EQ(engine.all("eof-reached").size(), asked + 2);
    engine.answer(engine.last("eof-reached").id, 0, true);
    EXPECT_EQ(state.mode(), media::Stopped);
    EXPECT_EQ(state.position(), kLengthMs);

    // Where the engine's own report has come, nothing is asked.
    Open();
    ASSERT_TRUE(state.play());
    state.onEndReached(false);
    engine.now += PlaybackState::kEndPollMs;
    const std::size_t before = engine.requests.size();
    state.position();
    EXPECT_EQ(engine.requests.size(), before);
}

// A seek a few milliseconds before the end, where only a little sound is
// left, played on: the engine can pause at its end with its end flag down for
// good. Once its position has stood still while playing, the device asks
// whether it is paused, and a pause it made by itself is the end. A position
// that moves, or an engine that is not paused, is no end.
TEST_F(PlaybackStateTest, AnEnginePausedAtItsEndWithTheFlagDownIsAtTheEnd) {
    Open();
    ASSERT_TRUE(state.seek(9985));
    Land();
    Confirm(9.98, false);
    ASSERT_TRUE(state.play());
    engine.answer(engine.last("eof-reached").id, 0, false);

    // Playing on normally: the position moves, and nothing is asked.
    for (int i = 1; i <= 10; ++i) {
        engine.now += PlaybackState::kStillMs;
        state.onPosition(true, 9.98 + i * 0.04);
        state.position();
    }
    EXPECT_TRUE(engine.all("paused").empty());

    // Standing still, not for long enough yet.
    engine.now += PlaybackState::kStillMs - 1;
    state.position();
    EXPECT_TRUE(engine.all("paused").empty());
    engine.now += 1;
    state.position();
    ASSERT_EQ(engine.all("paused").size(), 1U);
    // Not paused (a read that is slow): still playing, asked again later.
    engine.answer(engine.last("paused").id, 0, false);
    EXPECT_EQ(state.mode(), media::Playing);
    state.position();
    EXPECT_EQ(engine.all("paused").size(), 1U) << "asked again at once";
    engine.now += PlaybackState::kEndPollMs;
    state.position();
    ASSERT_EQ(engine.all("paused").size(), 2U);
    engine.answer(engine.last("paused").id, 0, true);
    EXPECT_EQ(state.mode(), media::Stopped);
    EXPECT_EQ(state.position(), kLengthMs);

    // The answer to a question asked before a stop is about that play, not
    // the next.
    Open();
    ASSERT_TRUE(state.play());
    engine.answer(engine.last("eof-reached").id, 0, false);
    engine.now += PlaybackState::kStillMs;
    state.position();
    ASSERT_EQ(engine.all("paused").size(), 3U);
    ASSERT_TRUE(state.stop());
    ASSERT_TRUE(state.play());
    engine.answer(engine.last("paused").id, 0, true);
    EXPECT_EQ(state.mode(), media::Playing) << "taken for an end";
}

// A seek that lands just short of the end: the engine finishes the little it
// had left while still paused, after it answered "not at the end", and never
// reports the end it then stands at. Each time it is told to play on, the
// device asks (after the request to play) whether it stands at its end: a
// yes stops it there, a no leaves it playing. Played while the seek was on
// its way, the question asked with the request to play is about where the
// engine stood before the seek; the one asked when it is told to play again
// after the landing counts.
TEST_F(PlaybackStateTest, AnEndReachedWhilePausedIsAskedForWhenPlayed) {
    for (const bool duringSeek : {false, true}) {
        for (const bool atEnd : {true, false}) {
            SCOPED_TRACE(std::string(duringSeek ? "played during the seek" : "played after it") +
                         (atEnd ? ", at the end" : ", not at the end"));
            Open();
            ASSERT_TRUE(state.seek(9990));
            if (duringSeek) {
                ASSERT_TRUE(state.play());
                engine.answer(engine.last("eof-reached").id, 0, true);
                EXPECT_EQ(state.mode(), media::Playing) << "the seek has not landed yet";
            }
            Land();
            Confirm(9.99, false);
            if (!duringSeek) {
                EXPECT_EQ(state.mode(), media::Stopped);
                ASSERT_TRUE(state.play());
            }
            EXPECT_EQ(state.mode(), media::Playing);
            const FakeEngine::Request& asked = engine.last("eof-reached");
            ASSERT_FALSE(engine.last("pause").flag);
            ASSERT_GT(asked.id, engine.last("pause").id) << "asked before the request to play";
            engine.answer(asked.id, 0, atEnd);
            EXPECT_EQ(state.mode(), atEnd ? media::Stopped : media::Playing);
            EXPECT_EQ(state.position(), atEnd ? kLengthMs : 9990);
            state.forgetSeek();
            state.closed();
        }
    }
}

TEST_F(PlaybackStateTest, PlayWhileTheSeekIsOnItsWay) {
    for (const bool end : {false, true}) {
        SCOPED_TRACE(end ? "landed at the end" : "landed inside");
        Open();
        state.onPosition(true, 1.0);
        ASSERT_TRUE(state.seek(end ? kLengthMs : 4000));
        ASSERT_TRUE(state.play());
        EXPECT_EQ(state.mode(), media::Playing);
        EXPECT_FALSE(engine.last("pause").flag);
        const std::size_t unpauses = engine.all("pause").size();
        state.onPosition(true, 1.04); // the engine has not got there yet
        EXPECT_EQ(state.position(), end ? kLengthMs : 4000);
        // An end the engine passes on the way stops nothing yet.
        state.onEndReached(true);
        EXPECT_EQ(state.mode(), media::Playing);

        Land();
        Confirm(end ? 10.0 : 4.0, end);
        EXPECT_FALSE(state.seeking());
        if (end) {
            EXPECT_EQ(state.mode(), media::Stopped);
            EXPECT_EQ(state.position(), kLengthMs);
            EXPECT_EQ(engine.all("pause").size(), unpauses);
        } else {
            // The engine pauses at every end it passes: it is told to play
            // once more.
            EXPECT_EQ(state.mode(), media::Playing);
            ASSERT_EQ(engine.all("pause").size(), unpauses + 1);
            EXPECT_FALSE(engine.last("pause").flag);
            // Starting a little early does not take the position back.
            state.onPosition(true, 3.98);
            EXPECT_EQ(state.position(), 4000);
            state.onPosition(true, 4.2);
            EXPECT_EQ(state.position(), 4200);
        }
        state.forgetSeek();
        state.closed();
    }
}

TEST_F(PlaybackStateTest, PauseHoldsWhereTheEnginePaused) {
    Open();
    ASSERT_TRUE(state.play());
    state.onPosition(true, 2.0);
    EXPECT_EQ(state.position(), 2000);
    engine.pausedAt = 2.04;
    ASSERT_TRUE(state.pause());
    EXPECT_EQ(state.mode(), media::Paused);
    EXPECT_EQ(state.position(), 2040);
    ASSERT_TRUE(state.resume());
    EXPECT_EQ(state.mode(), media::Playing);
    state.onPosition(true, 2.04); // not moved yet
    EXPECT_EQ(state.position(), 2040);
    state.onPosition(true, 2.08);
    EXPECT_EQ(state.position(), 2080);
    engine.pausedAt = 2.1;
    ASSERT_TRUE(state.stop());
    EXPECT_EQ(state.mode(), media::Stopped);
    EXPECT_EQ(state.position(), 2100);
    EXPECT_FALSE(state.resume());
    ASSERT_TRUE(state.play());

    // A pause the engine does not answer leaves the device playing; one
    // during which the end came leaves it stopped at the end.
    engine.pauses = false;
    EXPECT_FALSE(state.pause());
    EXPECT_EQ(state.mode(), media::Playing);
    engine.pauses = true;
    engine.duringPause = [&] { state.onEndReached(true); };
    ASSERT_TRUE(state.pause());
    EXPECT_EQ(state.mode(), media::Stopped);
    EXPECT_EQ(state.position(), kLengthMs);
}

} // namespace

TEST_F(PlaybackStateTest, AnEstimatedLengthStaysAheadUntilTheEnd) {
    const int lead = PlaybackState::kLeadMs;
    // A guess far too short (a header's bit rate): the medium plays on past
    // it, and the length keeps ahead of the position until the real end.
    state.loading();
    state.opened(20, /*estimated=*/true);
    EXPECT_EQ(state.length(), lead);
    ASSERT_TRUE(state.play());
    for (const double t : {0.5, 2.0, 4.7}) {
        state.onPosition(true, t);
        const std::int32_t p = state.position();
        EXPECT_EQ(p, static_cast<std::int32_t>(t * 1000));
        EXPECT_EQ(state.length(), p + lead);
    }
    // The end: the length is where the medium ended, and the position too.
    state.onPosition(true, 5.36);
    state.onEndReached(true);
    EXPECT_EQ(state.position(), 5360);
    EXPECT_EQ(state.length(), 5360);
    EXPECT_EQ(state.mode(), media::Stopped);
    state.closed();

    // A measure that comes while playing takes the guess's place; one the
    // engine has already played past does not.
    state.loading();
    state.opened(0, /*estimated=*/true);
    ASSERT_TRUE(state.play());
    state.onPosition(true, 3.0);
    state.lengthMeasured(2500);
    EXPECT_EQ(state.length(), 3000 + lead);
    state.lengthMeasured(20000);
    EXPECT_EQ(state.length(), 20000);
    state.onPosition(true, 19.5);
    EXPECT_EQ(state.length(), 20000) << "a measured length is not pushed on";
    EXPECT_EQ(state.position(), 19500);
    state.closed();

    // A length the container gives is not pushed on by the position; a
    // measure of the streams replaces it.
    Open(10000);
    ASSERT_TRUE(state.play());
    state.onPosition(true, 9.9);
    EXPECT_EQ(state.length(), 10000);
    state.lengthMeasured(12000);
    EXPECT_EQ(state.length(), 12000);
}

// A header that gives far more than the file holds (2241.9 s for 4 s), and a
// seek past the real end before the measure came: the engine stands at its
// end, and once the real length is known the position reads it, at the end,
// not the target beyond it; Play then stays at the end.
TEST_F(PlaybackStateTest, ASeekPastTheRealEndLandsAtTheEndOnceTheLengthIsKnown) {
    Open(2241900);
    ASSERT_TRUE(state.seek(1681425));
    Land();
    Confirm(4.04, /*end=*/true);
    EXPECT_EQ(state.position(), 1681425) << "short of the header's length, the target";
    state.lengthMeasured(4048);
    EXPECT_EQ(state.length(), 4048);
    EXPECT_EQ(state.position(), 4048);
    ASSERT_TRUE(state.play());
    EXPECT_EQ(state.mode(), media::Stopped);
    EXPECT_EQ(state.position(), 4048);

    // A target the real length still holds is kept.
    Open(2241900);
    ASSERT_TRUE(state.seek(3000));
    Land();
    Confirm(3.0, /*end=*/false);
    state.lengthMeasured(4048);
    EXPECT_EQ(state.position(), 3000);
}

// Two files joined end to end whose seek points are known (the second part
// starts at 3000, its own timestamps at 0): a seek goes to the bytes of the
// last point at or before the target, and the position goes on from where
// the engine landed in the whole file.
TEST_F(PlaybackStateTest, SeeksInFilesJoinedGoToSeekPoints) {
    Open(7000);
    state.seekPoints({{0, 0, 0.0},
                      {600, 600, 0.1},
                      {2400, 2400, 0.3},
                      {3000, 0, 0.4},
                      {3600, 600, 0.5},
                      {6000, 3000, 0.9}});
    const auto share = [&] { return engine.last("seek-share").ms; };
    // Into the second part; the engine lands on the point after (its byte
    // fell inside a packet).
    ASSERT_TRUE(state.seek(3100));
    EXPECT_EQ(share(), 400);
    Land();
    Confirm(0.6, false);
    EXPECT_EQ(state.position(), 3100);
    ASSERT_TRUE(state.play());
    state.onPosition(true, 0.7);
    EXPECT_EQ(state.position(), 3700);
    // Back into the first part, at a time the second has too.
    ASSERT_TRUE(state.seek(700));
    EXPECT_EQ(share(), 100);
    Land();
    Confirm(0.6, false);
    ASSERT_TRUE(state.play());
    state.onPosition(true, 0.8);
    EXPECT_EQ(state.position(), 800);
    // No point within a second before the target: nothing is sought.
    const std::size_t sent = engine.all("seek-share").size();
    ASSERT_TRUE(state.seek(1700));
    EXPECT_EQ(engine.all("seek-share").size(), sent);
    EXPECT_FALSE(state.seeking());
    EXPECT_EQ(state.mode(), media::Playing);
    EXPECT_EQ(state.position(), 800);
    // The end goes past the last byte.
    ASSERT_TRUE(state.seek(7000));
    EXPECT_EQ(share(), 1000);
    EXPECT_TRUE(engine.all("seek").empty()) << "never by time";
}

TEST_F(PlaybackStateTest, APositionGoesOnWhereTheFilesTimestampsStartAgain) {
    // Two files joined end to end: the engine's position goes back to 0 in
    // the middle.
    Open(3000);
    state.lengthMeasured(6000);
    ASSERT_TRUE(state.play());
    state.onPosition(true, 2.9);
    EXPECT_EQ(state.position(), 2900);
    state.onPosition(true, 0.04);
    EXPECT_EQ(state.position(), 2900);
    state.onPosition(true, 1.54);
    EXPECT_EQ(state.position(), 4400);
    // A pause reads the engine's position, continued too.
    engine.pausedAt = 2.0;
    ASSERT_TRUE(state.pause());
    EXPECT_EQ(state.position(), 4860);
    // A seek goes by the engine's own timestamps again.
    ASSERT_TRUE(state.seek(1000));
    Land();
    Confirm(1.0, false);
    EXPECT_EQ(state.position(), 1000);
    ASSERT_TRUE(state.play());
    state.onPosition(true, 1.2);
    EXPECT_EQ(state.position(), 1200);
    // A short step back (sound still in the output) is no restart.
    state.onPosition(true, 0.9);
    EXPECT_LE(state.position(), 1200);
    state.onPosition(true, 1.5);
    EXPECT_EQ(state.position(), 1500);
}
