#pragma once

#include "media/EngineLimits.h"

namespace program {

// The heap arenas glibc's malloc may make, at most. By default it makes one
// for each thread that allocates at the same time as another, up to eight
// per core, and each keeps what was freed in it: the decoder's and the
// engine's threads, started afresh for every file and each taking frames of
// that file's size, left one arena with freed frames of every size behind
// them, and resident memory climbed for half an hour. Each arena also
// reserves 64 MiB of address space, which took a 1080p show past a 1 GiB
// address-space limit. Two arenas keep the main thread (painting) apart from
// the decoder's threads; the decoder's threads then share one lock, which
// costs them no measurable CPU (its frames come from its own pools).
//
// A fixed mmap threshold (1 MiB, so that whole frames go back to the system
// when freed) kept the show another 40 MiB lower, but every frame buffer is
// then mapped afresh and faulted in: the longest render on the UI thread
// went from 6-8 ms to 16-17 ms at the panel, and to 26-37 ms at full screen
// for a DVD picture. The engine's demuxer cache is off for local files, and
// its packet queue's bound (demuxer-max-bytes) is what a badly interleaved
// file needs, so neither is changed here.
inline constexpr int kMallocArenas = 2;

struct ProcessBounds {
    bool arenasBounded = false; // malloc took the arena limit
    long openFilesSoft = -1;    // the descriptor limits after start-up
    long openFilesHard = -1;
    // The engine's decoding threads that fit under the user's bound on
    // threads; 0 where there is no bound (the engine's own number).
    int decoderThreads = 0;
};

// The threads the player needs besides its decoder's: its own (the UI, the
// watch, the window system's and the bus's), the engine's (core, demuxer,
// audio, video, worker), and a few that come and go (file checks, folder
// watches).
inline constexpr long kThreadsBesideDecoding = 13;
// Most decoding threads the engine is given.
inline constexpr int kMostDecoderThreads = media::kDecoderThreads;

// Decoding threads for a user allowed `limit` threads in all (-1: no bound)
// who has `othersNow` elsewhere: as many as fit beside the player's others,
// one at least (the decoder then decodes on the engine's thread), at most
// kMostDecoderThreads. 0 with no bound. A frame-threaded decoder that cannot
// make all the threads it was given fails to open, and the file with it.
int DecoderThreadsFor(long limit, long othersNow);

// The threads of every process of `uid`, as the kernel's bound counts them;
// -1 unknown. Opens two descriptors at a time.
long UserTasks(unsigned uid);

// What a player that runs for weeks sets up first thing in main, before any
// thread exists (arenas made before the limit are kept): at most
// kMallocArenas heap arenas, and the soft limits of open descriptors and of
// threads raised to the hard ones, as servers do, so that a low soft limit
// alone costs nothing; and the decoding threads that fit under the bound on
// threads. Main thread, once.
ProcessBounds BoundProcess();

} // namespace program
