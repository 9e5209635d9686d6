/*
 * Hands a core to a detached thread, which frees the render context before the core, as mpv
 * requires, and counts those unfinished.
 */
#include "media/mpv/MpvCoreRetire.h"

#include <mpv/client.h>

#include <atomic>
#include <system_error>
#include <thread>
#include <utility>

namespace media {

namespace {
std::atomic<int> g_stopping{0};
} // namespace

void RetireCore(mpv_handle* handle, std::function<void()> freeRender) {
    // Counted before the thread starts, so its decrement cannot come first.
    ++g_stopping;
    try {
        std::thread([handle, freeRender = std::move(freeRender)] {
            if (freeRender) {
                freeRender();
            }
            mpv_terminate_destroy(handle);
            --g_stopping;
        }).detach();
    } catch (const std::system_error&) {
        --g_stopping;
    }
}

int CoresStopping() {
    return g_stopping.load();
}

} // namespace media
