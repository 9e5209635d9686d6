/*
 * Works out which value a scroll notification asks for and what storing a position and range would
 * change. Both functions take the bar's values as they stand and return the outcome, leaving it to
 * the caller to apply.
 */
#include "forms/ScrollRule.h"

#include <algorithm>

namespace forms {

std::int32_t ScrollTarget(const ScrollValues& bar, TScrollCode code, std::int32_t trackPos) {
    // In 64 bits, so that a step from either end of the int range cannot
    // wrap before it is clamped.
    const std::int64_t current = bar.position;
    std::int64_t value = current;
    switch (code) {
    case scLineUp:
        value = current - bar.smallChange;
        break;
    case scLineDown:
        value = current + bar.smallChange;
        break;
    case scPageUp:
        value = current - bar.largeChange;
        break;
    case scPageDown:
        value = current + bar.largeChange;
        break;
    case scPosition:
    case scTrack:
        value = trackPos;
        break;
    case scTop:
        value = bar.min;
        break;
    case scBottom:
        value = bar.max;
        break;
    case scEndScroll:
        break;
    }
    // A page of 10 forward from 95 with max 100 gives 105, clamped to 100. std::clamp needs min
    // not above max, so the bar must come in with that order.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, bar.min, bar.max));
}

ScrollStore StoreScrollParams(const ScrollValues& bar, std::int32_t position, std::int32_t min,
                              std::int32_t max) {
    ScrollStore store;
    store.after = bar;
    if (max < min || max < bar.pageSize) {
        return store;
    }
    store.valid = true;
    store.rangeChanged = min != bar.min || max != bar.max;
    store.after.min = min;
    store.after.max = max;
    // A narrower range alone can move the position: 80 stored with max 50 becomes 50. The check
    // above comes first because clamping with max < min is undefined.
    store.after.position = std::clamp(position, min, max);
    store.positionChanged = store.after.position != bar.position;
    return store;
}

} // namespace forms
