// The heartbeat's status as a monitoring check judges it, read back from its
// own file, and the fleet's figures as the node exporter takes them.
#include "program/StatusFile.h"
#include "support/QtPrinters.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using program::Judge;
using program::ParseStatus;
using program::Status;
using program::StatusJson;

namespace {

// Judge is handed the time, so a fixed moment makes each age in these tests exact. The offset of
// one hour from UTC is there to be checked after a trip through the file.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1800000000, Qt::OffsetFromUTC, 3600);

// A healthy show, which each test takes as its base and changes where it needs to: the last beat
// is 2 s old, pictures were drawn in the interval and the start is an hour back. The interval
// itself keeps its default.
Status ShowStatus() {
    Status s;
    s.state = QString::fromLatin1(program::kStateShow);
    s.file = QStringLiteral("/home/kiosk/Videos/Новости 1.avi");
    s.positionMs = 12340;
    s.picturesInInterval = 250;
    s.picturesDrawn = 9000;
    // The 40 ms matter: the comparison after reading back fails if the file drops fractions of a
    // second.
    s.lastPicture = kNow.addMSecs(-40);
    s.started = kNow.addSecs(-3600);
    s.heartbeat = kNow.addSecs(-2);
    s.version = QStringLiteral("0.1.0");
    s.sessionRestarts = 3;
    return s;
}

} // namespace

TEST(StatusFile, TheCheckJudgesEachCase) {
    struct Row {
        const char* what;
        std::function<void(Status&)> change;
        int exitStatus;
    };
    // Exit status 0 means all is well and 2 a fault. With the default interval a beat 29 s old
    // passes and one 30 s old does not, so the limit is three beats of 10 s and the limit itself
    // counts as stale.
    const std::vector<Row> rows = {
        {"fresh and drawing", [](Status&) {}, 0},
        {"stale: three beats missed", [](Status& s) { s.heartbeat = kNow.addSecs(-30); }, 2},
        {"just under three beats", [](Status& s) { s.heartbeat = kNow.addSecs(-29); }, 0},
        {"the show draws nothing", [](Status& s) { s.picturesInInterval = 0; }, 2},
        {"the show's first beat after the start",
         [](Status& s) {
             s.picturesInInterval = 0;
             // Started 3 s before the beat, less than one interval, so a count of zero is excused.
             // The row above has the same zero an hour after the start and fails.
             s.started = s.heartbeat.addSecs(-3);
         },
         0},
        {"the main window needs no pictures",
         [](Status& s) {
             s.state = QString::fromLatin1(program::kStateMainWindow);
             s.picturesInInterval = 0;
         },
         0},
        {"waiting for files",
         [](Status& s) {
             s.state = QString::fromLatin1(program::kStateWaitingForFiles);
             s.picturesInInterval = 0;
         },
         0},
        {"quiet hours",
         [](Status& s) {
             s.state = QString::fromLatin1(program::kStateQuiet);
             s.picturesInInterval = 0;
         },
         0},
        {"a stale main window",
         [](Status& s) {
             // This state excuses missing pictures, but not a missing heartbeat.
             s.state = QString::fromLatin1(program::kStateMainWindow);
             s.heartbeat = kNow.addSecs(-300);
         },
         2},
        {"a shorter interval goes stale sooner",
         [](Status& s) {
             // Three beats of 1 s make 3 s, so an age of 4 s is stale, though it would pass with
             // the default interval.
             s.intervalSeconds = 1;
             s.heartbeat = kNow.addSecs(-4);
         },
         2},
    };
    for (const Row& row : rows) {
        Status s = ShowStatus();
        row.change(s);
        // Through the file, as the check reads it.
        const auto read = ParseStatus(StatusJson(s));
        // An ASSERT, because a status that did not parse would reach Judge as empty and be judged
        // as no status at all.
        ASSERT_TRUE(read.has_value()) << row.what;
        const program::Verdict v = Judge(read, kNow);
        EXPECT_EQ(v.exitStatus, row.exitStatus) << row.what << ": " << v.summary.toStdString();
    }
    // Having no status to judge has an exit status of its own, apart from the 2 of a bad one.
    EXPECT_EQ(Judge(std::nullopt, kNow).exitStatus, 3);
    EXPECT_FALSE(ParseStatus("{\"state\": \"show\"").has_value()); // cut short
    // Valid JSON, but an array and not an object.
    EXPECT_FALSE(ParseStatus("[]").has_value());
}

// The Cyrillic file name and failure text also check that text beyond ASCII survives the JSON.
TEST(StatusFile, TheFileKeepsWhatTheCheckPrints) {
    Status s = ShowStatus();
    s.failureTime = kNow.addSecs(-100);
    s.failureFile = QStringLiteral("/home/kiosk/Videos/broken.avi");
    s.failureText = QStringLiteral("Неверный формат");
    const auto read = ParseStatus(StatusJson(s));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->file, s.file);
    EXPECT_EQ(read->positionMs, 12340);
    EXPECT_EQ(read->heartbeat, s.heartbeat);
    // Needed beside the line above: QDateTime compares moments, so two times with different
    // offsets can be equal.
    EXPECT_EQ(read->heartbeat.offsetFromUtc(), 3600); // the local offset travels with it
    EXPECT_EQ(read->lastPicture, s.lastPicture);
    EXPECT_EQ(read->failureTime, s.failureTime);
    EXPECT_EQ(read->failureText, s.failureText);
    EXPECT_EQ(read->sessionRestarts, 3);
    // With no failure noted the time is invalid, and it must read back invalid, not as some real
    // date.
    EXPECT_FALSE(ParseStatus(StatusJson(ShowStatus()))->failureTime.isValid());
}

TEST(StatusFile, MetricsInTheTextFormat) {
    const QString text = QString::fromUtf8(program::MetricsText(ShowStatus()));
    for (const char* name : {"videoplayer_heartbeat_timestamp_seconds", "videoplayer_state",
                             "videoplayer_pictures_drawn_total", "videoplayer_files_played_total",
                             "videoplayer_failures_total", "videoplayer_session_restarts_total",
                             "videoplayer_last_picture_timestamp_seconds"}) {
        // The space after the name keeps a longer name that begins the same from matching.
        EXPECT_TRUE(text.contains(QStringLiteral("# HELP %1 ").arg(QLatin1String(name)))) << name;
        EXPECT_TRUE(text.contains(QStringLiteral("# TYPE %1 ").arg(QLatin1String(name)))) << name;
    }
    // The heartbeat is 2 s before kNow: 1800000000 - 2, written in seconds with three decimals.
    EXPECT_TRUE(
        text.contains(QStringLiteral("videoplayer_heartbeat_timestamp_seconds 1799999998.000\n")));
    // Each state has a line of its own, with 1 for the present one and 0 for another.
    EXPECT_TRUE(text.contains(QStringLiteral("videoplayer_state{state=\"show\"} 1\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("videoplayer_state{state=\"main-window\"} 0\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("videoplayer_pictures_drawn_total 9000\n")));
    // The Prometheus text format wants a line feed after its last line too.
    EXPECT_TRUE(text.endsWith(u'\n'));
}

// The runtime folder comes first if its path is absolute and it exists, then an absolute state
// folder, then .local/state under the home folder.
TEST(StatusFile, ThePathFollowsTheRuntimeFolderElseTheStateFolder) {
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    struct Row {
        QByteArray runtimeDir, stateHome, home;
        QString path;
    };
    const std::vector<Row> rows = {
        {runtime.path().toLocal8Bit(), "/state", "/home/k",
         runtime.path() + QStringLiteral("/videoplayer/status.json")},
        // Beside the kiosk's log where there is no runtime folder.
        {"", "/state", "/home/k", QStringLiteral("/state/videoplayer/status.json")},
        {"", "", "/home/k", QStringLiteral("/home/k/.local/state/videoplayer/status.json")},
        // A relative base directory is ignored, as the session ignores it.
        {"run", "state", "/home/k", QStringLiteral("/home/k/.local/state/videoplayer/status.json")},
        {"/no/such/folder", "", "/home/k",
         QStringLiteral("/home/k/.local/state/videoplayer/status.json")},
    };
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedState = qgetenv("XDG_STATE_HOME");
    const QByteArray savedHome = qgetenv("HOME");
    for (const Row& row : rows) {
        // An empty entry in a row sets the variable to an empty string and does not unset it; the
        // path must then come from the next choice.
        qputenv("XDG_RUNTIME_DIR", row.runtimeDir);
        qputenv("XDG_STATE_HOME", row.stateHome);
        qputenv("HOME", row.home);
        // EXPECT and not ASSERT: after a mismatch the loop goes on, and the lines that put the
        // environment back are still reached.
        EXPECT_EQ(program::StatusFilePath(), row.path) << row.runtimeDir.constData();
    }
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    qputenv("XDG_STATE_HOME", savedState);
    qputenv("HOME", savedHome);
}
