#pragma once

#include "media/picture/EngineWakeup.h"

#include <functional>

struct mpv_handle;
struct mpv_render_context;
struct mpv_render_param;

namespace media {

// The engine's render context of one renderer, the same for every kind: made
// over a core, with an update callback that only posts one call of the
// renderer's `service` to the UI thread (EngineWakeup), and freed with that
// callback taken off it first (mpv calls the callback under the lock that
// setting it takes, so none is running or comes after).
//
// Threading: UI thread only, like the renderer that holds it; the callback
// is EngineWakeup's. Freeing an OpenGL renderer's context needs its GL
// context current: that renderer frees it itself (free()) with it current.
class MpvRenderContext {
public:
    explicit MpvRenderContext(std::function<void()> service) : wakeup_(std::move(service)) {}
    ~MpvRenderContext() { free(); }
    MpvRenderContext(const MpvRenderContext&) = delete;
    MpvRenderContext& operator=(const MpvRenderContext&) = delete;

    // Makes the context over `mpv` with `params` (ended by an invalid one);
    // false when the engine could not.
    bool create(mpv_handle* mpv, mpv_render_param* params);
    mpv_render_context* get() const { return context_; }

    // Takes the engine's request since the last take, if one came.
    bool takeUpdate() { return wakeup_.take(); }
    // Takes the engine's next frame without drawing it.
    void skipFrame();
    // Gives the context away with no callback of ours left on it; null when
    // there is none. Whoever takes it frees it.
    mpv_render_context* release();
    // Frees the context now, if there is one.
    void free();

private:
    mpv_render_context* context_ = nullptr;
    EngineWakeup wakeup_;
};

} // namespace media
