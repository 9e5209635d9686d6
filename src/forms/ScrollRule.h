#pragma once

#include <cstdint>

// What a scroll bar does with its values, apart from any widget: the value
// each notification asks for and the storing rule. Pure functions.
namespace forms {

// The notification codes a scroll bar sends, in the platform's numbering.
// The underlying type is fixed so that a code outside the list (which a bar
// treats as "unchanged") is still a valid value.
enum TScrollCode : int {
    scLineUp = 0,
    scLineDown = 1,
    scPageUp = 2,
    scPageDown = 3,
    scPosition = 4,
    scTrack = 5,
    scTop = 6,
    scBottom = 7,
    scEndScroll = 8
};

// The values a scroll bar holds.
struct ScrollValues {
    std::int32_t min = 0;
    std::int32_t max = 100;
    std::int32_t position = 0;
    std::int32_t pageSize = 0;
    std::int32_t smallChange = 1;
    std::int32_t largeChange = 1;
};

// The value a notification hands its handler: the position a line
// (SmallChange) or a page (LargeChange) back or forward, trackPos for
// scPosition and scTrack, min for scTop, max for scBottom, and the position
// itself for scEndScroll and any code outside the list; clamped into
// min..max. A step past either end of the int range stops at that end.
std::int32_t ScrollTarget(const ScrollValues& bar, TScrollCode code, std::int32_t trackPos);

// What storing a position, min and max does to the values.
struct ScrollStore {
    // False when max < min or max < pageSize: then nothing changes.
    bool valid = false;
    bool rangeChanged = false;
    // The position (clamped into the new range) differs from the old one.
    bool positionChanged = false;
    ScrollValues after;
};
ScrollStore StoreScrollParams(const ScrollValues& bar, std::int32_t position, std::int32_t min,
                              std::int32_t max);

} // namespace forms
