// The shop's hours against instants of one week: 2027-01-04 is a Monday.
#include "program/OpeningHours.h"

#include <gtest/gtest.h>

using program::OpeningHours;

namespace {

// "Mo 08:00" and the like, in the week of Monday 2027-01-04.
QDateTime At(const char* when) {
    // Listed from Monday, so a name's index is its distance in days from 2027-01-04: "We" is 2,
    // giving 6 January.
    static const QStringList days = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};
    const QString text = QString::fromLatin1(when);
    // A name missing from the list gives index -1, which lands on Sunday 3 January instead of
    // failing, so the rows must spell days as above.
    const QDate date = QDate(2027, 1, 4).addDays(days.indexOf(text.left(2)));
    return QDateTime(date, QTime::fromString(text.mid(3), QStringLiteral("HH:mm")));
}

// One row: the hours text to parse, an instant in the form At() reads, and the answer IsOpen()
// must give for it.
struct Case {
    const char* hours;
    const char* when;
    bool open;
};

// Rows sit on the edges of a range: the start minute is open and the end minute closed, so
// 08:00-20:00 holds at 19:59 but not at 20:00. An end above 24:00 runs into the next day: Su
// 22:00-26:00 lasts until Monday 02:00.
const Case kCases[] = {
    {"", "Mo 03:00", true},
    {"24/7", "Su 23:59", true},
    {"Mo-Fr 08:00-20:00", "Mo 07:59", false},
    {"Mo-Fr 08:00-20:00", "Mo 08:00", true},
    {"Mo-Fr 08:00-20:00", "Fr 19:59", true},
    {"Mo-Fr 08:00-20:00", "Fr 20:00", false},
    // Days no rule names are closed.
    {"Mo-Fr 08:00-20:00", "Sa 12:00", false},
    {"Mo-Fr 08:00-20:00; Sa 10:00-14:00,15:00-18:00; Su off", "Sa 13:59", true},
    {"Mo-Fr 08:00-20:00; Sa 10:00-14:00,15:00-18:00; Su off", "Sa 14:30", false},
    {"Mo-Fr 08:00-20:00; Sa 10:00-14:00,15:00-18:00; Su off", "Sa 15:00", true},
    {"Mo-Fr 08:00-20:00; Sa 10:00-14:00,15:00-18:00; Su off", "Su 12:00", false},
    {"Mo-Fr 08:00-12:00, 13:00-18:00", "We 12:30", false},
    {"Mo,We,Fr 09:00-17:00", "We 10:00", true},
    {"Mo,We,Fr 09:00-17:00", "Tu 10:00", false},
    // Past midnight: the range belongs to the day it starts on.
    {"Fr,Sa 18:00-02:00", "Sa 01:59", true},
    {"Fr,Sa 18:00-02:00", "Su 01:00", true},
    {"Fr,Sa 18:00-02:00", "Fr 01:00", false},
    {"Fr,Sa 18:00-02:00", "Sa 02:00", false},
    {"Su 22:00-26:00", "Mo 01:30", true},
    {"Su 20:00-24:00", "Su 23:59", true},
    {"Su 20:00-24:00", "Mo 00:00", false},
    // A range of weekdays that wraps round the week.
    {"Fr-Mo 10:00-12:00", "Su 11:00", true},
    {"Fr-Mo 10:00-12:00", "Tu 11:00", false},
    // A later rule replaces what an earlier one said of its days.
    {"Mo-Fr 08:00-20:00; We off", "We 12:00", false},
    {"Mo-Fr 08:00-20:00; We 10:00-11:00", "We 12:00", false},
    {"24/7; Su off", "Su 12:00", false},
    {"24/7; Su off", "Sa 12:00", true},
    // No weekdays: every day.
    {"10:00-18:00", "Su 17:00", true},
    {"10:00-18:00", "Su 09:00", false},
};

TEST(OpeningHours, SchedulesAtInstants) {
    for (const Case& c : kCases) {
        QString why;
        const auto hours = OpeningHours::Parse(QString::fromLatin1(c.hours), &why);
        // A failed parse ends the whole test here, since the next line dereferences the result; a
        // wrong answer there only marks its row and the loop goes on.
        ASSERT_TRUE(hours.has_value()) << c.hours << ": " << why.toStdString();
        EXPECT_EQ(hours->IsOpen(At(c.when)), c.open) << c.hours << " at " << c.when;
    }
}

TEST(OpeningHours, ValuesOutsideTheSubsetAreRefusedWithAReason) {
    // Several are near misses of accepted values: 26:00 may end a range but 24:00 may not start
    // one, and hours may stand without weekdays but not weekdays without hours.
    for (const char* bad : {"Mo-Fr 08:00-20:00 open", "Su,PH off", "sunrise-sunset", "Mo-Fr",
                            "Mo 8-20", "Mo 24:00-26:00", "Mo 10:60-11:00", "Jan-Mar Mo 10:00-12:00",
                            "Mo 10:00-12:00+", "Mo 08:00-50:00", "Mo-Xy 10:00-12:00"}) {
        // Fresh for each value, so a reason left by the previous one cannot satisfy the check
        // below.
        QString why;
        EXPECT_FALSE(OpeningHours::Parse(QString::fromLatin1(bad), &why).has_value()) << bad;
        EXPECT_FALSE(why.isEmpty()) << bad;
    }
}

TEST(OpeningHours, EmptyMeansAlwaysOpen) {
    // Blanks alone count as empty too.
    for (const char* empty : {"", "  "}) {
        const auto hours = OpeningHours::Parse(QString::fromLatin1(empty));
        ASSERT_TRUE(hours.has_value());
        EXPECT_TRUE(hours->AlwaysOpen());
    }
    // Covering the whole week is not enough: AlwaysOpen() tells an empty value from a written
    // schedule.
    EXPECT_FALSE(OpeningHours::Parse(QStringLiteral("24/7"))->AlwaysOpen());
}

} // namespace
