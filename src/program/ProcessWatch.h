#pragma once

#include <QString>
#include <QStringList>

namespace program {

// How long the UI thread may go without answering before the player gives
// up. A device's waits for its engine (up to 10 s for an open) repaint the
// windows every tenth of a second and count as answering (see UiAnswered).
// A build under a sanitizer runs every call several times slower, and
// waits four times as long.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr int kStallSeconds = 24;
#else
inline constexpr int kStallSeconds = 6;
#endif
// How long the start may take, from WatchProcess to the first event loop
// (the lists' first reads are in it).
inline constexpr int kStartSeconds = 2 * kStallSeconds;

// A watch over the process, for a player that must never sit with a window
// that does not paint or answer. When the UI thread has not answered for
// kStallSeconds, or the picture's paints have failed for as long (see
// common/PaintHealth.h), or a library ends the process over a resource it could not
// get (GLib raises SIGTRAP when it cannot make a pipe, a failed allocation
// ends in abort), or the start has not reached the first event loop within
// kStartSeconds, it writes one line on stderr with what ran out and exits
// with status 1, which the kiosk session turns into a restart.
//
// Call once, from main, right after BoundProcess and before the application
// object exists: the watching thread, its semaphore and the signal handlers
// are made now, while there is room for them; none needs a descriptor later.
// From the application object's first event loop on, a timer of the UI
// thread answers every second; the watch ends with the application object.
void WatchProcess();

// Marks the UI thread as answering now: for work on it that runs no event
// loop but paints (a device's wait). UI thread; cheap.
void UiAnswered();

// What the process has used of the limits that can run out, e.g. "open file
// descriptors 15 of 15, address space 812 of 1024 MiB, threads 17"; adds
// to `ranOut` the names of those at their limit ("file descriptors",
// "address space", "threads"). Any thread; opens two descriptors for a
// moment.
QString DescribeLimits(QStringList* ranOut = nullptr);

} // namespace program
