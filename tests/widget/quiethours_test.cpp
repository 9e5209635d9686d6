// The shop's hours on the scripted device, with a clock and a screen of the
// test's own: the show stops at closing, the screen goes off and comes on,
// and the show goes on at the next file at opening.
#include "program/Heartbeat.h"
#include "program/QuietHours.h"
#include "settings/Settings.h"
#include "support/ProgramFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using testing_support::ProgramFixture;

namespace {

// Records what it was asked; `works` false stands for a session that has no
// way to turn the screen off.
class RecordingPower : public forms::ScreenPower {
public:
    // Keeps a pointer to the caller's list and appends to it, so a test reads the calls back in
    // order; the list must outlive this object.
    RecordingPower(QStringList* calls, bool works) : calls_(calls), works_(works) {}
    bool Off() override {
        *calls_ << "off";
        // The call is recorded before the result is given, so an attempt that fails still shows as
        // "off".
        return works_;
    }
    void On() override { *calls_ << "on"; }
    QString Name() const override { return QStringLiteral("test"); }

private:
    QStringList* calls_;
    bool works_;
};

// Monday 2027-01-04 at `hhmm`.
QDateTime Monday(const char* hhmm) {
    // A text that doesn't match HH:mm gives an invalid time rather than an error, so hours below
    // ten need their leading zero, as in "07:00".
    return QDateTime(QDate(2027, 1, 4), QTime::fromString(QString::fromLatin1(hhmm), "HH:mm"));
}

// The path counts only while the device is open; a closed device reads "(none)" whatever path it
// holds.
QString Playing(ProgramFixture& f) {
    return f.device->opened ? QFileInfo(f.device->path).fileName() : QStringLiteral("(none)");
}

// Holds the clock and the list of screen calls that the object from Make() refers to. Each test
// keeps that object in a local, so it is gone before these members are.
class QuietHoursTest : public ::testing::Test {
protected:
    // Runs before the test body, so the hours and the one-second return-after are current by the
    // time a test builds its ProgramFixture and calls Make().
    void SetUp() override {
        settings::Settings s = settings::Defaults(true);
        s.hours = QStringLiteral("Mo-Fr 08:00-20:00");
        s.returnAfter = 1;
        settings::SetCurrent(s);
    }
    // The current settings outlive a test, so they are put back here for whichever test runs next
    // in the process.
    void TearDown() override { settings::SetCurrent(settings::Defaults(false)); }

    // Parses the hours current at the call, so a test that changes settings must do so first. The
    // parse result is dereferenced unchecked: the hours must be readable. The clock lambda reads
    // `now` at each call, so assigning to `now` moves the time for an object already made.
    std::unique_ptr<program::QuietHours> Make(bool powerWorks = true) {
        auto q = std::make_unique<program::QuietHours>(
            *program::OpeningHours::Parse(settings::Current().hours), [this] { return now; },
            std::make_unique<RecordingPower>(&power, powerWorks));
        return q;
    }

    // One minute before closing: a show started without touching the clock starts in open hours.
    QDateTime now = Monday("19:59");
    QStringList power;
};

// The state the heartbeat writes now, in a runtime folder of the test's own.
QString HeartbeatState() {
    QTemporaryDir runtime;
    const QByteArray before = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    {
        // The inner block ends the heartbeat while the variable still names the test's folder; the
        // status file is read afterwards, before the folder is removed with `runtime`.
        program::Heartbeat heartbeat;
        heartbeat.Beat();
    }
    qputenv("XDG_RUNTIME_DIR", before);
    QFile file(runtime.filePath(QStringLiteral("videoplayer/status.json")));
    if (!file.open(QIODevice::ReadOnly)) {
        // A failure comes back as text, so that the caller's comparison prints it in place of a
        // state.
        return QStringLiteral("(no status file)");
    }
    const auto status = program::ParseStatus(file.readAll());
    return status ? status->state : QStringLiteral("(unreadable)");
}

// The index only picks a name from the main window's list; the show is asked for by file name, as
// on a command line. The index must be within the list.
void StartShowAt(std::int32_t index, program::QuietHours* quiet) {
    program::CommandLine command;
    command.show = true;
    command.file = mainform->files1->Items().at(index);
    program::ShowAtStart(command, quiet);
}

TEST_F(QuietHoursTest, AtClosingTheShowStopsAndTheScreenGoesOffThenGoesOnAtTheNextFile) {
    ProgramFixture f;
    auto quiet = Make();
    StartShowAt(0, quiet.get());
    ASSERT_EQ(Playing(f), "a.avi");
    quiet->Check();
    EXPECT_FALSE(quiet->Quiet());

    // The closing minute itself is already closed: 19:59 is open, 20:00 is quiet.
    now = Monday("20:00");
    testing::internal::CaptureStderr();
    quiet->Check();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(quiet->Quiet());
    EXPECT_EQ(Playing(f), "(none)") << "closed, not paused: the engine rests";
    // Taking the commands also empties the record, so the later check at 23:00 sees only what came
    // after closing.
    EXPECT_TRUE(f.TakeCommands().contains("close"));
    EXPECT_EQ(power, QStringList{"off"});
    EXPECT_NE(log.find("closed (hours Mo-Fr 08:00-20:00)"), std::string::npos) << log;
    EXPECT_EQ(HeartbeatState(), "quiet");
    EXPECT_FALSE(Form2->Timer1->Enabled) << "nothing moves the show on";
    EXPECT_FALSE(mainform->Timer1->Enabled);
    EXPECT_TRUE(Form2->Showing());
    EXPECT_EQ(Form2->Tag, 1);

    // Overnight nothing more happens.
    now = Monday("23:00");
    quiet->Check();
    EXPECT_EQ(power, QStringList{"off"});
    EXPECT_TRUE(f.TakeCommands().isEmpty());

    // Tuesday at the opening minute, which already counts as open.
    now = QDateTime(QDate(2027, 1, 5), QTime(8, 0));
    testing::internal::CaptureStderr();
    quiet->Check();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("opened"), std::string::npos);
    EXPECT_FALSE(quiet->Quiet());
    EXPECT_EQ(power, (QStringList{"off", "on"}));
    // The show's timer is ticked by hand instead of waited for. Entry 0, a.avi, was the last
    // played, so entry 1, b.mpg, is due.
    Form2->Timer1->Tick();
    EXPECT_EQ(Playing(f), "b.mpg") << "the file after the last one played";
    EXPECT_EQ(f.device->modeValue, media::Playing);
    EXPECT_EQ(f.device->window, Form2->ClientWidget());
    EXPECT_TRUE(f.TakeFailures().isEmpty());
    EXPECT_EQ(HeartbeatState(), "show");
}

TEST_F(QuietHoursTest, AStartInQuietHoursStartsDarkAndTheShowStartsAtTheOpening) {
    ProgramFixture f;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mainform->Handle()));
    now = Monday("07:00");
    auto quiet = Make();
    // Checked before the show is asked for, so the start already finds the hours quiet and must
    // open nothing.
    quiet->Check();
    StartShowAt(2, quiet.get());
    EXPECT_EQ(Playing(f), "(none)");
    EXPECT_TRUE(f.TakeCommands().filter("open").isEmpty());
    EXPECT_TRUE(Form2->Showing());
    EXPECT_FALSE(mainform->Showing());
    EXPECT_EQ(power, QStringList{"off"});

    now = Monday("08:00");
    quiet->Check();
    // Entry 2 itself, not the one after it: nothing had played before the opening, so there is no
    // last file to move on from.
    EXPECT_EQ(Playing(f), "c.mpeg") << "the entry the start asked for";
    EXPECT_EQ(Form2->Tag, 1);
    EXPECT_EQ(f.device->window, Form2->ClientWidget());
}

// Check() is never called here: waiting runs the event loop, and the object's own timer has to
// notice both steps. Five seconds leave room for several of its looks.
TEST_F(QuietHoursTest, TheClockIsAskedEverySecondSoThatAStepIsFollowed) {
    ProgramFixture f;
    auto quiet = Make();
    StartShowAt(0, quiet.get());
    // Noon lies within 08:00-20:00, so it is the day alone that closes the shop.
    now = QDateTime(QDate(2027, 1, 9), QTime(12, 0)); // a step to Saturday
    EXPECT_TRUE(QTest::qWaitFor([&] { return quiet->Quiet(); }, 5000));
    EXPECT_EQ(Playing(f), "(none)");
    now = Monday("12:00"); // and back
    EXPECT_TRUE(QTest::qWaitFor([&] { return !quiet->Quiet(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Playing(f) == "b.mpg"; }, 5000));
}

TEST_F(QuietHoursTest, InputWakesTheScreenWithTheMainWindowUntilReturnAfterPasses) {
    ProgramFixture f;
    auto quiet = Make();
    StartShowAt(0, quiet.get());
    now = Monday("21:00");
    quiet->Check();
    // The key goes to the show's window, so that window must be up before it is sent.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form2->Handle()));
    QTest::keyClick(Form2->Handle(), Qt::Key_Space);
    EXPECT_TRUE(quiet->Awake());
    EXPECT_EQ(power, (QStringList{"off", "on"}));
    EXPECT_TRUE(QTest::qWaitFor([] { return mainform->Showing(); }, 2000));
    EXPECT_EQ(Form2->Tag, 0);
    EXPECT_EQ(Playing(f), "(none)");

    // return-after is 1 s here; checks within it keep the screen on.
    quiet->Check();
    EXPECT_TRUE(quiet->Awake());
    // Just past the one second of return-after; the wait also lets timers run.
    QTest::qWait(1100);
    // The hours' own once-a-second look may already have put the screen out
    // again; either way return-after has started nothing.
    EXPECT_EQ(Playing(f), "(none)") << "return-after leaves it to the quiet hours: no show now";
    quiet->Check();
    EXPECT_FALSE(quiet->Awake());
    // One further "off", whether the timer or the Check() above sent it: a check with the screen
    // already out adds no second call.
    EXPECT_EQ(power, (QStringList{"off", "on", "off"}));
    EXPECT_TRUE(Form2->Showing());
    EXPECT_EQ(Form2->Tag, 1);
}

TEST_F(QuietHoursTest, UnderInputIgnoreInputLeavesTheScreenDark) {
    // Starts from a copy of the current settings, which keeps the hours from SetUp and changes
    // only the input rule.
    settings::Settings s = settings::Current();
    s.input = settings::Input::Ignore;
    settings::SetCurrent(s);
    ProgramFixture f;
    auto quiet = Make();
    now = Monday("21:00");
    quiet->Check();
    // No show was started in this test, so the check alone must have brought up the show's window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form2->Handle()));
    QTest::keyClick(Form2->Handle(), Qt::Key_Space);
    EXPECT_FALSE(quiet->Awake());
    EXPECT_EQ(power, QStringList{"off"});
}

TEST_F(QuietHoursTest, WhereNothingTurnsTheScreenOffTheBlackWindowCoversItAndTheLogSaysSo) {
    ProgramFixture f;
    auto quiet = Make(/*powerWorks=*/false);
    StartShowAt(1, quiet.get());
    now = Monday("21:00");
    testing::internal::CaptureStderr();
    quiet->Check();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("the show's black window covers it"), std::string::npos) << log;
    EXPECT_TRUE(Form2->Showing());
    EXPECT_EQ(Form2->Color, forms::clBlack);
    EXPECT_EQ(Playing(f), "(none)");
}

TEST_F(QuietHoursTest, AValueOutsideTheSubsetIsOneLogLineAndAlwaysOpen) {
    settings::Settings s = settings::Current();
    // The first part is readable by itself, but the part after the semicolon makes the whole value
    // refused: the result is open at all times, not Monday to Friday.
    s.hours = QStringLiteral("Mo-Fr 08:00-20:00; PH off");
    settings::SetCurrent(s);
    testing::internal::CaptureStderr();
    const program::OpeningHours hours = program::QuietHours::FromSettings();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(hours.AlwaysOpen());
    EXPECT_NE(log.find("hours=Mo-Fr 08:00-20:00; PH off cannot be read"), std::string::npos) << log;
    // Counts line ends in everything captured, so a second message of any kind would fail the
    // test.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
}

} // namespace
