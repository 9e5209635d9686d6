#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

// The pictures handed to the window system, counted where that happens (a
// new frame painted into the window's buffer, or swapped onto an OpenGL
// window), so that the count proves the screen is painted, not only that
// the engine decodes. Whoever draws calls NotePictureDrawn(); the media
// component reads it for the program (TMediaPlayer::PicturesDrawn).
//
// The drawing side is on the UI thread; any thread may read.
namespace media::pictures_drawn {

inline std::atomic<std::int64_t> count{0};
// Milliseconds since the Unix epoch of the last one; 0 before the first.
inline std::atomic<std::int64_t> lastMs{0};

inline void NotePictureDrawn() {
    count.fetch_add(1, std::memory_order_relaxed);
    lastMs.store(std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count(),
                 std::memory_order_relaxed);
}

} // namespace media::pictures_drawn
