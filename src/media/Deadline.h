#pragma once

#include <QDeadlineTimer>

#include <cstdint>
#include <functional>
#include <utility>

namespace media {

// A monotonic clock, in milliseconds. The devices' bounds run on one handed
// in, so that a test can drive the time a wait takes instead of waiting it
// (a clock that moves only when the test says so).
using Clock = std::function<std::int64_t()>;

// The steady clock, the one every bound runs on unless told otherwise.
inline std::int64_t SteadyNowMs() {
    return QDeadlineTimer::current().deadline();
}

// The time by which a wait gives up, on a clock. Made from a QDeadlineTimer it
// runs on the steady clock, so that a bound of the real time is written as
// before.
//
// Threading: a value; its clock is read on the thread that asks.
class Deadline {
public:
    // NOLINTNEXTLINE(google-explicit-constructor): a real-time bound is one too.
    Deadline(QDeadlineTimer timer)
        : clock_(SteadyNowMs), at_(timer.deadline()), forever_(timer.isForever()) {}
    // `ms` from now on `clock` (the steady one when empty).
    Deadline(Clock clock, std::int64_t ms)
        : clock_(clock ? std::move(clock) : Clock(SteadyNowMs)), at_(clock_() + ms) {}

    bool isForever() const { return forever_; }
    bool hasExpired() const { return !forever_ && clock_() >= at_; }
    // What is left, in ms: 0 once it has passed, -1 for ever.
    std::int64_t remainingTime() const {
        if (forever_) {
            return -1;
        }
        const std::int64_t left = at_ - clock_();
        return left > 0 ? left : 0;
    }

private:
    Clock clock_;
    std::int64_t at_ = 0;
    bool forever_ = false;
};

} // namespace media
