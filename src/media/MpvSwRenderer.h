#pragma once

#include "media/VideoSurface.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>

struct mpv_handle;
struct mpv_render_context;

namespace media {

// Draws the engine's video with libmpv's software renderer into an image that
// a VideoSurface paints. Another renderer (GPU) would take the same place
// with the same few calls.
//
// Threading: made, used and destroyed on the UI thread, which is the render
// thread. The engine's update callback only marks a frame as pending and posts
// one queued call of service(); it never calls mpv. Rendering never blocks on
// the frame's display time.
//
// The render context must exist before a file with video is loaded (the
// engine's video output finds no renderer otherwise), so the device makes this
// right after the core.
class MpvSwRenderer {
public:
    explicit MpvSwRenderer(mpv_handle* mpv);
    ~MpvSwRenderer();
    MpvSwRenderer(const MpvSwRenderer&) = delete;
    MpvSwRenderer& operator=(const MpvSwRenderer&) = delete;

    bool valid() const { return context_ != nullptr; }
    // Gives the render context away with no callback of ours left on it, for
    // whoever frees it (before its core goes); the renderer draws nothing
    // from then on.
    mpv_render_context* release();
    const QString& error() const { return error_; }

    // The surface frames go to; null sends them nowhere (they are still taken
    // from the engine, which would otherwise stall waiting for us).
    void setSurface(VideoSurface* surface);
    // Renders what the engine has asked for since the last call, if anything.
    void service();
    // Draws the current frame again, at once, at the surface's present size.
    void redraw();
    // A new file: nothing is drawn (the surface shows black) until the
    // engine hands over the file's first frame.
    void reset();

    std::int64_t framesRendered() const { return framesRendered_; }

private:
    static void Update(void* self);
    void render(bool skip);

    mpv_render_context* context_ = nullptr;
    QString error_;
    QPointer<VideoSurface> surface_;
    QObject receiver_; // where the queued services run
    std::atomic<bool> pending_{false};
    std::atomic<bool> posted_{false};
    bool hasPicture_ = false;
    QImage image_;
    std::int64_t framesRendered_ = 0;
};

} // namespace media
