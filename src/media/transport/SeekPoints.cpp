#include "media/transport/SeekPoints.h"

#include <algorithm>
#include <cmath>

namespace media {

std::size_t SeekPoints::before(std::int32_t target) const {
    const auto after =
        std::upper_bound(points_.begin(), points_.end(), target,
                         [](std::int32_t ms, const SeekPoint& p) { return ms < p.ms; });
    return after == points_.begin() ? 0 : static_cast<std::size_t>(after - points_.begin()) - 1;
}

double SeekPoints::landing(std::size_t sought, double seconds) const {
    // The engine starts at the point sought or, where its byte fell inside
    // a packet, at one of the next: the one whose own time it stands at.
    const double ms = seconds * 1000.0;
    constexpr double kSameMs = 2.0;
    constexpr std::size_t kLookAhead = 8;
    for (std::size_t i = sought; i < points_.size() && i <= sought + kLookAhead; ++i) {
        if (std::abs(points_[i].engineMs - ms) <= kSameMs) {
            return (points_[i].ms + (ms - points_[i].engineMs)) / 1000.0;
        }
    }
    const SeekPoint& point = points_[sought];
    return std::max(0.0, point.ms + (ms - point.engineMs)) / 1000.0;
}

} // namespace media
