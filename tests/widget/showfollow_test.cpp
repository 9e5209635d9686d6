// The show over files come and gone, with the file list's watch driven by
// the test (support/ScriptedWatch.h), on the scripted device.
#include "forms/Dispatch.h"
#include "support/ProgramFixture.h"
#include "support/ScriptedWatch.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using testing_support::ProgramFixture;
using testing_support::ScriptedWatches;

namespace {

class ShowFollowTest : public ::testing::Test {
public:
    void Start() {
        f.reset();
        f = std::make_unique<ProgramFixture>();
        mainform->files1->Watcher() = watches.Factory();
        mainform->files1->Update();
        f->device->openLength = 1000;
    }
    void PlayThenEnter(int index) {
        mainform->files1->ItemIndex = index;
        mainform->playbtn1Click(nullptr);
        forms::Dispatch([] { mainform->videopanelClick(mainform->videopanel); });
        f->TakeCommands();
    }
    void EndOfFile() {
        f->device->positionValue = 1000;
        Form2->Timer1->Tick();
    }
    QStringList Opens() {
        QStringList opens;
        for (const QString& c : f->TakeCommands()) {
            if (c.startsWith("open ")) {
                opens << QFileInfo(c.mid(5)).fileName();
            }
        }
        return opens;
    }

    std::unique_ptr<ProgramFixture> f;
    ScriptedWatches watches;
};

TEST_F(ShowFollowTest, TheShowPlaysAFileComeInItsTurnAndGoesOnAfterOneGone) {
    // The folder holds a.avi, b.mpg, c.mpeg; b.mpg plays in full screen.
    struct Case {
        const char* what;
        std::function<void(ShowFollowTest&)> change;
        QStringList opens; // at the end of b.mpg, and of what comes next
    };
    const std::vector<Case> cases = {
        {"a file copied in after the one playing",
         [](ShowFollowTest& t) {
             QFile(t.f->PathOf("b2.avi")).open(QIODevice::WriteOnly);
             t.watches.Completed("b2.avi");
         },
         {"b2.avi", "c.mpeg"}},
        {"the file playing taken away",
         [](ShowFollowTest& t) { QFile::remove(t.f->PathOf("b.mpg")); },
         {"c.mpeg", "a.avi"}},
        {"the next file taken away",
         [](ShowFollowTest& t) { QFile::remove(t.f->PathOf("c.mpeg")); },
         {"a.avi", "b.mpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start();
        PlayThenEnter(1);
        c.change(*this);
        watches.Scan();
        // A tick past the last entry opens nothing; the next goes round.
        QStringList opens;
        for (int tick = 0; tick < 4 && opens.size() < c.opens.size(); ++tick) {
            EndOfFile();
            opens << Opens();
        }
        EXPECT_EQ(opens, c.opens);
        EXPECT_TRUE(f->TakeFailures().isEmpty());
    }
}

TEST_F(ShowFollowTest, AFileGoneBeforeItsOpenIsLeftOutWithoutABoxAndLogged) {
    Start();
    PlayThenEnter(0);
    // Taken away before the list heard of it: the open fails as the
    // device's does for a missing file.
    ASSERT_TRUE(QFile::remove(f->PathOf("b.mpg")));
    f->device->openFailures[f->PathOf("b.mpg")] = QStringLiteral("File not found");
    testing::internal::CaptureStderr();
    EndOfFile();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Opens(), QStringList{"b.mpg"});
    EXPECT_TRUE(f->TakeFailures().isEmpty()) << "no box";
    EXPECT_NE(err.find("videoplayer: "), std::string::npos) << err;
    EXPECT_NE(err.find(f->PathOf("b.mpg").toStdString()), std::string::npos) << err;
    Form2->Timer1->Tick();
    EXPECT_EQ(Opens(), QStringList{"c.mpeg"}) << "the show goes on";

    // A file that is there and fails still says so.
    f->device->openFailures[f->PathOf("a.avi")] = QStringLiteral("Not a media file");
    EndOfFile();
    Form2->Timer1->Tick();
    EXPECT_EQ(f->TakeFailures(), QStringList{"Videoplayer: Not a media file."});
}

TEST_F(ShowFollowTest, AShowWhereNothingPlayedTakesAFileWrittenAnewAtOnce) {
    Start();
    PlayThenEnter(0);
    f->device->failEveryOpen = true;
    EndOfFile();
    // Round the folder once, each file failing, then the show gives up.
    QStringList opens = Opens();
    for (int tick = 0; tick < 8; ++tick) {
        Form2->Timer1->Tick();
        opens << Opens();
    }
    EXPECT_EQ(opens, QStringList({"b.mpg", "c.mpeg", "a.avi"}));
    f->TakeFailures();

    // b.mpg is written anew: it is tried at once, not after another round.
    f->device->failEveryOpen = false;
    watches.Completed("b.mpg");
    watches.Scan();
    EXPECT_EQ(Opens(), QStringList{"b.mpg"});
    EXPECT_TRUE(f->TakeFailures().isEmpty());
    EXPECT_NE(mainform->MediaPlayer1->DeviceID, 0U);
}

} // namespace
