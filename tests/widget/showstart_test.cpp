// The show straight from the start (the command line's --show) on the
// scripted device: the same steps as a choice and a click on the picture.
#include "forms/Dispatch.h"
#include "forms/Form.h"
#include "support/ProgramFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

using testing_support::ProgramFixture;

namespace {

QString Playing(ProgramFixture& f) {
    return QFileInfo(f.device->path).fileName();
}

void Start(std::int32_t index) {
    forms::Dispatch([index] { mainform->StartShow(index); });
}

// The show's state file for the windows made while it lives.
class StateFile {
public:
    StateFile() : path_(dir_.filePath(QStringLiteral("state"))) {
        ::setenv(program::kShowStateVariable, QFile::encodeName(path_).constData(), 1);
    }
    ~StateFile() { ::unsetenv(program::kShowStateVariable); }
    QString Content() const {
        QFile f(path_);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll())
                                           : QStringLiteral("(none)");
    }

private:
    QTemporaryDir dir_;
    QString path_;
};

} // namespace

TEST(ShowStart, TheEntryPlaysInTheShowAndAClickBringsTheWindowBack) {
    StateFile state;
    ProgramFixture f;
    Start(1);
    EXPECT_TRUE(f.TakeFailures().isEmpty());
    EXPECT_EQ(Form2->Tag, 1);
    EXPECT_TRUE(Form2->Showing());
    EXPECT_FALSE(mainform->Showing());
    EXPECT_EQ(Playing(f), "b.mpg");
    EXPECT_EQ(f.device->window, Form2->ClientWidget());
    EXPECT_EQ(f.device->modeValue, media::Playing);
    EXPECT_EQ(state.Content(), f.PathOf("b.mpg") + "\n");

    Form2->Click();
    EXPECT_EQ(Form2->Tag, 0);
    EXPECT_TRUE(mainform->Showing());
    EXPECT_EQ(mainform->files1->ItemIndex, 1);
    EXPECT_EQ(f.device->window, mainform->videopanel->Handle());
}

TEST(ShowStart, AFirstFileThatFailsIsReportedOverTheShowWhichMovesOn) {
    StateFile state;
    ProgramFixture f;
    f.device->openFailures[f.PathOf("a.avi")] = QStringLiteral("Not a media file");
    bool overTheShow = false;
    forms::Application->FailureBox = [&](const QString& text, const QString&) {
        f.failures << text;
        // The show's form in front gives the box its timeout.
        overTheShow = forms::TForm::Front() == Form2 && !mainform->Showing();
        // Named before its open: a file that brought the player down would
        // be the one the session resumes after.
        EXPECT_EQ(state.Content(), f.PathOf("a.avi") + "\n");
    };
    Start(0);
    EXPECT_EQ(f.TakeFailures(), QStringList{"Not a media file."});
    EXPECT_TRUE(overTheShow) << "not over the main window, where the box waits for OK";
    EXPECT_EQ(Form2->Tag, 1);
    forms::Dispatch([] { Form2->Timer1->Tick(); });
    EXPECT_EQ(Playing(f), "b.mpg");
    EXPECT_EQ(f.device->window, Form2->ClientWidget());
    EXPECT_EQ(state.Content(), f.PathOf("b.mpg") + "\n");
}

TEST(ShowStart, AFolderWithNoVideoFileStartsAtTheFirstThatAppears) {
    ProgramFixture f(QStringList{});
    // The folder's changes come when the test says.
    std::function<void(const forms::FolderRows&)> changed;
    struct Watch : forms::FolderWatch {};
    mainform->files1->Watcher() = [&](forms::FollowSpec,
                                      std::function<void(const forms::FolderRows&)> c) {
        changed = std::move(c);
        return std::make_unique<Watch>();
    };
    mainform->files1->Update();
    ASSERT_TRUE(changed);
    Start(-1);
    EXPECT_TRUE(mainform->Showing());
    EXPECT_EQ(Form2->Tag, 0);

    QFile(f.PathOf("new.avi")).open(QIODevice::WriteOnly);
    forms::FolderRows rows;
    rows.names = {"new.avi"};
    changed(rows);
    EXPECT_EQ(Form2->Tag, 1);
    EXPECT_FALSE(mainform->Showing());
    EXPECT_EQ(Playing(f), "new.avi");
    EXPECT_EQ(f.device->window, Form2->ClientWidget());
    EXPECT_TRUE(f.TakeFailures().isEmpty());
}

TEST(ShowStart, TheLogHasALineForTheStartAndEachRoundAndNoneForEachFile) {
    ProgramFixture f;
    testing::internal::CaptureStderr();
    Start(1);
    // b, c, past the end, a (a round), b, c, past the end, a (a round).
    for (int tick = 0; tick < 7; ++tick) {
        f.device->positionValue = f.device->lengthValue;
        forms::Dispatch([] { Form2->Timer1->Tick(); });
    }
    const QStringList lines = QString::fromStdString(testing::internal::GetCapturedStderr())
                                  .split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(Playing(f), "a.avi");
    QStringList words;
    for (const QString& line : lines) {
        if (line.startsWith("videoplayer: ")) {
            words << line.section(' ', 2);
        }
    }
    const QString back = "show back at its first file, " + f.PathOf("a.avi");
    // The second round comes moments after the first: it is only counted.
    EXPECT_EQ(words, (QStringList{"show started at " + f.PathOf("b.mpg"), back}));
}

// After a start at a file the list stands as after a double click on that
// file's entry: a click on the entry then changes nothing, where a click on
// an entry the program selected by itself would enable Play.
TEST(StartAtAFile, TheListStandsAsAfterADoubleClickOnItsEntry) {
    const auto rowCentre = [](int row) {
        auto* view = static_cast<QListView*>(mainform->files1->Handle());
        return view->visualRect(view->model()->index(row, 0)).center();
    };
    const auto viewport = [] {
        return static_cast<QListView*>(mainform->files1->Handle())->viewport();
    };
    struct Row {
        const char* start;
        std::function<void(ProgramFixture&)> act;
    };
    const std::vector<Row> rows = {
        {"a double click on b.mpg",
         [&](ProgramFixture&) {
             const QPoint at = rowCentre(1);
             QTest::mousePress(viewport(), Qt::LeftButton, {}, at);
             QTest::mouseRelease(viewport(), Qt::LeftButton, {}, at);
             QTest::mousePress(viewport(), Qt::LeftButton, {}, at);
             QTest::mouseDClick(viewport(), Qt::LeftButton, {}, at);
             QTest::mouseRelease(viewport(), Qt::LeftButton, {}, at);
         }},
        {"videoplayer b.mpg", [](ProgramFixture&) { program::PlayAtStart("b.mpg"); }},
        {"videoplayer --show b.mpg, then back",
         [](ProgramFixture& f) {
             program::CommandLine command;
             command.show = true;
             command.folder = f.Folder();
             command.file = QStringLiteral("b.mpg");
             program::ShowAtStart(command);
             Form2->Click();
         }},
    };
    for (const Row& row : rows) {
        ProgramFixture f;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(mainform->Handle()));
        ASSERT_EQ(mainform->files1->Count(), 3);
        row.act(f);
        EXPECT_TRUE(f.TakeFailures().isEmpty()) << row.start;
        ASSERT_EQ(Playing(f), "b.mpg") << row.start;
        ASSERT_EQ(f.TransportState(), QStringLiteral("0 1 1 1 1 1")) << row.start;
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, rowCentre(1));
        EXPECT_EQ(mainform->files1->ItemIndex, 1) << row.start;
        EXPECT_EQ(f.TransportState(), QStringLiteral("0 1 1 1 1 1"))
            << row.start << ": Play stays disabled";
    }
}
