#pragma once

#include "media/picture/GlVideoView.h"
#include "media/picture/MpvRenderContext.h"
#include "media/picture/VideoRenderer.h"

#include <QObject>
#include <QPointer>
#include <QSize>

#include <atomic>
#include <memory>

class QOffscreenSurface;
class QOpenGLContext;

struct mpv_handle;

namespace media {

// Draws the engine's video with libmpv's OpenGL renderer into a GlVideoView,
// the engine decoding in hardware where it can, its frames staying on the GPU.
// The engine fits the picture as the software path does: as large as fits,
// its aspect kept, black around it.
//
// The GL context is the renderer's own, not the view's: the render context
// must exist before a file with video is loaded, when no window may be shown
// yet, and the engine's GL objects live in the context they were made in. It
// is current on an offscreen surface while there is no window to draw in.
//
// Threading: made, used and destroyed on the UI thread, which is the render
// thread. The engine's update callback only marks a frame as pending and posts
// one queued call of service(); it never calls mpv. A frame is drawn as it is
// taken, with the context current on the view's window, and never waits for
// its display time. The render context is freed with its GL context current
// in every path: here on the UI thread, or, once given away by release(), on
// whatever thread runs the job it returns (the context goes with it).
class MpvGlRenderer : public VideoRenderer {
public:
    // Over `context`, already made, current on `offscreen`, and found fit to
    // use; takes both. Invalid (error()) when the engine's GL renderer could
    // not start on it.
    MpvGlRenderer(mpv_handle* mpv, std::unique_ptr<QOpenGLContext> context,
                  std::unique_ptr<QOffscreenSurface> offscreen);
    ~MpvGlRenderer() override;
    MpvGlRenderer(const MpvGlRenderer&) = delete;
    MpvGlRenderer& operator=(const MpvGlRenderer&) = delete;

    bool valid() const override { return render_.get() != nullptr; }
    QString error() const override { return error_; }
    std::function<void()> release() override;
    VideoView* makeView() const override { return new GlVideoView; }
    bool drawsIn(const VideoView& view) const override {
        return dynamic_cast<const GlVideoView*>(&view) != nullptr;
    }
    void setView(VideoView* view) override;
    void service(bool waiting = false) override;
    void reset() override;
    std::int64_t framesRendered() const override { return framesRendered_; }
    bool halfSizeOrLess(QSize target, QSize source) const override;

    // Set by a test, every renderer's first frame counts as one the driver
    // failed to draw, where its GL error would be seen; never set otherwise.
    static inline bool failFirstFrame = false;

private:
    void skip();
    // Draws the current frame (or black, without one) into the view's window.
    bool draw();
    void fail();

    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOffscreenSurface> offscreen_;
    MpvRenderContext render_{[this] { service(); }};
    QString error_;
    QPointer<GlVideoView> view_;
    bool hasPicture_ = false;
    bool failed_ = false;
    std::int64_t framesRendered_ = 0;
};

} // namespace media
