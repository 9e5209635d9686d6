/*
 * Holds one mpv render context and keeps the update callback on it just from create() to
 * release(). free() goes through release(), so the callback is off before the context dies and a
 * second call does nothing.
 */
#include "media/picture/MpvRenderContext.h"

#include <mpv/render.h>

namespace media {

bool MpvRenderContext::create(mpv_handle* mpv, mpv_render_param* params) {
    if (mpv == nullptr || mpv_render_context_create(&context_, mpv, params) < 0) {
        context_ = nullptr;
        return false;
    }
    mpv_render_context_set_update_callback(context_, &EngineWakeup::Callback, &wakeup_);
    return true;
}

void MpvRenderContext::skipFrame() {
    int one = 1;
    // Without this, mpv could wait for the frame's display time and hold up the UI thread.
    int block = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SKIP_RENDERING, &one},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(context_, params);
}

mpv_render_context* MpvRenderContext::release() {
    mpv_render_context* context = context_;
    if (context != nullptr) {
        mpv_render_context_set_update_callback(context, nullptr, nullptr);
        context_ = nullptr;
    }
    // Done even with no context, so no earlier request stays pending.
    wakeup_.clear();
    return context;
}

void MpvRenderContext::free() {
    if (mpv_render_context* context = release()) {
        mpv_render_context_free(context);
    }
}

} // namespace media
