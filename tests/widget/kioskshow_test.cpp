// The kiosk's show on the scripted device: the main window that a click
// brought up goes back into the show when nobody uses it, on a clock of the
// test's own, and a broken file is boxed once.
#include "forms/Dispatch.h"
#include "program/ReturnToShow.h"
#include "settings/Settings.h"
#include "support/ProgramFixture.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>

using testing_support::ProgramFixture;

namespace {

// The settings the windows made while it lives take.
class ReturnAfter {
public:
    explicit ReturnAfter(int seconds) {
        settings::Settings s = settings::Defaults(false);
        s.returnAfter = seconds;
        settings::SetCurrent(s);
    }
    ~ReturnAfter() { settings::SetCurrent(settings::Defaults(false)); }
};

QString Playing(ProgramFixture& f) {
    return QFileInfo(f.device->path).fileName();
}

void Tick(forms::TTimer* timer) {
    forms::Dispatch([timer] { timer->Tick(); });
}

void ReturnTick() {
    forms::Dispatch([] { program::returnToShow->Tick(); });
}

// The file shown plays to its end; the show's timer then moves on.
void EndAndTick(ProgramFixture& f) {
    f.device->positionValue = f.device->lengthValue;
    Tick(Form2->Timer1);
}

// The show at b.mpg, then the main window brought up by a click on it.
void LeaveTheShowAtB(ProgramFixture& f, const qint64& now) {
    program::returnToShow->Clock = [&now] { return now; };
    forms::Dispatch([] { mainform->StartShow(1); });
    ASSERT_EQ(Playing(f), "b.mpg");
    Form2->Click();
    ASSERT_TRUE(mainform->Showing());
}

} // namespace

// What the main window holds when the count is over, and the file the show
// then plays: the one that played, or, where it has ended or its open
// failed, the entry after it.
TEST(ReturnToShow, GoesBackAtTheFilePlayingOrTheOneAfterIt) {
    struct Case {
        const char* what;
        std::function<void(ProgramFixture&)> meanwhile;
        const char* plays;
    };
    const Case cases[] = {
        {"b plays, c selected", [](ProgramFixture&) { mainform->files1->ItemIndex = 2; }, "b.mpg"},
        {"b has ended", [](ProgramFixture& f) { f.device->Advance(f.device->lengthValue); },
         "c.mpeg"},
        {"b failed to open again",
         [](ProgramFixture& f) {
             f.device->openFailures[f.PathOf("b.mpg")] = QStringLiteral("Not a media file");
             forms::Dispatch([] { mainform->playbtn1Click(mainform->playbtn1); });
             f.TakeFailures();
         },
         "c.mpeg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReturnAfter returnAfter(60);
        ProgramFixture f;
        qint64 now = 0;
        LeaveTheShowAtB(f, now);
        c.meanwhile(f);
        f.TakeCommands();
        now += 59'999;
        ReturnTick();
        EXPECT_TRUE(mainform->Showing());
        now += 1;
        ReturnTick();
        EXPECT_EQ(Form2->Tag, 1);
        EXPECT_FALSE(mainform->Showing());
        EXPECT_FALSE(program::returnToShow->Counting());
        Tick(Form2->Timer1);
        EXPECT_EQ(Playing(f), c.plays);
        EXPECT_EQ(f.device->window, Form2->ClientWidget());
        const bool opened = !f.TakeCommands().filter("open ").isEmpty();
        EXPECT_EQ(opened, QString(c.plays) != "b.mpg") << "the file playing goes on, not again";
        EXPECT_TRUE(f.TakeFailures().isEmpty());
    }
}

TEST(ReturnToShow, TheCountWaitsWhileABoxIsUpAndStartsAgainWhenItGoes) {
    ReturnAfter returnAfter(60);
    ProgramFixture f;
    qint64 now = 0;
    LeaveTheShowAtB(f, now);
    f.device->openFailures[f.PathOf("b.mpg")] = QStringLiteral("Not a media file");
    forms::Application->FailureBox = [&](const QString& text, const QString&) {
        f.failures << text;
        now += 120'000;
        ReturnTick();
        EXPECT_TRUE(mainform->Showing()) << "not while the box is up";
    };
    forms::Dispatch([] { mainform->playbtn1Click(mainform->playbtn1); });
    EXPECT_EQ(f.TakeFailures().size(), 1);
    now += 59'999;
    ReturnTick();
    EXPECT_TRUE(mainform->Showing());
    now += 1;
    ReturnTick();
    EXPECT_EQ(Form2->Tag, 1);
}

TEST(ReturnToShow, NeverWithReturnAfterZero) {
    ReturnAfter returnAfter(0);
    ProgramFixture f;
    qint64 now = 0;
    LeaveTheShowAtB(f, now);
    EXPECT_FALSE(program::returnToShow->Counting());
    now += 24 * 3600 * 1000;
    ReturnTick();
    EXPECT_TRUE(mainform->Showing());
}

// The first file of a show started from the command line fails: boxed once,
// passed by in the next round, tried again once it has changed.
TEST(BrokenFiles, TheShowsFirstFileIsBoxedOnceUntilItChanges) {
    ProgramFixture f;
    f.device->openFailures[f.PathOf("a.avi")] = QStringLiteral("Not a media file");
    forms::Dispatch([] { mainform->StartShow(0); });
    EXPECT_EQ(f.TakeFailures().size(), 1);
    Tick(Form2->Timer1);
    ASSERT_EQ(Playing(f), "b.mpg");
    EndAndTick(f);
    ASSERT_EQ(Playing(f), "c.mpeg");
    f.TakeCommands();
    EndAndTick(f);       // past the last entry
    Tick(Form2->Timer1); // a, passed by
    EXPECT_TRUE(f.TakeFailures().isEmpty());
    EXPECT_TRUE(f.TakeCommands().filter("open ").isEmpty());
    Tick(Form2->Timer1);
    EXPECT_EQ(Playing(f), "b.mpg");

    QFile a(f.PathOf("a.avi"));
    ASSERT_TRUE(a.open(QIODevice::WriteOnly));
    a.write("changed");
    a.close();
    EndAndTick(f);
    EndAndTick(f);
    Tick(Form2->Timer1); // a, tried
    EXPECT_EQ(f.TakeFailures().size(), 1);
}
