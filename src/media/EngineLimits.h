#pragma once

namespace media {

// The decoder's threads, where the process may make as many as it likes.
inline constexpr int kDecoderThreads = 4;

} // namespace media
