#pragma once

namespace media {

// The scaler for a picture drawn larger than its source (a sharp one, so
// that a small video at full screen stays sharp), and for one drawn at its
// size or smaller (a cheap one that leaves no false rings or moire). The
// "area" filter would take half the bilinear one's taps for a 1080p picture
// at the panel, but leaves false rings on a zone plate drawn that small.
// Lanczos is most of what a DVD picture at full screen costs: swscale takes
// 70% of the player's time there, on a CPU whose AVX2 gathers (its
// horizontal pass) are slow. Bicubic costs a quarter less but is softer on
// a zone plate (1.7 dB further from the engine's own lanczos picture), so
// the sharp one stays.
inline constexpr const char* kUpscaler = "lanczos";
inline constexpr const char* kDownscaler = "bilinear";

} // namespace media
