#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace media {

// How long a local file really plays, read from its own streams where the
// container's figure cannot be trusted: elementary MPEG streams carry no
// length at all and their "duration" is a guess from the bit rate in their
// header, which a variable-rate stream contradicts by orders of magnitude.
//
// The container is asked first (cheap); only when it has nothing better than
// a guess are the timestamps of every packet read, without decoding. That is
// one pass over the file at disk speed: a fraction of a second for the sizes
// of such files.
//
// The measure runs on a thread of its own; start() returns at once and the
// UI thread polls result(). A file measured before, with the same size and
// modification time, is not read again. A read that never comes back (a mount that
// stopped answering) only keeps that thread; cancel() makes a measure that
// is still reading stop at its next packet, and nobody ever waits for it.
class StreamLength {
public:
    enum class Outcome {
        Pending,  // still reading
        Trusted,  // the container's own length holds
        Measured, // ms is the length of the streams' timestamps
        Unknown,  // nothing to go by (no timestamps, unreadable)
    };
    // A place to seek to in a file whose timestamps start again (files
    // joined end to end): there the engine cannot seek by time, since the
    // time it is asked for may be in more than one of the parts, but it can
    // seek to a byte. One for every picture a decoder can start from (for
    // sound, one every kPointEveryMs).
    struct Point {
        std::int64_t ms = 0;       // from the start of the whole file
        std::int64_t engineMs = 0; // the engine's position there, on the part's own timestamps
        std::int64_t byte = 0;     // where its packet begins
    };
    static constexpr std::int64_t kPointEveryMs = 250;
    struct Result {
        Outcome outcome = Outcome::Pending;
        std::int64_t ms = 0;
        // Only for a measured file whose timestamps started again, in order.
        std::vector<Point> points;
        std::int64_t bytes = 0; // the file's size, when points are given
    };

    // Measures `path` (a local file's path, as the file system spells it).
    static std::shared_ptr<StreamLength> Start(const QByteArray& path);

    // The same measure, on the caller's thread (tests, benchmarks).
    static Result Measure(const QByteArray& path, const std::atomic<bool>* cancelled = nullptr);

    Result result() const;
    void cancel() { cancelled_ = true; }

private:
    std::atomic<bool> cancelled_{false};
    std::atomic<int> outcome_{static_cast<int>(Outcome::Pending)};
    std::atomic<std::int64_t> ms_{0};
    // Written before outcome_ leaves Pending, and read only after.
    std::vector<Point> points_;
    std::int64_t bytes_ = 0;
};

} // namespace media
