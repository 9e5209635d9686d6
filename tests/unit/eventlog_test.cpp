// The operator's log line.
#include "common/EventLog.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QRegularExpression>

#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {
// Checks the log line from its text outwards: FormatLine's time, offset and escaping, then
// LineBytes with the journal's priority mark, then NamesStream, which tells whether the variable
// means a given stream, and last Log itself, writing to a real file in a forked child. At builds a
// fixed local time, so that the expected text depends on neither the clock nor the machine's time
// zone.
std::tm At(int year, int month, int day, int hour, int minute, int second, long offset) {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so December 2026 becomes 126 and 11;
    // offset is in seconds east of UTC.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_gmtoff = offset;
    return t;
}
} // namespace

TEST(EventLog, TheLineCarriesItsTimeWithItsUtcOffset) {
    EXPECT_EQ(
        event_log::FormatLine(At(2026, 12, 19, 9, 30, 5, 3600), QStringLiteral("exit, status 0")),
        "videoplayer: 2026-12-19T09:30:05+01:00 exit, status 0");
    EXPECT_EQ(event_log::FormatLine(At(2026, 6, 1, 23, 0, 0, 0), QStringLiteral("started")),
              "videoplayer: 2026-06-01T23:00:00+00:00 started");
    // The sign is written once, before the hours, and the minutes carry none: -16200 seconds is 4
    // hours and 30 minutes, so -04:30.
    EXPECT_EQ(
        event_log::FormatLine(At(2026, 6, 1, 1, 2, 3, -(4 * 3600 + 1800)), QStringLiteral("x")),
        "videoplayer: 2026-06-01T01:02:03-04:30 x");
}

TEST(EventLog, TheTimeIsWrittenWhateverStateQtIsIn) {
    // The clock as the C library gives it: the form holds for now too.
    const QString line = event_log::FormatLine(event_log::LocalNow(), QStringLiteral("now"));
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral(
                "^videoplayer: \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d now$"))
            .match(line)
            .hasMatch())
        << line.toStdString();
}

TEST(EventLog, AFileNameInTheWordsIsEscapedSoThatTheLineStaysOneLine) {
    // The name goes into the words with its raw newline; FormatLine does the escaping, so a caller
    // must not escape it first.
    const QString name = file_names::DecodeFileName("/films/one\ntwo\xff\\.avi");
    EXPECT_EQ(event_log::FormatLine(At(2026, 12, 19, 9, 30, 5, 3600),
                                    QStringLiteral("failed: %1: broken").arg(name))
                  .toUtf8(),
              "videoplayer: 2026-12-19T09:30:05+01:00 failed: /films/one\\x0atwo\\xff\\\\.avi: "
              "broken");
}

TEST(EventLog, TheJournalGetsEachLineWithItsPriorityAndNothingElseDoes) {
    const std::tm at = At(2026, 12, 19, 9, 30, 5, 3600);
    const struct {
        event_log::Priority priority;
        QByteArray journal;
    } rows[] = {
        {event_log::Priority::Error, "<3>"},
        {event_log::Priority::Warning, "<4>"},
        {event_log::Priority::Info, "<6>"},
    };
    // LineBytes adds the newline that FormatLine leaves off; without the journal, the three
    // priorities give the same bytes.
    const QByteArray line = "videoplayer: 2026-12-19T09:30:05+01:00 words\n";
    for (const auto& row : rows) {
        EXPECT_EQ(event_log::LineBytes(row.priority, true, at, QStringLiteral("words")),
                  row.journal + line);
        EXPECT_EQ(event_log::LineBytes(row.priority, false, at, QStringLiteral("words")), line);
    }
}

TEST(EventLog, JournalStreamNamesStderrOnlyByItsDeviceAndInode) {
    // Device and inode must both match, and the whole text must be used up: 8:12345x is refused
    // though it starts with the right numbers. nullptr stands for an unset variable.
    const struct {
        const char* variable;
        bool names;
    } rows[] = {
        {"8:12345", true},   {"8:12346", false}, {"9:12345", false},
        {"8:12345x", false}, {"8:", false},      {":12345", false},
        {"", false},         {nullptr, false},   {"8 12345", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(event_log::NamesStream(row.variable, 8, 12345), row.names)
            << (row.variable ? row.variable : "(unset)");
    }
}

// The real stderr, in a child that has not looked at it yet: a file that
// JOURNAL_STREAM names gets the priority, the same file unnamed does not.
TEST(EventLog, ALineOnStderrCarriesItsPriorityWhereJournalStreamNamesIt) {
    for (const bool named : {true, false}) {
        char path[] = "/tmp/eventlog-stderr-XXXXXX";
        const int fd = ::mkstemp(path);
        ASSERT_GE(fd, 0);
        struct stat st {};
        ASSERT_EQ(::fstat(fd, &st), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::dup2(fd, STDERR_FILENO);
            // Set before the first Log, as stderr is by dup2. One inode further names another
            // stream, so the same file then gets plain lines.
            const std::string stream =
                std::to_string(st.st_dev) + ':' + std::to_string(named ? st.st_ino : st.st_ino + 1);
            ::setenv("JOURNAL_STREAM", stream.c_str(), 1);
            event_log::Log(event_log::Priority::Warning, QStringLiteral("engine replaced"));
            event_log::Log(QStringLiteral("exit, status 0"));
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // Opened anew by its path: fd shares its offset with the child's stderr and stands at the
        // end of what was written.
        QFile written(QString::fromLatin1(path));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = written.readAll().split('\n');
        ::close(fd);
        ::unlink(path);
        // Two lines, each ended by a newline, split into three parts, the last one empty.
        ASSERT_EQ(lines.size(), 3) << named;
        EXPECT_TRUE(lines[0].startsWith(named ? "<4>videoplayer: " : "videoplayer: "))
            << lines[0].toStdString();
        EXPECT_TRUE(lines[1].startsWith(named ? "<6>videoplayer: " : "videoplayer: "))
            << lines[1].toStdString();
    }
}
