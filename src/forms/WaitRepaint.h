#pragma once

namespace forms {

// Keeps the application's windows painted while the UI thread waits for the
// media engine, so that a window uncovered during a long open shows itself
// again instead of what lay over it. The media device calls it, paced, during
// its waits; true when it painted any window.
//
// It only paints: each visible window paints what was already due (the
// changes a handler made just before the command) and hands all of its
// pixels to the window system again, at once, with no event loop run. No
// timer fires, no input is read and no queued call is delivered, so no
// handler of the program runs while a command waits; what the window system
// reported meanwhile is handled once the wait is over.
//
// UI thread only.
bool RepaintWindows();

} // namespace forms
