#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace media {

// A place to seek to in a file whose timestamps start again (files joined
// end to end): its position in the whole file, the engine's own position
// there, and the share of the file's bytes before it.
struct SeekPoint {
    std::int32_t ms = 0;
    std::int32_t engineMs = 0;
    double share = 0;
};

// The seek points of the open file, in order: where such a file's parts lie,
// once the length measure has read them. A time names more than one place
// in such a file, so the engine cannot seek by it; a seek goes to the byte of
// the last place a decoder can start from at or before the target instead,
// and the position goes on from where that place lies in the whole file.
// Empty for a file the engine seeks by time.
//
// Threading: UI thread only, as the transport that holds it.
class SeekPoints {
public:
    // How far before its target a seek may land on a seek point; a target
    // with no point that near is not sought.
    static constexpr std::int32_t kReachMs = 1000;

    void set(std::vector<SeekPoint> points) { points_ = std::move(points); }
    void clear() { points_.clear(); }
    bool empty() const { return points_.empty(); }
    const SeekPoint& operator[](std::size_t i) const { return points_[i]; }

    // The last point at or before `target` (the first where none is).
    std::size_t before(std::int32_t target) const;
    // Whether a point lies within kReachMs before `target`.
    bool reach(std::int32_t target) const {
        return target - points_[before(target)].ms <= kReachMs;
    }
    // Where, in the whole file, the engine stands after a seek to the point
    // `sought`, at `seconds` on its own timestamps.
    double landing(std::size_t sought, double seconds) const;

private:
    std::vector<SeekPoint> points_;
};

} // namespace media
