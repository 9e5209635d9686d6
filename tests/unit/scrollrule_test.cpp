// The scroll bar's rules apart from any widget: the value each notification
// code asks for, and what a store of position, min and max does.
#include "forms/ScrollRule.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

using namespace forms;

namespace {

// A bar at 50 in 0..100 with steps of 5 (line) and 20 (page).
ScrollValues Bar(std::int32_t position = 50, std::int32_t min = 0, std::int32_t max = 100) {
    // pageSize is not set here, so it keeps the default of ScrollValues; the store test sets it by
    // hand on the one bar that needs it.
    ScrollValues v;
    v.min = min;
    v.max = max;
    v.position = position;
    v.smallChange = 5;
    v.largeChange = 20;
    return v;
}

} // namespace

// The target is the position moved by one step, or the track value, min or max, then clamped: page
// down from 95 gives 95 + 20 = 115 and comes back as 100. At INT_MAX a step of 5 has no 32-bit
// sum, so the rule must not let the addition overflow before it clamps.
TEST(ScrollTarget, EachCodeFromThePositionClampedIntoTheRange) {
    struct Row {
        const char* what;
        ScrollValues bar;
        TScrollCode code;
        // Matters for scPosition and scTrack. The rows for scEndScroll and for code 42 pass 70 and
        // still expect 50, so a stray use of it would show.
        std::int32_t trackPos;
        std::int32_t target;
    };
    const std::vector<Row> rows = {
        {"line back", Bar(), scLineUp, 0, 45},
        {"line forward", Bar(), scLineDown, 0, 55},
        {"page back", Bar(), scPageUp, 0, 30},
        {"page forward", Bar(), scPageDown, 0, 70},
        {"position: the track value", Bar(), scPosition, 73, 73},
        {"track: the track value", Bar(), scTrack, 12, 12},
        {"top: min", Bar(50, 10), scTop, 0, 10},
        {"bottom: max", Bar(50, 0, 90), scBottom, 0, 90},
        {"end of scroll: unchanged, the track value ignored", Bar(), scEndScroll, 70, 50},
        {"a code outside the list: unchanged", Bar(), static_cast<TScrollCode>(42), 70, 50},
        {"line back at min", Bar(2), scLineUp, 0, 0},
        {"page forward past max", Bar(95), scPageDown, 0, 100},
        {"track above max", Bar(), scTrack, 250, 100},
        {"track below min", Bar(50, 10), scTrack, -7, 10},
        {"line forward at INT_MAX", Bar(INT_MAX, 0, INT_MAX), scLineDown, 0, INT_MAX},
        {"line back at INT_MIN", Bar(INT_MIN, INT_MIN, 0), scLineUp, 0, INT_MIN},
        {"page forward across the int range", Bar(INT_MAX - 3, INT_MIN, INT_MAX), scPageDown, 0,
         INT_MAX},
        {"an empty range", Bar(0, 0, 0), scLineDown, 0, 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(ScrollTarget(r.bar, r.code, r.trackPos), r.target) << r.what;
    }
}

// The position is clamped into the new range, not the old one, so moving min to 60 carries a
// position of 50 up to 60. positionChanged compares the clamped result with the old position, not
// with the value asked for: 150 stored while at 100 ends at 100 and counts as no change.
TEST(StoreScrollParams, ClampsIntoTheNewRangeAndSaysWhatChanged) {
    struct Row {
        const char* what;
        ScrollValues bar;
        std::int32_t position, min, max;
        bool valid;
        bool rangeChanged;
        bool positionChanged;
        // In a refused row these are the bar's old values, 0, 100 and 50: a bad max also keeps the
        // new position and min from being stored.
        std::int32_t min_after, max_after, position_after;
    };
    ScrollValues paged = Bar();
    // Set before the table is built, since the rows copy the bar. With a page of 20, a max of 19
    // is refused and 20 is accepted.
    paged.pageSize = 20;
    const std::vector<Row> rows = {
        {"a position inside", Bar(), 70, 0, 100, true, false, true, 0, 100, 70},
        {"the position held", Bar(), 50, 0, 100, true, false, false, 0, 100, 50},
        {"a position above max", Bar(), 150, 0, 100, true, false, true, 0, 100, 100},
        {"above max while at max", Bar(100), 150, 0, 100, true, false, false, 0, 100, 100},
        {"a position below min", Bar(), -5, 0, 100, true, false, true, 0, 100, 0},
        {"max below the position", Bar(), 50, 0, 40, true, true, true, 0, 40, 40},
        {"max above the position", Bar(), 50, 0, 3000000, true, true, false, 0, 3000000, 50},
        {"max zero", Bar(), 50, 0, 0, true, true, true, 0, 0, 0},
        {"min above the position", Bar(), 50, 60, 100, true, true, true, 60, 100, 60},
        {"all three", Bar(), 5, 10, 20, true, true, true, 10, 20, 10},
        {"max below min", Bar(), 5, 10, 9, false, false, false, 0, 100, 50},
        {"max negative", Bar(), 50, 0, -1, false, false, false, 0, 100, 50},
        {"max below the page size", paged, 50, 0, 19, false, false, false, 0, 100, 50},
        {"max at the page size", paged, 50, 0, 20, true, true, true, 0, 20, 20},
    };
    for (const Row& r : rows) {
        const ScrollStore s = StoreScrollParams(r.bar, r.position, r.min, r.max);
        EXPECT_EQ(s.valid, r.valid) << r.what;
        EXPECT_EQ(s.rangeChanged, r.rangeChanged) << r.what;
        EXPECT_EQ(s.positionChanged, r.positionChanged) << r.what;
        EXPECT_EQ(s.after.min, r.min_after) << r.what;
        EXPECT_EQ(s.after.max, r.max_after) << r.what;
        EXPECT_EQ(s.after.position, r.position_after) << r.what;
        // The steps and the page size are never the store's business.
        EXPECT_EQ(s.after.pageSize, r.bar.pageSize) << r.what;
        EXPECT_EQ(s.after.smallChange, r.bar.smallChange) << r.what;
        EXPECT_EQ(s.after.largeChange, r.bar.largeChange) << r.what;
    }
}
