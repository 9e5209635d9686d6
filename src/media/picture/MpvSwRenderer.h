#pragma once

#include "media/picture/MpvRenderContext.h"
#include "media/picture/VideoRenderer.h"
#include "media/picture/VideoSurface.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

struct mpv_handle;

namespace media {

// Draws the engine's video with libmpv's software renderer into a
// VideoSurface, while the surface paints (see VideoSurface: straight into the
// window's buffer where it can).
//
// Threading: made, used and destroyed on the UI thread, which is the render
// thread. The engine's update callback only marks a frame as pending and posts
// one queued call of service(); it never calls mpv. Rendering never blocks on
// the frame's display time. The engine's video output waits (up to a fraction
// of a second, then drops the frame) until a frame it handed over is
// rendered, so every frame is taken: painted soon after, or taken without
// drawing when the surface cannot show it, when the paint it asked for has not
// come by the next frame, and during a device's wait (no event loop runs
// then; the next paint draws the frame taken last). A frame the engine gave
// up waiting for (this thread held past that moment) is its current frame,
// and the next paint draws it too: service() finds the engine asking with no
// frame waiting, or, for a file's first frame, firstFrameShown() says so.
//
// The render context must exist before a file with video is loaded (the
// engine's video output finds no renderer otherwise), so the device makes this
// right after the core.
class MpvSwRenderer : public VideoRenderer {
public:
    explicit MpvSwRenderer(mpv_handle* mpv);
    ~MpvSwRenderer() override;
    MpvSwRenderer(const MpvSwRenderer&) = delete;
    MpvSwRenderer& operator=(const MpvSwRenderer&) = delete;

    bool valid() const override { return context_.get() != nullptr; }
    std::function<void()> release() override;
    QString error() const override { return error_; }
    VideoView* makeView() const override { return new VideoSurface; }
    bool drawsIn(const VideoView& view) const override {
        return dynamic_cast<const VideoSurface*>(&view) != nullptr;
    }
    void setView(VideoView* view) override { setSurface(dynamic_cast<VideoSurface*>(view)); }
    bool halfSizeOrLess(QSize target, QSize source) const override {
        return HalfSizeOrLess(target, source, source);
    }

    // The surface frames go to; null sends them nowhere (they are still taken
    // from the engine, which would otherwise stall waiting for us). A new
    // surface draws the frame taken last, if the file has one.
    void setSurface(VideoSurface* surface);
    // Takes on what the engine has asked for since the last call, if
    // anything: a frame is left to the surface's next paint, or, `waiting`
    // (inside a device's wait, where no paint comes), taken at once.
    void service(bool waiting = false) override;
    // A new file: nothing is drawn (the surface shows black) until the
    // engine hands over the file's first frame.
    void reset() override;
    void firstFrameShown() override;

    std::int64_t framesRendered() const override { return framesRendered_; }

    // Where the engine draws a picture of `display` size (decoded `source`)
    // in a target of `target`: as large as fits with the aspect kept, in
    // whole pixels as the engine truncates them. Empty when unknown.
    static QSize PictureSize(QSize target, QSize display, QSize source);
    // The part of `target` to hand the engine, so that the picture in it is
    // an even number of pixels wide: swscale draws an odd-width RGB picture
    // through its full-chroma path, at three times the cost. One row or
    // column of the picture less at most, its left and top edges where the
    // engine would put them; the rest of `target` is left to fill.
    static QRect EvenPictureTarget(QSize target, QSize display, QSize source);
    // `area` of a `size` buffer of `stride` bytes a row, of which `room`
    // bytes may be written, where the engine may draw: it writes the area's
    // rows, and swscale runs up to 32 pixels past the end of each, so an
    // area near the right of the buffer's last row needs bytes beyond it,
    // which only the rows of a window's buffer below may give. Where they
    // are not there, the whole buffer, at the slow path's cost.
    static QRect WritableTarget(const QRect& area, QSize size, qsizetype stride, qsizetype room);
    // `picture`, a rectangle of a `size` buffer whose first pixel is at
    // `address` and whose rows are `stride` bytes apart, moved left or right
    // by at most 8 pixels so that its first pixel is on a 64-byte boundary,
    // where the buffer has room for that; otherwise as it is. The engine
    // draws into any other start through a copy of the whole picture at
    // every frame; 8 pixels off the middle of the bars beside a pillarboxed
    // picture are not seen.
    static QRect AlignedPicture(const QRect& picture, QSize size, std::uintptr_t address,
                                qsizetype stride);
    // Whether a picture of `display` size (decoded `source`) drawn as large
    // as fits in `target` is at most half the source's width and height.
    static bool HalfSizeOrLess(QSize target, QSize display, QSize source);
    // The rectangle of `area` that the engine draws the picture in, where a
    // target of just that rectangle gets the same picture; otherwise `area`.
    // The engine clears what its target holds beside the picture at every
    // frame, which the bars of a picture at full screen make a few megabytes.
    static QRect PictureRect(const QRect& area, QSize display, QSize source);

private:
    bool draw(uchar* pixels, qsizetype stride, QSize size, qsizetype room);

    MpvRenderContext context_{[this] { service(); }};
    QString error_;
    QPointer<VideoSurface> surface_;
    bool hasPicture_ = false;
    const char* scaler_ = nullptr; // the one last asked for
    // Where the black around the last picture was filled in: while a frame
    // goes to the same place, and the surface says nothing there changed,
    // the black is still there.
    struct Filled {
        // The buffer: a window's that was made again comes out another size
        // (`room` follows its height), often at another place.
        const uchar* pixels = nullptr;
        qsizetype stride = 0;
        qsizetype room = 0;
        QSize size;
        QRect handed;
        qint64 placement = -1;
        bool operator==(const Filled&) const = default;
    };
    Filled filled_;
    std::int64_t framesRendered_ = 0;
};

} // namespace media
