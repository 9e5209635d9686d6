// Full-screen mode and continuous play on the scripted device.
#include "forms/Dispatch.h"
#include "support/ProgramFixture.h"
#include "support/TestApp.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using testing_support::ProgramFixture;

namespace {

// Plays entries of the fixture's folder (a.avi, b.mpg, c.mpeg) on a scripted device and checks how
// full-screen play moves through them. A test starts an entry from the main window, switches to
// Form2 by a click on the video panel, sets the device's position and fires Form2's timer by hand.
// Results are read from the device, the list's selection and Form2's Tag. The forms are reached as
// globals, so a ProgramFixture has to exist before the helpers run. The length must be set before
// the play click, which opens the file.
void PlayEntry(ProgramFixture& f, int index, int length = 1000) {
    f.device->openLength = length;
    mainform->files1->ItemIndex = index;
    mainform->playbtn1Click(nullptr);
}

void Enter() {
    forms::Dispatch([] { mainform->videopanelClick(mainform->videopanel); });
}
void Tick() {
    Form2->Timer1->Tick();
}
// Handles events until the window is withdrawn, for at most 2 s.
bool WithdrawnSoon(QWidget* window) {
    QElapsedTimer clock;
    clock.start();
    while (window->isVisible() && clock.elapsed() < 2000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return !window->isVisible();
}
QString Playing(ProgramFixture& f) {
    return QFileInfo(f.device->path).fileName();
}

} // namespace

// The rows fit the rule position > length - 5: 995 > 995 fails and 996 > 995 holds. For lengths 3
// and 0 the limit is -2 and -5, so even position 0 is past it.
TEST(ContinuousPlay, MovesOnOnlyWithinTheEndMargin) {
    struct Row {
        const char* name;
        int length;
        int position;
        bool movesOn;
    };
    const std::vector<Row> rows = {
        {"995 of 1000 stays", 1000, 995, false},
        {"996 of 1000 moves on", 1000, 996, true},
        {"the end reached", 1000, 1000, true},
        {"a length under 5, at its start", 3, 0, true},
        {"length 0", 0, 0, true},
    };
    for (const Row& row : rows) {
        ProgramFixture f;
        PlayEntry(f, 0, row.length);
        Enter();
        // Set only after the switch, so that a timer tick delivered while the switch runs does not
        // see this row's position.
        f.device->positionValue = row.position;
        Tick();
        EXPECT_EQ(Playing(f), row.movesOn ? "b.mpg" : "a.avi") << row.name;
        EXPECT_EQ(mainform->files1->ItemIndex, row.movesOn ? 1 : 0) << row.name;
    }
}

// An engine that never says the file ended: the position stands still, or
// creeps on, short of the end. The show leaves the file once it has played
// 5 s longer than was left of it, by the wall clock, and says so in the log.
TEST(ContinuousPlay, AFileThatNeverEndsIsLeftByTheWallClock) {
    ProgramFixture f;
    // The test's own wall clock in milliseconds. Form2 reads it through the reference, so adding
    // to it lets time pass without sleeping.
    qint64 now = 1000000;
    Form2->Clock = [&] { return now; };
    PlayEntry(f, 0, 3000);
    Enter();
    f.device->positionValue = 2000;
    Tick(); // the show begins to wait: 1000 ms left
    now += 1000 + TForm2::kOverrunMs;
    // The creep from 2000 to 2004 must not start the wait again, or an engine that creeps on would
    // never be left. The time passed is now 1000 + 5000 ms, exactly the limit, which has to be
    // exceeded.
    f.device->positionValue = 2004;
    Tick();
    EXPECT_EQ(Playing(f), "a.avi") << "not yet 5 s past what was left";
    // A length learnt meanwhile gives the file that much longer.
    f.device->lengthValue = 4000;
    // 7000 ms have passed since the wait began. The limit is now (4000 - 2000) + 5000 = 7000,
    // counted from the position at the first tick. Counted from 2004 it would be 6996 and the file
    // would already be gone.
    now += 1000;
    Tick();
    EXPECT_EQ(Playing(f), "a.avi");
    // Captured around the one tick that leaves the file, so the name found in the log comes from
    // that tick.
    testing::internal::CaptureStderr();
    now += 1;
    Tick();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Playing(f), "b.mpg");
    EXPECT_NE(err.find("a.avi"), std::string::npos) << err;

    // The next file is waited for anew, and so is one shown again after
    // the main window.
    now += 10 * TForm2::kOverrunMs;
    // The 50 s before this tick must not count against b.mpg, whose wait starts here.
    Tick();
    now += TForm2::kOverrunMs;
    Tick();
    EXPECT_EQ(Playing(f), "b.mpg") << "its wait began at its own first tick";
    // Leaves full screen, so the long gap and the tick that follow fall in the main window and
    // must not use up the wait.
    forms::Dispatch([] { Form2->Click(); });
    now += 10 * TForm2::kOverrunMs;
    Tick();
    Enter();
    Tick();
    now += TForm2::kOverrunMs;
    Tick();
    EXPECT_EQ(Playing(f), "b.mpg") << "shown again, it is waited for anew";
    // What was left of the file is at most its whole length, so 5000 + length + 1 ms after the
    // wait began is past the limit at whatever position it started.
    now += f.device->lengthValue + 1;
    Tick();
    EXPECT_EQ(Playing(f), "c.mpeg");
}

TEST(ContinuousPlay, NoMediaQueryWhileWindowed) {
    ProgramFixture f;
    PlayEntry(f, 0);
    // At the very end of the file, where a tick in full screen would move on.
    f.device->positionValue = 1000;
    // Counted after the file was started, so the queries made by opening and playing it are left
    // out.
    const int before = f.device->StatusQueries();
    Tick();
    Tick();
    EXPECT_EQ(f.device->StatusQueries(), before);
    EXPECT_TRUE(f.TakeCommands().contains("open " + f.PathOf("a.avi")));
}

TEST(ContinuousPlay, FromNoSelectionTheFirstEntryIsNext) {
    ProgramFixture f;
    PlayEntry(f, 1);
    Enter();
    // Cleared while b.mpg plays. The next entry is the selected one plus one, so -1 leads to 0,
    // and an open of a.avi can only come from the tick.
    mainform->files1->ItemIndex = -1;
    f.device->positionValue = 1000;
    Tick();
    EXPECT_TRUE(f.TakeCommands().contains("open " + f.PathOf("a.avi")));
    EXPECT_EQ(mainform->files1->ItemIndex, 0);
}

TEST(ContinuousPlay, AfterTheLastEntryTheFolderPlaysRoundAgain) {
    ProgramFixture f;
    // Entry 2 is the last. The first tick writes 3, which clears the selection to -1, and the
    // second goes from -1 to 0, so the round takes one tick that opens nothing.
    PlayEntry(f, 2);
    Enter();
    f.device->positionValue = 1000;
    Tick();
    EXPECT_EQ(mainform->files1->ItemIndex, -1) << "a write past the last entry clears it";
    EXPECT_EQ(Playing(f), "c.mpeg") << "with nothing selected the tick opens nothing";
    Tick();
    EXPECT_TRUE(f.TakeCommands().contains("open " + f.PathOf("a.avi")));
}

TEST(FullScreen, EnteringMovesThePictureAndPlaysOn) {
    for (const bool pausedFirst : {false, true}) {
        ProgramFixture f;
        PlayEntry(f, 0);
        if (pausedFirst) {
            mainform->pausebtnClick(nullptr);
            ASSERT_EQ(f.device->modeValue, media::Paused);
        }
        f.TakeCommands();
        Enter();
        // Tag is 1 while the full-screen show runs and 0 once it has been left.
        EXPECT_EQ(Form2->Tag, 1);
        EXPECT_FALSE(mainform->Showing());
        EXPECT_TRUE(Form2->Showing());
        EXPECT_EQ(f.device->window, Form2->ClientWidget());
        EXPECT_EQ(f.device->rect, Form2->ClientRect());
        EXPECT_EQ(f.device->modeValue, media::Playing) << "paused first: " << pausedFirst;
        // The switch leaves these odd bounds on the hidden main form; they are pinned as they are.
        EXPECT_EQ(mainform->Width, 0);
        EXPECT_EQ(mainform->Top, 1);
    }
}

TEST(FullScreen, ATickDuringTheSwitchAlreadyPlaysOn) {
    ProgramFixture f;
    PlayEntry(f, 0);
    // Already within the margin (998 > 995) before the switch, so the first tick that counts as
    // full screen moves on.
    f.device->positionValue = 998;
    // Let both timers fall due, so that the switch's own message handling
    // delivers their ticks.
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    Enter();
    EXPECT_EQ(Playing(f), "b.mpg");
    EXPECT_EQ(f.device->modeValue, media::Playing);
    // The file opened in the middle of the switch must end up in Form2 too, not in the panel it
    // was started from.
    EXPECT_EQ(f.device->window, Form2->ClientWidget());
}

// A file that has played to its end, or to within the end margin, when the
// picture is clicked is left at the show's first tick, never played again
// from its start: not by the switch's Resume, which a stopped device
// refuses and Play then rewinds, nor by the Play that settles a seek made
// just before the click.
TEST(FullScreen, AFileAtItsEndWhenTheShowStartsIsLeftNotReplayed) {
    struct Row {
        const char* name;
        int position;   // where the file stands at the click
        bool seekFirst; // a seek there just before the click
    };
    const Row rows[] = {
        {"ended", 1000, false},
        {"within the end margin", 997, false},
        {"a seek to the end, then the click at once", 1000, true},
        {"a seek near the end, then the click at once", 990, true},
    };
    for (const Row& row : rows) {
        ProgramFixture f;
        PlayEntry(f, 0);
        if (row.seekFirst) {
            mainform->trackbar1->Position = row.position;
            int at = row.position;
            mainform->ScrollBar1Scroll(nullptr, forms::scEndScroll, at);
        } else {
            f.device->Advance(row.position);
            f.device->modeValue = media::Stopped;
        }
        f.TakeCommands();
        Enter();
        // The seek lands and the file plays out while the main timer
        // settles it and the show ticks, in either order.
        f.device->Advance(1000);
        for (int i = 0; i < 4; ++i) {
            forms::Dispatch([] { mainform->Timer1->Tick(); });
        }
        Tick();
        const QStringList commands = f.TakeCommands();
        EXPECT_FALSE(commands.contains("seek 0"))
            << row.name << ": " << commands.join(", ").toStdString();
        EXPECT_EQ(Playing(f), "b.mpg") << row.name;
    }
}

TEST(FullScreen, ANextFileThatFailsDuringTheSwitchGivesOneBox) {
    ProgramFixture f;
    PlayEntry(f, 0);
    f.device->positionValue = 998;
    // Fails for this path alone; a.avi and c.mpeg still open.
    f.device->openFailures[f.PathOf("b.mpg")] = QStringLiteral("Not a media file");
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    Enter();
    EXPECT_EQ(f.TakeFailures(), QStringList{"Videoplayer: Not a media file."});
    EXPECT_EQ(Form2->Tag, 1) << "the show goes on";
    // A DeviceID of 0 means that no device is open.
    EXPECT_EQ(mainform->MediaPlayer1->DeviceID, 0);
    Tick();
    EXPECT_EQ(Playing(f), "c.mpeg") << "the next tick moves on";
}

TEST(FullScreen, LeavingByClickKeepsTheWindowBehindAndByCloseHidesIt) {
    ProgramFixture f;
    PlayEntry(f, 0);
    Enter();
    Form2->Click();
    EXPECT_EQ(Form2->Tag, 0);
    EXPECT_TRUE(mainform->Showing());
    EXPECT_TRUE(Form2->Showing()) << "a click leaves Form2 shown behind";
    EXPECT_TRUE(mainform->Handle()->isVisible());
    EXPECT_TRUE(Form2->Handle()->isVisible())
        << "on screen under the main window until that one is on screen over it";
    EXPECT_TRUE(WithdrawnSoon(Form2->Handle()))
        << "then off the window system, so that one window of the player is on screen";
    EXPECT_EQ(f.device->window, mainform->videopanel->Handle());
    EXPECT_EQ(f.device->modeValue, media::Playing);

    Enter();
    EXPECT_TRUE(Form2->Showing());
    EXPECT_TRUE(Form2->Handle()->isVisible());
    EXPECT_FALSE(mainform->Showing());
    EXPECT_TRUE(WithdrawnSoon(mainform->Handle()));

    Form2->Close();
    EXPECT_EQ(Form2->Tag, 0);
    EXPECT_FALSE(Form2->Showing()) << "a close hides it";
    EXPECT_TRUE(mainform->Showing());
    EXPECT_EQ(f.device->window, mainform->videopanel->Handle());
    EXPECT_TRUE(f.TakeFailures().isEmpty());
}

TEST(FullScreen, AfterMovingOnTheListShowsTheFileNowPlaying) {
    ProgramFixture f;
    PlayEntry(f, 0);
    Enter();
    f.device->positionValue = 1000;
    Tick();
    Form2->Click();
    EXPECT_EQ(mainform->files1->ItemIndex, 1);
    EXPECT_EQ(Playing(f), "b.mpg");
    EXPECT_EQ(f.device->window, mainform->videopanel->Handle());
}

TEST(FullScreen, AClickOnThePanelWithNothingOpenChangesNothing) {
    ProgramFixture f;
    mainform->videopanel->Enabled = true;
    Enter();
    // The device error has to come before either window is touched, since the checks below find
    // both as they were.
    EXPECT_EQ(f.TakeFailures(), QStringList{"Videoplayer: No MCI device open."});
    EXPECT_EQ(Form2->Tag, 0);
    EXPECT_TRUE(mainform->Showing());
    EXPECT_FALSE(Form2->Showing());
}

TEST(FullScreen, ABrokenFileDoesNotStallTheFolder) {
    ProgramFixture f;
    PlayEntry(f, 0);
    Enter();
    f.device->openFailures[f.PathOf("b.mpg")] = QStringLiteral("Not a media file");
    f.device->positionValue = 1000;
    // Unlike the failure during the switch, this one comes from an ordinary tick once the show is
    // running.
    forms::Dispatch([] { Tick(); });
    EXPECT_EQ(f.TakeFailures(), QStringList{"Videoplayer: Not a media file."});
    EXPECT_EQ(mainform->MediaPlayer1->DeviceID, 0);
    forms::Dispatch([] { Tick(); });
    EXPECT_EQ(Playing(f), "c.mpeg") << "the next tick moves on";
    EXPECT_TRUE(f.TakeFailures().isEmpty());
}

// The show closes its file when its folder goes: the main timer's Play that
// settles the first start then has nothing to play, and must not put a box
// over the black screen.
TEST(FullScreen, AShowThatClosedItsFileGetsNoBoxFromTheMainTimer) {
    ProgramFixture f;
    PlayEntry(f, 0);
    Enter();
    mainform->trackbar1->Tag = 0;
    mainform->MediaPlayer1->Close();
    f.TakeFailures();
    for (int i = 0; i < 4; ++i) {
        forms::Dispatch([] { mainform->Timer1->Tick(); });
    }
    EXPECT_TRUE(f.TakeFailures().isEmpty());
    EXPECT_EQ(mainform->trackbar1->Tag, 4);
}

TEST(FullScreen, WithNothingOpenAClickOrACloseStillLeaves) {
    for (const bool byClose : {false, true}) {
        ProgramFixture f;
        PlayEntry(f, 0);
        Enter();
        // Set after a.avi has opened, so the show starts normally and the tick's move to b.mpg is
        // what leaves nothing open.
        f.device->failEveryOpen = true;
        f.device->positionValue = 1000;
        forms::Dispatch([] { Tick(); });
        // Drops the report of the failed open, so the check at the end sees only what leaving
        // adds.
        f.TakeFailures();
        ASSERT_EQ(mainform->MediaPlayer1->DeviceID, 0);
        if (byClose) {
            Form2->Close();
        } else {
            Form2->Click();
        }
        EXPECT_EQ(Form2->Tag, 0);
        EXPECT_TRUE(mainform->Showing());
        EXPECT_EQ(Form2->Showing(), !byClose);
        EXPECT_TRUE(f.TakeFailures().isEmpty()) << "leaving reports nothing";
    }
}

TEST(FullScreen, AFolderWhereNothingOpensIsTriedOnceRoundOneBoxAtATime) {
    ProgramFixture f;
    PlayEntry(f, 0);
    Enter();
    f.device->failEveryOpen = true;
    f.device->positionValue = 1000;
    int nested = 0;
    int deepest = 0;
    // A box that stays up for a few ticks, as a user would leave it.
    forms::Application->FailureBox = [&](const QString& text, const QString&) {
        f.failures << text;
        ++nested;
        deepest = std::max(deepest, nested);
        // Ticks that arrive while a box is up must not try another file, or its failure would put
        // a second box on top and raise the depth to 2.
        for (int i = 0; i < 3; ++i) {
            Tick();
        }
        --nested;
    };
    // Going round takes four ticks: b.mpg, c.mpeg, the one that clears the selection, and a.avi.
    // Twenty leave ample room to show that the tries stop after three failures.
    for (int i = 0; i < 20; ++i) {
        forms::Dispatch([] { Tick(); });
    }
    EXPECT_EQ(deepest, 1) << "never a box on a box";
    EXPECT_EQ(f.failures.size(), 3)
        << "each entry tried once: " << f.failures.join(" | ").toStdString();
}

// The real failure box, as the unattended show meets it: it goes by itself,
// holds no window meanwhile, and the show moves on; in the main window it
// waits for its answer.
TEST(FullScreen, TheFailureBoxGoesByItselfAndTheShowMovesOn) {
    ProgramFixture f;
    forms::Application->FailureBox = nullptr;
    // How long the box stays up in the show, in milliseconds.
    Form2->MessageTimeout = 300;
    PlayEntry(f, 0);
    Enter();
    f.device->openFailures[f.PathOf("b.mpg")] = QStringLiteral("Not a media file");
    f.device->positionValue = 1000;
    bool seen = false;
    bool modal = true;
    // Runs from the box's own event loop while the tick below has not yet returned, well inside
    // the 300 ms.
    QTimer::singleShot(100, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == "FailureBox" && w->isVisible()) {
                seen = true;
                modal = QApplication::activeModalWidget() != nullptr;
            }
        }
    });
    QElapsedTimer clock;
    clock.start();
    forms::Dispatch([] { Tick(); });
    EXPECT_TRUE(seen) << "the box was up";
    EXPECT_FALSE(modal) << "the box held the full-screen window";
    // A little under the 300 ms timeout, to allow for timer slack.
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_EQ(forms::Application->ExceptionsShowing(), 0);
    forms::Dispatch([] { Tick(); });
    EXPECT_EQ(Playing(f), "c.mpeg") << "the show moved on";

    // Left while a box is up: the box goes with the full-screen window.
    f.device->openFailures[f.PathOf("a.avi")] = QStringLiteral("Not a media file");
    f.device->positionValue = 1000;
    // Far longer than the 30 s allowed below, so only leaving the show can end the box in time.
    Form2->MessageTimeout = 60000;
    forms::Dispatch([] { Tick(); }); // past the last entry: none selected
    // Empties the log, so the open of a.avi found below is the failed try and not the one that
    // began the test.
    f.TakeCommands();
    QTimer::singleShot(100, [] { Form2->Click(); });
    clock.restart();
    forms::Dispatch([] { Tick(); });
    EXPECT_LT(clock.elapsed(), 30000) << "the box stayed after the show was left";
    EXPECT_TRUE(f.TakeCommands().contains("open " + f.PathOf("a.avi")));
    EXPECT_TRUE(mainform->Showing());
    EXPECT_EQ(Form2->Tag, 0);

    // In the main window the box waits for its answer.
    bool stillUp = false;
    QTimer::singleShot(700, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == "FailureBox" && w->isVisible()) {
                stillUp = true;
                static_cast<QDialog*>(w)->accept();
            }
        }
    });
    // a.avi is still set to fail, so the play click brings up the box, and the call returns once
    // the timer above has accepted it.
    mainform->files1->ItemIndex = 0;
    forms::Dispatch([] { mainform->playbtn1Click(nullptr); });
    EXPECT_TRUE(stillUp);
}
