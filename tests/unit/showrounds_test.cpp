// The log's line for a show that comes round to its first file.
#include "program/ShowRounds.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

TEST(ShowRounds, SaysARoundAtOnceAndCountsTheRoundsOfAShortShow) {
    constexpr std::int64_t quiet = program::ShowRounds::kQuietMs;
    const QString back = QStringLiteral("show back at its first file, /v/a.mpg");
    struct Step {
        std::int64_t atMs;
        QString said;
    };
    // A long folder's rounds, each said; then one short clip's, every 2 s:
    // counted into the line that comes once the log has been quiet long
    // enough.
    const Step steps[] = {
        {0, back},
        {quiet, back},
        {quiet + 2000, {}},
        {quiet + 4000, {}},
        {2 * quiet - 1, {}},
        {2 * quiet, back + " (4 rounds since the last line)"},
        {3 * quiet + 5, back},
    };
    program::ShowRounds rounds;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.atMs);
        EXPECT_EQ(rounds.CameRound(step.atMs, QStringLiteral("/v/a.mpg")), step.said);
    }
}
