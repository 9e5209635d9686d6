#pragma once

#include "media/picture/VideoRenderer.h"
#include "media/picture/WindowCover.h"

#include <QImage>
#include <QRect>
#include <QWidget>

#include <functional>

class QPainter;

namespace media {

// The widget the picture is painted in. It is a child of the window the
// picture belongs to and covers that window's client area, or the rectangle
// it was given in it.
//
// The picture is drawn while the surface paints: whoever renders it (the
// libmpv device's renderer) sets drawFrame, says newFrame() when the engine
// has a frame for it, and is asked from paintEvent to draw the current frame
// at the surface's size into the pixels given. When the window's buffer is a
// 32-bit RGB image at pixel ratio 1 (X11's shared-memory backing store), those
// pixels are the surface's own rectangle in it, so a frame is written once,
// where the window system takes it from; otherwise (Wayland's buffer with
// alpha, a scaled screen, a grab into a pixmap) it is drawn into an image of
// the surface's and that is painted. A move or a resize simply paints again:
// the current frame is drawn at the new size.
//
// The surface takes no mouse input: a click on the picture is a click on the
// window below it.
//
// UI thread only.
class VideoSurface : public QWidget, public VideoView {
    Q_OBJECT

public:
    // Draws the current frame at `size` into `pixels` (4 bytes a pixel in
    // Qt's RGB32 order, `stride` bytes a row); false when there is none.
    // `room`: how many bytes from `pixels` on may be written, at least
    // `stride` times the height (the rows of a window's buffer below the
    // area count too).
    using DrawFrame =
        std::function<bool(uchar* pixels, qsizetype stride, QSize size, qsizetype room)>;

    VideoSurface();
    ~VideoSurface() override;

    QWidget* widget() override { return this; }

    // Becomes a child of `window` and covers its client area (and follows its
    // size) until setTargetRect says otherwise; a null window hides the
    // surface.
    void attach(QWidget* window) override;
    QWidget* target() const override { return cover_.window(); }
    // Covers `rect`, in the window's coordinates, from now on; the window's
    // whole client rectangle goes on following the window's size.
    void setTargetRect(const QRect& rect) override;

    // The size, in device pixels, that frames are drawn at.
    QSize frameSize() const;
    // The engine has a frame: the surface paints soon and draws it then.
    void newFrame();
    // The same, painted at once (with whatever else of the window waits to
    // be painted): a request for a paint later would cost every frame one
    // more round of the event loop.
    void paintFrame();
    // Drops the picture: the surface paints black until the next frame.
    void clearFrame() override;
    bool hasFrame() const { return hasFrame_; }
    // Whether a paint asked for now would come: the surface is shown in a
    // window the window system shows.
    bool canPaint() const;
    // Whether a newFrame() has not been painted yet.
    bool framePending() const { return frameSerial_ != paintedSerial_; }

    DrawFrame drawFrame;

    // How many different frames were painted, the size the last one was
    // drawn at, and how many paints wrote straight into the window's buffer
    // (for measurements and tests).
    qint64 framesPainted() const { return framesPainted_; }
    QSize lastDrawnSize() const { return lastDrawnSize_; }
    qint64 directPaints() const { return directPaints_; }
    // Paints that could not start, the window having no buffer to paint
    // into (see common/PaintHealth.h).
    qint64 failedPaints() const { return failedPaints_; }

    // Changes whenever the pixels around the picture in the window's buffer
    // may no longer be what the last paint left there: the surface moved,
    // was resized, shown, hidden or given to another window, or a paint did
    // not draw the frame straight into the buffer. Whoever draws the frame
    // may leave what it drew around the picture alone while this stays.
    qint64 placement() const { return placement_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool drawDirect(QPainter& painter);
    bool drawThroughImage(QPainter& painter);

    WindowCover cover_{*this};
    bool hasFrame_ = false;
    QImage image_; // the frame, when it cannot be drawn in the window's buffer
    qint64 frameSerial_ = 0;
    qint64 paintedSerial_ = 0;
    qint64 framesPainted_ = 0;
    qint64 directPaints_ = 0;
    qint64 failedPaints_ = 0;
    qint64 placement_ = 0;
    QSize lastDrawnSize_;
};

} // namespace media
