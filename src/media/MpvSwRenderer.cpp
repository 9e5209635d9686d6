/*
 * Turns mpv's software-rendered video into QImages and hands them to a VideoSurface. mpv's update
 * callback sets pending_ and queues one call of service(), which asks the context whether a frame
 * is due and either draws it or takes it undrawn. redraw() takes the same drawing path for the
 * frame already shown, provided reset() has not dropped it. The atomics pending_ and posted_ are
 * what the callback shares with the UI thread; context_, hasPicture_ and image_ are left to the UI
 * thread.
 */
#include "media/MpvSwRenderer.h"

#include <mpv/render.h>

#include <cstdlib>

namespace media {

namespace {

// The renderer's fast paths want rows and pixels on 64-byte boundaries.
constexpr std::size_t kAlignment = 64;

QImage AlignedImage(const QSize& size) {
    // Rounds the row up to a multiple of 64 bytes: a width of 1918 needs 7672 bytes and gets 7680.
    // The total is then a multiple of 64 too, which aligned_alloc asks of its size.
    const std::size_t stride =
        (static_cast<std::size_t>(size.width()) * 4 + kAlignment - 1) / kAlignment * kAlignment;
    const std::size_t bytes = stride * static_cast<std::size_t>(size.height());
    void* data = std::aligned_alloc(kAlignment, bytes);
    if (data == nullptr) {
        return {};
    }
    // "bgr0" in memory is 0xXXRRGGBB on a little-endian machine: Qt's RGB32.
    return QImage(
        static_cast<uchar*>(data), size.width(), size.height(), static_cast<qsizetype>(stride),
        QImage::Format_RGB32, [](void* p) { std::free(p); }, data);
}

} // namespace

MpvSwRenderer::MpvSwRenderer(mpv_handle* mpv) {
    char apiType[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, apiType},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv == nullptr || mpv_render_context_create(&context_, mpv, params) < 0) {
        // A null context_ is what valid(), service() and redraw() test, so a failed start leaves
        // an object that can still be called and draws nothing.
        context_ = nullptr;
        error_ = QStringLiteral("The video renderer could not be started");
        return;
    }
    mpv_render_context_set_update_callback(context_, &MpvSwRenderer::Update, this);
}

MpvSwRenderer::~MpvSwRenderer() {
    if (context_ != nullptr) {
        // The callback goes first, so that mpv cannot call Update with a pointer to an object
        // being destroyed. A service() still queued is dropped along with receiver_.
        mpv_render_context_set_update_callback(context_, nullptr, nullptr);
        mpv_render_context_free(context_);
    }
}

mpv_render_context* MpvSwRenderer::release() {
    mpv_render_context* context = context_;
    if (context != nullptr) {
        // As with the core's wakeup: mpv calls this callback under the lock
        // that setting it takes.
        mpv_render_context_set_update_callback(context, nullptr, nullptr);
        context_ = nullptr;
    }
    pending_ = false;
    hasPicture_ = false;
    return context;
}

void MpvSwRenderer::Update(void* self) {
    auto* renderer = static_cast<MpvSwRenderer*>(self);
    // Set before posted_ is looked at: if a call is already queued, that call will find this mark,
    // so a burst of updates costs one event.
    renderer->pending_ = true;
    if (!renderer->posted_.exchange(true)) {
        QMetaObject::invokeMethod(
            &renderer->receiver_,
            [renderer] {
                // Cleared before service() runs, so an update that arrives during the call queues
                // another one instead of being lost.
                renderer->posted_ = false;
                renderer->service();
            },
            Qt::QueuedConnection);
    }
}

void MpvSwRenderer::setSurface(VideoSurface* surface) {
    surface_ = surface;
}

void MpvSwRenderer::service() {
    if (context_ == nullptr || !pending_.exchange(false)) {
        return;
    }
    if ((mpv_render_context_update(context_) & MPV_RENDER_UPDATE_FRAME) == 0) {
        return;
    }
    // After a reset() frames are taken but not drawn until the engine reports one that is really
    // present; from then on the question is not asked again.
    if (!hasPicture_) {
        mpv_render_frame_info info{};
        mpv_render_param param{MPV_RENDER_PARAM_NEXT_FRAME_INFO, &info};
        hasPicture_ = mpv_render_context_get_info(context_, param) >= 0 &&
                      (info.flags & MPV_RENDER_FRAME_INFO_PRESENT) != 0;
    }
    // A skipped frame still goes through render(), because the engine waits for its frame to be
    // taken even when nobody sees it.
    render(!hasPicture_ || !surface_ || surface_->isHidden());
}

void MpvSwRenderer::redraw() {
    if (context_ != nullptr && hasPicture_ && surface_ && !surface_->isHidden()) {
        render(false);
    }
}

void MpvSwRenderer::reset() {
    hasPicture_ = false;
    if (surface_) {
        surface_->clearFrame();
    }
}

void MpvSwRenderer::render(bool skip) {
    int block = 0;
    if (skip) {
        int one = 1;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_SKIP_RENDERING, &one},
            {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        mpv_render_context_render(context_, params);
        return;
    }
    const QSize size = surface_->frameSize();
    if (size.isEmpty()) {
        return;
    }
    const qreal ratio = surface_->devicePixelRatioF();
    // The size is in device pixels, so the ratio is compared as well: a surface may keep its pixel
    // count while its scale changes, and the image must carry the new scale to be painted at the
    // right size.
    if (image_.size() != size || image_.devicePixelRatio() != ratio) {
        // A new image each time the size changes: the surface may still paint
        // the old one, which it keeps alive until then.
        image_ = AlignedImage(size);
        if (image_.isNull()) {
            return;
        }
        image_.setDevicePixelRatio(ratio);
    }
    int sizeParam[2] = {size.width(), size.height()};
    char format[] = "bgr0";
    std::size_t stride = static_cast<std::size_t>(image_.bytesPerLine());
    // constBits: writing through a non-const pointer would detach the image
    // from the surface's copy, which is the one that should see the pixels.
    void* pixels = const_cast<uchar*>(image_.constBits());
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, sizeParam},
        {MPV_RENDER_PARAM_SW_FORMAT, format},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, pixels},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_render(context_, params) < 0) {
        return;
    }
    ++framesRendered_;
    // Reached after a successful draw only, so a failed one leaves the surface with the image it
    // had and framesRendered_ unchanged.
    surface_->setFrame(image_);
}

} // namespace media
