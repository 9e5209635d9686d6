#pragma once

#include <atomic>
#include <cstdint>

// Whether the picture's paints can start: the window system's buffer for a
// window is made when it is first painted or resized, and when that fails
// (its shared memory could not be mapped: no address space left) every
// paint of the window fails, over and over, and the screen stays black.
// The video surface says so here; the process watch gives up on a window
// that has not painted for a while. The UI thread writes; any thread reads.
namespace paint_health {

// Monotonic milliseconds (CLOCK_MONOTONIC) of the first of the paints that
// failed in a row; 0 while the last one painted.
inline std::atomic<std::int64_t> failingSinceMs{0};

} // namespace paint_health
