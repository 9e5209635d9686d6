// The operator's log line.
#include "common/EventLog.h"
#include "support/QtPrinters.h"

#include <QTimeZone>

#include <gtest/gtest.h>

TEST(EventLog, TheLineCarriesItsTimeWithItsUtcOffset) {
    const QDateTime at(QDate(2026, 12, 19), QTime(9, 30, 5), QTimeZone(3600));
    EXPECT_EQ(event_log::FormatLine(at, QStringLiteral("exit, status 0")),
              "videoplayer: 2026-12-19T09:30:05+01:00 exit, status 0");
    const QDateTime utc(QDate(2026, 6, 1), QTime(23, 0), QTimeZone::utc());
    EXPECT_EQ(event_log::FormatLine(utc, QStringLiteral("started")),
              "videoplayer: 2026-06-01T23:00:00+00:00 started");
    const QDateTime west(QDate(2026, 6, 1), QTime(1, 2, 3), QTimeZone(-(4 * 3600 + 1800)));
    EXPECT_EQ(event_log::FormatLine(west, QStringLiteral("x")),
              "videoplayer: 2026-06-01T01:02:03-04:30 x");
}
