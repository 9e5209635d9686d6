// The position bar and the settle counter: sequences of scroll
// notifications and main-timer ticks on the scripted device.
#include "forms/Dispatch.h"
#include "support/ProgramFixture.h"

#include <cstdint>
#include <gtest/gtest.h>

using forms::TScrollCode;
using testing_support::ProgramFixture;

namespace {

// Steps: "L+"/"L-" line, "P+"/"P-" page, "T<v>" thumb track, "S<v>" thumb
// position, "top", "bottom", "E" end of scroll, "t" a tick, "m<v>" the
// media plays on to v, "pause" a click on Pause, "stop" a click on Stop.
void Steps(ProgramFixture& f, const QString& steps) {
    for (const QString& step : steps.split(' ', Qt::SkipEmptyParts)) {
        auto* bar = mainform->trackbar1;
        const int value = step.mid(1).toInt();
        if (step == "L+") {
            bar->Scroll(forms::scLineDown);
        } else if (step == "L-") {
            bar->Scroll(forms::scLineUp);
        } else if (step == "P+") {
            bar->Scroll(forms::scPageDown);
        } else if (step == "P-") {
            bar->Scroll(forms::scPageUp);
        } else if (step == "top") {
            bar->Scroll(forms::scTop);
        } else if (step == "bottom") {
            bar->Scroll(forms::scBottom);
        } else if (step == "E") {
            bar->Scroll(forms::scEndScroll);
        } else if (step.startsWith('T')) {
            bar->Scroll(forms::scTrack, value);
        } else if (step.startsWith('S')) {
            bar->Scroll(forms::scPosition, value);
        } else if (step == "t") {
            mainform->Timer1->Tick();
        } else if (step.startsWith('m')) {
            f.device->Advance(value);
        } else if (step == "pause") {
            forms::Dispatch([] { mainform->pausebtnClick(mainform->pausebtn); });
        } else if (step == "stop") {
            forms::Dispatch([] { mainform->stopbtn1Click(mainform->stopbtn1); });
        } else {
            FAIL() << "unknown step " << step.toStdString();
        }
    }
}

// Opens a.avi with the given length and lets the first start's three ticks
// pass, so that a case starts from a settled bar at position `at`.
void StartPlaying(ProgramFixture& f, int length, int at) {
    f.device->openLength = length;
    mainform->files1->ItemIndex = 0;
    mainform->playbtn1Click(nullptr);
    Steps(f, "t t t");
    f.device->Advance(at);
    Steps(f, "t");
    f.TakeCommands();
}

struct Case {
    const char* name;
    int length;
    int at; // media position when the case begins
    const char* steps;
    QStringList commands; // sent during the steps
    int bar;              // the bar's position afterwards
    int mode;             // the device's mode afterwards
};

} // namespace

TEST(Seeking, NotificationAndTickSequences) {
    const std::vector<Case> cases = {
        {"arrow click released before a tick",
         1000,
         100,
         "L+ E t t",
         {"seek 100", "seek 101"},
         101,
         media::Stopped},
        {"... and play resumes at the third tick",
         1000,
         100,
         "L+ E t t t",
         {"seek 100", "seek 101", "play"},
         101,
         media::Playing},
        {"arrow click held across a tick leaves the media",
         1000,
         100,
         "L+ t E",
         {"seek 100", "seek 100"},
         100,
         media::Stopped},
        {"trough click", 1000, 100, "P- E", {"seek 100", "seek 99"}, 99, media::Stopped},
        {"drag: the media trails the thumb by one notification",
         1000,
         100,
         "T500 T700 S700 E",
         {"seek 100", "seek 500", "seek 700", "seek 700"},
         700,
         media::Stopped},
        {"drag with a tick between notifications",
         1000,
         100,
         "T500 t T700 S700 E",
         {"seek 100", "seek 100", "seek 700", "seek 700"},
         700,
         media::Stopped},
        {"thumb held still for three ticks plays mid-drag",
         1000,
         100,
         "T500 T600 t t t",
         {"seek 100", "seek 500", "play"},
         500,
         media::Playing},
        {"seek to the end rewinds at the third tick",
         1000,
         100,
         "bottom E t t t",
         {"seek 100", "seek 1000", "seek 0", "play"},
         1000,
         media::Playing},
        {"top", 1000, 100, "top E", {"seek 100", "seek 0"}, 0, media::Stopped},
        {"a long run issues no further play", 1000, 100, "t t t t t t", {}, 100, media::Playing},
        {"stop right after a trough click stays stopped",
         1000,
         100,
         "P- E t stop t t t",
         {"seek 100", "seek 99", "stop"},
         99,
         media::Stopped},
        {"length 0: every notification seeks to 0",
         0,
         0,
         "L+ E T9 t t t",
         {"seek 0", "seek 0", "seek 0", "seek 0", "play"},
         0,
         media::Stopped},
    };
    for (const Case& c : cases) {
        ProgramFixture f;
        StartPlaying(f, c.length, c.at);
        Steps(f, c.steps);
        EXPECT_EQ(f.TakeCommands(), c.commands) << c.name;
        EXPECT_EQ(mainform->trackbar1->Position, c.bar) << c.name;
        EXPECT_EQ(f.device->modeValue, c.mode) << c.name;
        EXPECT_TRUE(f.TakeFailures().isEmpty()) << c.name;
    }
}

TEST(Seeking, SeekWhilePausedEndsThePauseAtTheThirdTick) {
    ProgramFixture f;
    StartPlaying(f, 1000, 100);
    Steps(f, "pause");
    ASSERT_EQ(f.device->modeValue, media::Paused);
    Steps(f, "T300 S300 E t t");
    EXPECT_NE(f.device->modeValue, media::Playing);
    Steps(f, "t");
    EXPECT_EQ(f.device->modeValue, media::Playing);
    EXPECT_EQ(f.device->positionValue, 300);
    // The buttons keep what Pause gave them.
    EXPECT_EQ(f.TransportState(), "0 1 1 1 1 1");
}

TEST(Seeking, PauseWithinThreeTicksOfASeekIsEndedByTheThirdTick) {
    ProgramFixture f;
    StartPlaying(f, 1000, 100);
    Steps(f, "L+ E t pause t");
    EXPECT_NE(f.device->modeValue, media::Playing);
    Steps(f, "t");
    EXPECT_EQ(f.device->modeValue, media::Playing);
}

TEST(Seeking, FirstStartGetsASecondPlayOnItsThirdTick) {
    ProgramFixture f;
    mainform->files1->ItemIndex = 0;
    mainform->playbtn1Click(nullptr);
    f.TakeCommands();
    Steps(f, "t t");
    EXPECT_TRUE(f.TakeCommands().isEmpty());
    Steps(f, "t");
    EXPECT_EQ(f.TakeCommands(), QStringList{"play"});
    Steps(f, "t t t");
    EXPECT_TRUE(f.TakeCommands().isEmpty());
    EXPECT_EQ(mainform->trackbar1->Tag, 6) << "the counter counts on past 3";
}

// The counter of a player left playing for years wraps as a 32-bit value
// does, and comes round to a Play at 2 like any other count.
TEST(Seeking, TheSettleCounterWrapsAtItsTop) {
    ProgramFixture f;
    StartPlaying(f, 1000, 0);
    mainform->trackbar1->Tag = INT32_MAX;
    f.TakeCommands();
    Steps(f, "t");
    EXPECT_EQ(mainform->trackbar1->Tag, INT32_MIN);
    mainform->trackbar1->Tag = 1;
    Steps(f, "t t");
    EXPECT_EQ(f.TakeCommands(), QStringList{"play"});
}

TEST(Seeking, ANewShorterFileClampsTheBarAtOnce) {
    ProgramFixture f;
    StartPlaying(f, 1000, 800);
    ASSERT_EQ(mainform->trackbar1->Position, 800);
    f.device->openLength = 300;
    mainform->playbtn1Click(nullptr);
    EXPECT_EQ(mainform->trackbar1->Max, 300);
    EXPECT_EQ(mainform->trackbar1->Position, 300);
    Steps(f, "t");
    EXPECT_EQ(mainform->trackbar1->Position, 0);
}

TEST(Seeking, WithNothingOpenNotificationsFailAndTheTickReportsOnce) {
    ProgramFixture f;
    StartPlaying(f, 1000, 100);
    f.device->failEveryOpen = true;
    // A failed open: nothing is open, the bar and the timer stay enabled.
    forms::Dispatch([] { mainform->playbtn1Click(nullptr); });
    ASSERT_EQ(f.TakeFailures().size(), 1);
    ASSERT_EQ(mainform->MediaPlayer1->DeviceID, 0);

    mainform->trackbar1->Tag = 0;
    Steps(f, "L+ E");
    EXPECT_EQ(f.TakeFailures(), QStringList({"Videoplayer: No MCI device open.",
                                             "Videoplayer: No MCI device open."}));
    EXPECT_EQ(mainform->trackbar1->Tag, 0) << "a failed seek leaves the counter";

    Steps(f, "t t");
    const int barAfterTicks = mainform->trackbar1->Position;
    EXPECT_EQ(barAfterTicks, 0) << "with nothing open the position reads 0";
    Steps(f, "t t t t t");
    EXPECT_EQ(f.TakeFailures(), QStringList{"Videoplayer: No MCI device open."})
        << "the third tick's Play is reported once, not on every tick";
}

TEST(Seeking, ALengthLearnedWhilePlayingReachesTheBarAtTheNextTick) {
    ProgramFixture f;
    StartPlaying(f, 1000, 900);
    ASSERT_EQ(mainform->trackbar1->Max, 1000);
    // The device measured the stream, or the medium played on past a guess.
    f.device->lengthValue = 5000;
    f.device->Advance(1200);
    Steps(f, "t");
    EXPECT_EQ(mainform->trackbar1->Max, 5000);
    EXPECT_EQ(mainform->trackbar1->Position, 1200);
    EXPECT_TRUE(f.TakeCommands().isEmpty()) << "the tick only reads";
}
