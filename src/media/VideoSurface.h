#pragma once

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

namespace media {

// The widget the picture is painted in. It is a child of the window the
// picture belongs to and covers that window's client area, or the rectangle
// it was given in it. It only paints the frames it is handed: whoever renders
// them (the libmpv device's renderer) listens to frameNeeded and hands it a
// frame of frameSize() at once, so a move or a resize shows the current
// picture at its new size without waiting for the next frame.
//
// The surface takes no mouse input: a click on the picture is a click on the
// window below it.
//
// UI thread only.
class VideoSurface : public QWidget {
    Q_OBJECT

public:
    VideoSurface();
    ~VideoSurface() override;

    // Becomes a child of `window` and covers its client area (and follows its
    // size) until setTargetRect says otherwise; a null window hides the
    // surface. The current frame is drawn again at the new size before this
    // returns.
    void attach(QWidget* window);
    QWidget* target() const { return window_; }
    // Covers `rect`, in the window's coordinates, from now on; the window's
    // whole client rectangle goes on following the window's size.
    void setTargetRect(const QRect& rect);

    // The size, in device pixels, that frames should have.
    QSize frameSize() const;
    // Shows `frame` (a shallow copy is kept; its pixels may change behind the
    // surface's back, which only ever means the next frame is shown early).
    void setFrame(const QImage& frame);
    // Drops the picture: the surface paints black until the next frame.
    void clearFrame();
    const QImage& frame() const { return frame_; }

    // How many different frames were painted (for measurements and tests).
    qint64 framesPainted() const { return framesPainted_; }

    // Asked for a frame of frameSize(), from inside attach, a resize or a show.
    std::function<void()> frameNeeded;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void askForFrame();

    QPointer<QWidget> window_;
    bool followWindow_ = true;
    bool attaching_ = false;
    QImage frame_;
    qint64 frameSerial_ = 0;
    qint64 paintedSerial_ = 0;
    qint64 framesPainted_ = 0;
};

} // namespace media
