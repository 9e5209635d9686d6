// The operator's log line.
#include "common/EventLog.h"
#include "support/QtPrinters.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {
// Builds a broken-down time from calendar numbers. std::tm counts years from 1900 and months from
// 0, so December 2026 is stored as 126 and 11. The offset is in seconds east of UTC.
std::tm At(int year, int month, int day, int hour, int minute, int second, long offset) {
    std::tm t{};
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
    // 3600 seconds become +01:00, a zero offset is written out as +00:00, and -16200 seconds
    // become -04:30, with the sign standing once before hours and minutes.
    EXPECT_EQ(
        event_log::FormatLine(At(2026, 12, 19, 9, 30, 5, 3600), QStringLiteral("exit, status 0")),
        "videoplayer: 2026-12-19T09:30:05+01:00 exit, status 0");
    EXPECT_EQ(event_log::FormatLine(At(2026, 6, 1, 23, 0, 0, 0), QStringLiteral("started")),
              "videoplayer: 2026-06-01T23:00:00+00:00 started");
    EXPECT_EQ(
        event_log::FormatLine(At(2026, 6, 1, 1, 2, 3, -(4 * 3600 + 1800)), QStringLiteral("x")),
        "videoplayer: 2026-06-01T01:02:03-04:30 x");
}

TEST(EventLog, TheTimeIsWrittenWhateverStateQtIsIn) {
    // The clock as the C library gives it: the form holds for now too.
    const QString line = event_log::FormatLine(event_log::LocalNow(), QStringLiteral("now"));
    // The time of the run is unknown, so only the form is checked, anchored at both ends.
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral(
                "^videoplayer: \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d now$"))
            .match(line)
            .hasMatch())
        << line.toStdString();
}
