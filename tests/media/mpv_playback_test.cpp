// The libmpv device on the generated clips, driven through the media
// component as the program drives it.

#include "MediaClips.h"

#include "media/MediaPlayer.h"
#include "media/picture/VideoSurface.h"

#include <QScreen>

#include <chrono>
#include <cmath>
#include <thread>

using media::EMCIDeviceError;
using namespace media_test;

namespace {

class PlaybackTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        window_->resize(320, 240);
        window_->show();
        player_->Display = window_.get();
    }

    void Open(const QString& name) {
        player_->FileName = Clip(name);
        player_->Open();
        player_->DisplayRect = window_->rect();
    }

    // Plays until the device stops by itself, checking on the way that the
    // position never passes the length. False when it did not stop in time.
    bool PlayToEnd(int timeoutMs) {
        return WaitFor(
            [&] {
                // Read together, as a tick reads them: a length measured from
                // the streams may come while the file plays.
                const std::int32_t position = player_->Position;
                EXPECT_LE(position, player_->Length());
                return player_->Mode() != media::Playing;
            },
            timeoutMs);
    }

    double EngineMs() { return Probe(device_).engineProperty("time-pos").toDouble() * 1000.0; }
};

struct Kind {
    const char* file;
    bool video;
};

class EachKindTest : public PlaybackTest, public ::testing::WithParamInterface<Kind> {};

// Every kind of file the program lists opens with its real length, plays to
// its end, stands exactly at its length there, and plays again from the start.
TEST_P(EachKindTest, OpensPlaysToItsEndAndRewinds) {
    const QString file = QString::fromLatin1(GetParam().file);
    Open(file);
    EXPECT_EQ(player_->Device().hasVideo(), GetParam().video);
    EXPECT_EQ(player_->Mode(), media::Stopped);
    EXPECT_EQ(player_->Position(), 0);

    // The length runs to where the last of the sound and the picture ends:
    // a bar that stopped short would sit at its end while the clip still
    // plays.
    const double probed = ProbeDurationMs(Clip(file));
    ASSERT_GT(probed, 0);
    std::int32_t length = player_->Length;
    EXPECT_LE(std::abs(length - probed), kFrameMs) << "ffprobe says " << probed;

    // Only the last 300 ms are played, to keep the table quick.
    player_->Position = length - 300;
    player_->Play();
    ASSERT_TRUE(PlayToEnd(3000));
    EXPECT_EQ(player_->Mode(), media::Stopped);
    EXPECT_TRUE(player_->Device().isOpen());
    length = player_->Length;
    EXPECT_EQ(player_->Position(), length);
    testing_support::Pump(100);
    EXPECT_EQ(player_->Position(), length);

    // Play at the end starts from the beginning.
    player_->Play();
    EXPECT_EQ(player_->Mode(), media::Playing);
    ASSERT_TRUE(WaitFor([&] { return player_->Position() > 0; }, 2000));
    EXPECT_LT(player_->Position(), 1000);
}

INSTANTIATE_TEST_SUITE_P(Clips, EachKindTest,
                         ::testing::Values(Kind{"clip.mpg", true}, Kind{"clip.mpeg", true},
                                           Kind{"vcd.dat", true}, Kind{"clip.avi", true},
                                           Kind{"clip.asf", true}, Kind{"sound-only.mpg", false},
                                           Kind{"video-only.mpeg", true},
                                           Kind{"real/picture-ends-first.mpg", true}),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             for (char& c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

TEST_F(PlaybackTest, PositionMovesOnlyWhilePlaying) {
    Open(QStringLiteral("long/long.avi"));
    player_->Play();
    ASSERT_TRUE(WaitFor([&] { return player_->Position() >= 300; }, 3000));

    // Pause holds the position.
    player_->Pause();
    EXPECT_EQ(player_->Mode(), media::Paused);
    const std::int32_t paused = player_->Position;
    testing_support::Pump(300);
    EXPECT_EQ(player_->Position(), paused);

    // Pause again goes on from there.
    player_->Pause();
    EXPECT_EQ(player_->Mode(), media::Playing);
    ASSERT_TRUE(WaitFor([&] { return player_->Position() > paused + 100; }, 3000));
    EXPECT_LT(player_->Position(), paused + 1500);

    // Stop keeps the device open where it stopped.
    player_->Stop();
    EXPECT_EQ(player_->Mode(), media::Stopped);
    EXPECT_TRUE(player_->Device().isOpen());
    const std::int32_t stopped = player_->Position;
    EXPECT_GT(stopped, paused);
    testing_support::Pump(300);
    EXPECT_EQ(player_->Position(), stopped);
    EXPECT_LE(std::abs(EngineMs() - stopped), 1.0);

    // Pause does nothing to a stopped device; Resume falls back to Play,
    // which goes on from the position reached.
    player_->Pause();
    EXPECT_EQ(player_->Mode(), media::Stopped);
    player_->Resume();
    EXPECT_EQ(player_->Mode(), media::Playing);
    ASSERT_TRUE(WaitFor([&] { return player_->Position() > stopped; }, 3000));
    EXPECT_LT(player_->Position(), stopped + 1500);
}

struct SeekCase {
    const char* file;
    std::int32_t target;
};

class SeekTest : public PlaybackTest, public ::testing::WithParamInterface<SeekCase> {};

// A seek lands on the frame at the target, reads exactly the target from the
// moment it returns until playback moves on, and leaves the device stopped
// there.
TEST_P(SeekTest, LandsOnTheTargetAndStaysThere) {
    Open(QString::fromLatin1(GetParam().file));
    player_->Play();
    testing_support::Pump(200);

    const std::int32_t target = GetParam().target;
    player_->Position = target;
    EXPECT_EQ(player_->Error(), 0);
    EXPECT_EQ(player_->Position(), target);
    EXPECT_EQ(player_->Mode(), media::Stopped);
    // The engine gets there after the seek returned, and the position reads
    // the target all the while.
    ASSERT_TRUE(WaitFor(
        [&] {
            EXPECT_EQ(player_->Position(), target);
            return !Probe(device_).seeking();
        },
        3000));
    EXPECT_TRUE(OnTheFrameAt(EngineMs(), target));
    testing_support::Pump(300);
    EXPECT_EQ(player_->Position(), target);

    player_->Play();
    ASSERT_TRUE(WaitFor([&] { return player_->Position() > target + 100; }, 3000));
    EXPECT_LT(player_->Position(), target + 1500);
}

// MPEG program streams seek by searching timestamps, AVI by its index; both
// must land on the frame, backwards and forwards.
INSTANTIATE_TEST_SUITE_P(Targets, SeekTest,
                         ::testing::Values(SeekCase{"long/long.avi", 60000},
                                           SeekCase{"long/long.avi", 1000},
                                           SeekCase{"long/long.avi", 117320},
                                           SeekCase{"clip.mpg", 1000}, SeekCase{"vcd.dat", 1500},
                                           SeekCase{"video-only.mpeg", 520}));

// A drag sends seeks faster than the engine carries them out. Each reads its
// target at once; the engine ends exactly on the last one, and a Play that
// comes before it got there plays from there.
TEST_F(PlaybackTest, ARunOfSeeksEndsExactlyOnTheLast) {
    for (const bool playInTheMiddle : {false, true}) {
        SCOPED_TRACE(playInTheMiddle ? "played before landing" : "stopped");
        Open(QStringLiteral("long/long.avi"));
        std::int32_t target = 0;
        for (int i = 0; i < 40; ++i) {
            target = 2000 + i * 2731;
            player_->Position = target;
            EXPECT_EQ(player_->Position(), target);
            testing_support::Pump(15);
        }
        if (playInTheMiddle) {
            player_->Play();
            EXPECT_EQ(player_->Mode(), media::Playing);
        }
        ASSERT_TRUE(WaitFor(
            [&] {
                EXPECT_GE(player_->Position(), target);
                return !Probe(device_).seeking();
            },
            3000));
        if (!playInTheMiddle) {
            EXPECT_EQ(player_->Mode(), media::Stopped);
            EXPECT_EQ(player_->Position(), target);
            EXPECT_TRUE(OnTheFrameAt(EngineMs(), target));
            player_->Play();
        }
        ASSERT_TRUE(WaitFor([&] { return player_->Position() > target + 100; }, 3000));
        EXPECT_LT(player_->Position(), target + 1500);
        EXPECT_EQ(player_->Mode(), media::Playing);
    }
}

// What comes after a seek that is still on its way takes over from it: a
// stop holds the target, a close and a new open leave nothing of it behind.
TEST_F(PlaybackTest, StopAndCloseDuringASeek) {
    Open(QStringLiteral("long/long.avi"));
    player_->Play();
    testing_support::Pump(200);
    player_->Position = 90000;
    player_->Stop();
    EXPECT_EQ(player_->Mode(), media::Stopped);
    EXPECT_EQ(player_->Position(), 90000);
    ASSERT_TRUE(WaitFor([&] { return !Probe(device_).seeking(); }, 3000));
    EXPECT_EQ(player_->Position(), 90000);

    player_->Position = 30000;
    player_->Close();
    Open(QStringLiteral("long/long.avi"));
    EXPECT_FALSE(Probe(device_).seeking());
    testing_support::Pump(400);
    EXPECT_EQ(player_->Position(), 0);
    EXPECT_LE(EngineMs(), kFrameMs);
    EXPECT_EQ(player_->Mode(), media::Stopped);
}

TEST_F(PlaybackTest, SeekToTheEndStandsAtTheLengthAndPlayRewinds) {
    Open(QStringLiteral("clip.avi"));
    const std::int32_t length = player_->Length;
    player_->Position = length;
    EXPECT_EQ(player_->Position(), length);
    player_->Play();
    EXPECT_EQ(player_->Mode(), media::Playing);
    ASSERT_TRUE(WaitFor([&] { return player_->Position() > 0; }, 2000));
    EXPECT_LT(player_->Position(), 1000);
}

struct NearTheEnd {
    const char* file;
    std::int32_t before; // the target, this far before the length
};

class NearTheEndTest : public PlaybackTest, public ::testing::WithParamInterface<NearTheEnd> {};

// After the file has ended, a seek a little back from its end: where the
// engine finds no picture left to show and stands at the end, the position
// still reads the target, and Play plays on from there and ends at once,
// instead of starting the file again.
TEST_P(NearTheEndTest, PlaysOnFromTheTargetAndEnds) {
    Open(QString::fromLatin1(GetParam().file));
    std::int32_t length = player_->Length;
    player_->Position = length - 300;
    player_->Play();
    ASSERT_TRUE(PlayToEnd(3000));
    length = player_->Length;
    ASSERT_EQ(player_->Position(), length);

    const std::int32_t target = length - GetParam().before;
    player_->Position = target;
    ASSERT_TRUE(WaitFor([&] { return !Probe(device_).seeking(); }, 3000));
    EXPECT_EQ(player_->Position(), target);
    EXPECT_EQ(player_->Mode(), media::Stopped);
    player_->Play();
    std::int32_t lowest = target;
    ASSERT_TRUE(WaitFor(
        [&] {
            lowest = std::min<std::int32_t>(lowest, player_->Position);
            return player_->Mode() != media::Playing;
        },
        2000));
    EXPECT_EQ(lowest, target) << "played from the start again";
    EXPECT_EQ(player_->Mode(), media::Stopped);
    EXPECT_EQ(player_->Position(), length);
}

INSTANTIATE_TEST_SUITE_P(Targets, NearTheEndTest,
                         ::testing::Values(NearTheEnd{"clip.mpg", 1}, NearTheEnd{"clip.mpg", 55},
                                           NearTheEnd{"clip.mpeg", 15}, NearTheEnd{"clip.asf", 15},
                                           NearTheEnd{"clip.avi", 15}),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             for (char& c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name + "_" + std::to_string(info.param.before);
                         });

// Two MPEG files joined end to end (3010 ms without red, then 4016 ms
// without blue): the engine's timestamps start again where the second
// begins, and the bar runs over both. A seek into either part, from either
// part, plays on from within a second of its target, and the position says
// where: not from the end, not from the start, not from the same time in
// the other part.
TEST_F(PlaybackTest, SeeksInTwoFilesJoinedLandNearTheirTargets) {
    constexpr std::int32_t kSecondPartMs = 3010;
    Open(QStringLiteral("real/joined.mpg"));
    player_->Play();
    ASSERT_TRUE(WaitFor([&] { return player_->Length() > 6500; }, 3000))
        << "the length read from the streams: " << player_->Length();
    const std::int32_t length = player_->Length;
    // Which part the picture shown is from: the first has no red.
    const auto inSecondPart = [&] {
        const QImage frame = Probe(device_).surface()->grab().toImage();
        double red = 0;
        int samples = 0;
        for (int y = 0; y < frame.height(); y += 8) {
            for (int x = 0; x < frame.width(); x += 8) {
                red += qRed(frame.pixel(x, y));
                ++samples;
            }
        }
        return samples > 0 && red / samples > 40;
    };
    for (const std::int32_t target : {5000, 1081, 2500, 3500, 6200, 1081, 4000}) {
        SCOPED_TRACE(target);
        player_->Position = target;
        EXPECT_EQ(player_->Position(), target);
        ASSERT_TRUE(WaitFor([&] { return !Probe(device_).seeking(); }, 3000));
        EXPECT_EQ(player_->Position(), target);
        player_->Play();
        testing_support::Pump(500);
        ASSERT_EQ(player_->Mode(), media::Playing);
        const std::int32_t shown = player_->Position;
        const double truth = EngineMs() + (inSecondPart() ? kSecondPartMs : 0);
        EXPECT_NEAR(truth, target + 500, 1000) << "the engine plays elsewhere";
        EXPECT_NEAR(shown, truth, 1000) << "the position says something else";
        EXPECT_GE(shown, target);
    }
    // The end stands at the length, where Play starts again.
    player_->Position = length;
    ASSERT_TRUE(WaitFor([&] { return !Probe(device_).seeking(); }, 3000));
    EXPECT_EQ(player_->Position(), length);
    player_->Play();
    ASSERT_TRUE(WaitFor([&] { return player_->Position() > 0; }, 2000));
    EXPECT_LT(player_->Position(), 1000);
    EXPECT_FALSE(inSecondPart());
}

// Two pictures a second apart and nothing else, red then green: the second,
// due at 1 s, reaches the window before the file ends and stays there (it
// was seen missed in one run of four; the case below catches the cause every
// time, and bench/last_picture_bench repeats this real play). What the
// window shows is read from its screen: a grab of the surface would draw the
// engine's current picture afresh, whether or not it ever reached the window.
TEST_F(PlaybackTest, TheLastPictureOfATinyClipIsShown) {
    const auto green = [&] {
        const QImage shown = window_->screen()->grabWindow(window_->winId()).toImage();
        if (shown.isNull()) {
            return false;
        }
        const QRgb c = shown.pixel(shown.width() / 2, shown.height() / 2);
        return qGreen(c) > 100 && qRed(c) < 60;
    };
    Open(QStringLiteral("real/two-frames.avi"));
    player_->Play();
    bool shown = false;
    ASSERT_TRUE(WaitFor(
        [&] {
            shown = shown || green();
            return player_->Mode() != media::Playing;
        },
        5000));
    EXPECT_EQ(player_->Position(), player_->Length());
    testing_support::Pump(300);
    EXPECT_TRUE(shown) << "the second picture never reached the window";
    EXPECT_TRUE(green()) << "the second picture did not stay";
}

// The engine's video output waits only a moment for a frame it hands over
// to be rendered, then makes it its current frame unseen and asks for
// nothing more. A window's thread held past that moment (a loaded machine,
// a slow handler) must still show the frame once it runs again: here the
// second picture of the tiny clip comes while the thread sleeps, and it is
// looked for before the clip ends (a pause or the end may make the engine
// hand its current frame over again, which would hide the fault).
TEST_F(PlaybackTest, APictureHandedOverWhileTheThreadIsHeldIsShown) {
    Open(QStringLiteral("real/two-frames.avi"));
    media::VideoSurface* surface = Probe(device_).surface();
    ASSERT_TRUE(WaitFor([&] { return surface->framesPainted() >= 1; }, 3000));
    const qint64 painted = surface->framesPainted();
    player_->Play();
    // The first picture lasts a second: the sleep spans the second one's
    // time and the engine's wait for it, and ends before the clip does.
    std::this_thread::sleep_for(std::chrono::milliseconds(1400));
    EXPECT_TRUE(WaitFor([&] { return surface->framesPainted() > painted; }, 400))
        << "the second picture was never painted";
}

// The same for a file's first picture, which the engine decodes while the
// file waits paused, and hands over when it likes: during the open's wait,
// where it is taken at once, or after it, here while the thread sleeps. Some
// of the rounds see the second case.
TEST_F(PlaybackTest, AFirstPictureHandedOverWhileTheThreadIsHeldIsShown) {
    constexpr int kRuns = 8;
    int missed = 0;
    for (int run = 0; run < kRuns; ++run) {
        Open(QStringLiteral("real/two-frames.avi"));
        media::VideoSurface* surface = Probe(device_).surface();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (!WaitFor([&] { return surface->framesPainted() >= 1; }, 1000)) {
            ++missed;
        }
        player_->Close();
    }
    EXPECT_EQ(missed, 0) << "of " << kRuns << " runs";
}

// The first file a device opens has no surface to show it in until the
// open is over, and the engine may hand its first frame over before that
// (in some of these rounds it does): a surface made afterwards draws the
// frame taken.
TEST_F(MediaTest, ASurfaceMadeAfterTheFirstFrameWasTakenDrawsIt) {
    constexpr int kRuns = 6;
    int missed = 0;
    for (int run = 0; run < kRuns; ++run) {
        auto device = SilentDevice();
        media::MpvDevice* raw = device.get();
        media::TMediaPlayer player(std::move(device));
        QWidget window;
        window.resize(320, 240);
        window.show();
        player.FileName = Clip(QStringLiteral("real/two-frames.avi"));
        player.Open();
        // Paused at its first frame, which no later frame follows.
        testing_support::Pump(1000);
        player.Display = &window;
        player.DisplayRect = window.rect();
        if (!WaitFor([&] { return Probe(raw).surface()->framesPainted() >= 1; }, 1000)) {
            ++missed;
        }
        player.Close();
    }
    EXPECT_EQ(missed, 0) << "of " << kRuns << " runs";
}

TEST_F(PlaybackTest, AFailedOpenLeavesNoDeviceOpen) {
    Open(QStringLiteral("clip.mpg"));
    player_->Play();
    player_->FileName = Clip(QStringLiteral("broken.avi"));
    try {
        player_->Open();
        FAIL() << "a file of random bytes opened";
    } catch (const EMCIDeviceError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Not a media file"));
    }
    EXPECT_FALSE(player_->IsOpen());
    EXPECT_FALSE(player_->Device().isOpen());
    EXPECT_EQ(player_->Mode(), media::NotReady);
    EXPECT_THROW(player_->Stop(), EMCIDeviceError);
    EXPECT_TRUE(Probe(device_).surface()->isHidden());

    // And the next good file opens as if nothing had happened.
    Open(QStringLiteral("clip.asf"));
    EXPECT_EQ(player_->Mode(), media::Stopped);
    EXPECT_EQ(player_->Position(), 0);
}

} // namespace
