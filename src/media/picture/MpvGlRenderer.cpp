/*
 * Runs mpv's OpenGL render context on a GL context it owns and paints the result into the attached
 * view's window. A queued service() takes the engine's update, then either draws the frame or
 * skips it, so that none is left waiting. The window's `redraw` reaches the same draw() for
 * exposures, resizes and clearing, which paints the current frame again or black. mpv's calls that
 * touch GL objects need the context current, on the window for drawing and on the offscreen
 * surface otherwise. A failure on the first frame stops all later drawing and is reported through
 * `failed`.
 */
#include "media/picture/MpvGlRenderer.h"

#include "media/PicturesDrawn.h"
#include "media/picture/MpvSwRenderer.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QThread>
#include <qpa/qplatformnativeinterface.h>

#include <mpv/render_gl.h>

#include <algorithm>
#include <cmath>

namespace media {

namespace {

// mpv hands back as `context` the pointer given beside this function in the init parameters, here
// the QOpenGLContext.
void* ProcAddress(void* context, const char* name) {
    return reinterpret_cast<void*>(static_cast<QOpenGLContext*>(context)->getProcAddress(name));
}

} // namespace

MpvGlRenderer::MpvGlRenderer(mpv_handle* mpv, std::unique_ptr<QOpenGLContext> context,
                             std::unique_ptr<QOffscreenSurface> offscreen)
    : context_(std::move(context)), offscreen_(std::move(offscreen)) {
    char apiType[] = MPV_RENDER_API_TYPE_OPENGL;
    mpv_opengl_init_params init{&ProcAddress, context_.get()};
    // Hardware decoding hands its frames over through the window system's
    // display (VA-API's through EGL on both).
    void* x11 = nullptr;
    void* wayland = nullptr;
    if (auto* app = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        x11 = app->display();
    } else if (QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
               native && QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        wayland = native->nativeResourceForIntegration("wl_display");
    }
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, apiType},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &init},
        {x11 ? MPV_RENDER_PARAM_X11_DISPLAY : MPV_RENDER_PARAM_WL_DISPLAY, x11 ? x11 : wayland},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    // With neither display known, the list ends one entry early, so mpv gets no null display.
    if (x11 == nullptr && wayland == nullptr) {
        params[2] = {MPV_RENDER_PARAM_INVALID, nullptr};
    }
    // The order matters: create() loads GL functions and needs the context already current. On any
    // failure render_ stays empty, which is what valid() reports.
    if (mpv == nullptr || !context_->makeCurrent(offscreen_.get()) ||
        !render_.create(mpv, params)) {
        error_ = QStringLiteral("The OpenGL video renderer could not be started");
    }
}

MpvGlRenderer::~MpvGlRenderer() {
    // Takes the `redraw` callback, which holds `this`, off a window that may outlive the renderer.
    setView(nullptr);
    if (render_.get() != nullptr) {
        context_->makeCurrent(offscreen_.get());
        render_.free();
        context_->doneCurrent();
    }
}

std::function<void()> MpvGlRenderer::release() {
    // Taken out first, which also ends the engine's update callback. From here render_ is empty,
    // and the returned job alone owns the render context.
    mpv_render_context* render = render_.release();
    setView(nullptr);
    hasPicture_ = false;
    if (render == nullptr) {
        return {};
    }
    // The GL context goes with the job, to be made current wherever it runs:
    // a context with no thread is taken by the first that makes it its own.
    context_->doneCurrent();
    context_->moveToThread(nullptr);
    QOpenGLContext* context = context_.release();
    QOffscreenSurface* offscreen = offscreen_.release();
    return [render, context, offscreen] {
        context->moveToThread(QThread::currentThread());
        context->makeCurrent(offscreen);
        mpv_render_context_free(render);
        context->doneCurrent();
        delete context;
        // The surface is the UI thread's.
        offscreen->deleteLater();
    };
}

// A view of another kind casts to null and leaves the renderer with no view; frames are then
// skipped.
void MpvGlRenderer::setView(VideoView* view) {
    if (view_) {
        view_->glWindow()->redraw = nullptr;
    }
    view_ = dynamic_cast<GlVideoView*>(view);
    if (view_) {
        view_->glWindow()->redraw = [this] { draw(); };
    }
}

void MpvGlRenderer::service(bool /*waiting*/) {
    if (render_.get() == nullptr || !render_.takeUpdate()) {
        return;
    }
    if ((mpv_render_context_update(render_.get()) & MPV_RENDER_UPDATE_FRAME) == 0) {
        return;
    }
    // Asked only until a picture is found; the answer holds until reset() or release().
    if (!hasPicture_) {
        mpv_render_frame_info info{};
        mpv_render_param param{MPV_RENDER_PARAM_NEXT_FRAME_INFO, &info};
        hasPicture_ = mpv_render_context_get_info(render_.get(), param) >= 0 &&
                      (info.flags & MPV_RENDER_FRAME_INFO_PRESENT) != 0;
    }
    // Drawn at once, also inside a device's wait: unlike the software
    // surface, the view needs no paint of Qt's to show it.
    if (hasPicture_ && view_) {
        view_->showFrame();
    }
    // The tests run left to right, so draw() is tried only when its result could be seen. Any
    // miss, a failed draw included, still takes the frame from the engine.
    if (!hasPicture_ || !view_ || !view_->canDraw() || !draw()) {
        skip();
        return;
    }
    // Counted after the draw, so draw() sees zero for the whole of the first frame.
    ++framesRendered_;
    pictures_drawn::NotePictureDrawn();
}

void MpvGlRenderer::reset() {
    hasPicture_ = false;
    forgetPictureSmall();
    if (render_.get() != nullptr) {
        // A frame nobody takes would hold the engine's video output up.
        skip();
    }
    // With hasPicture_ now false, this draw paints black over the last file's picture.
    if (view_ && view_->canDraw()) {
        draw();
    }
}

void MpvGlRenderer::skip() {
    context_->makeCurrent(offscreen_.get());
    render_.skipFrame();
}

// True only when mpv rendered a frame; painting black returns false, though it is swapped to the
// screen as well.
bool MpvGlRenderer::draw() {
    if (!view_ || !context_ || failed_) {
        return false;
    }
    GlVideoWindow* window = view_->glWindow();
    if (!window->isExposed() || !context_->makeCurrent(window)) {
        return false;
    }
    const qreal ratio = window->devicePixelRatio();
    // GL works in device pixels: a window 641 wide at a ratio of 1.5 gives 961.5, rounded to 962.
    const QSize size(static_cast<int>(std::lround(window->width() * ratio)),
                     static_cast<int>(std::lround(window->height() * ratio)));
    QOpenGLFunctions* gl = context_->functions();
    bool drawn = false;
    if (hasPicture_ && view_->showsFrame() && render_.get() != nullptr && !size.isEmpty()) {
        if (!source_.isEmpty() && !display_.isEmpty()) {
            tellPictureSmall(MpvSwRenderer::HalfSizeOrLess(size, display_, sizeInFile()));
        }
        // Read with the window current, since the default framebuffer belongs to the current
        // surface. The last 0 leaves the internal format unknown to mpv.
        mpv_opengl_fbo fbo{static_cast<int>(context_->defaultFramebufferObject()), size.width(),
                           size.height(), 0};
        // GL counts rows from the bottom, so the picture must be flipped to stand upright in a
        // window.
        int flip = 1;
        int block = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
            {MPV_RENDER_PARAM_FLIP_Y, &flip},
            {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        drawn = mpv_render_context_render(render_.get(), params) >= 0;
        // Checked until one frame has been counted, before the swap, so a bad first frame is not
        // presented. Later frames skip these GL queries.
        if (framesRendered_ == 0 &&
            (!drawn || gl->glGetError() != GL_NO_ERROR || failFirstFrame ||
             gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)) {
            fail();
            return false;
        }
    } else {
        gl->glViewport(0, 0, size.width(), size.height());
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    }
    context_->swapBuffers(window);
    // mpv is told of a swap only when it showed a frame of its own, not for black.
    if (drawn) {
        mpv_render_context_report_swap(render_.get());
    }
    return drawn;
}

void MpvGlRenderer::fail() {
    // Set at once, so draws that come before the queued call runs return early.
    failed_ = true;
    // Told on a later turn, from outside the renderer: whoever is told
    // may put another renderer in its place.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [tell = failed] {
            if (tell) {
                tell();
            }
        },
        Qt::QueuedConnection);
}

bool MpvGlRenderer::halfSizeOrLess(QSize target, QSize source) const {
    // The source stands for the display size too, so its pixels count as square. A 1920x1080
    // source in a 960x540 target gives a 960x540 picture, exactly half, and counts as small.
    return MpvSwRenderer::HalfSizeOrLess(target, source, source);
}

} // namespace media
