#pragma once

#include <functional>

struct mpv_handle;

namespace media {

// Destroys a core left behind on a detached thread of its own: freeing its
// render context (`freeRender`, which may be empty) and destroying the core
// both wait for the core's threads, one of which may be in a read that never
// comes back, so neither happens on the UI thread. Without a thread to wait
// in, the core stays as it is, for good.
void RetireCore(mpv_handle* handle, std::function<void()> freeRender);
// Cores left behind, of every device, that are not destroyed yet.
int CoresStopping();

} // namespace media
