#pragma once

#include "media/picture/VideoRenderer.h"
#include "media/picture/WindowCover.h"

#include <QWidget>
#include <QWindow>

#include <functional>

namespace media {

// The native window an OpenGL renderer draws in. It gets its own input from
// the window system: mouse events are handed on to `forward`, and exposures
// and resizes ask for the picture again (`redraw`).
class GlVideoWindow : public QWindow {
    Q_OBJECT

public:
    GlVideoWindow();

    std::function<void()> redraw;
    std::function<void(QMouseEvent& event)> forward;

protected:
    void exposeEvent(QExposeEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};

// The view of the OpenGL renderer: a window container (a native child
// window, which leaves the rest of the top-level window to Qt's raster
// painting) that stands where the software path's VideoSurface stands, with
// the same rules: a child of the window the picture belongs to, covering its
// client area or the rectangle given. The picture is drawn by the renderer
// into glWindow(), whenever a frame comes and whenever the window system
// asks for it; until the renderer has a frame it shows black.
//
// The native window would take the clicks on the picture from the window
// below, which the software surface lets through: they are handed on to that
// window, as if the view took no input. Its pointer is the window below's
// (Qt's container passes it on): none in full screen, where the form hides
// it.
//
// UI thread only.
class GlVideoView : public QWidget, public VideoView {
    Q_OBJECT

public:
    GlVideoView();

    QWidget* widget() override { return this; }
    void attach(QWidget* window) override { cover_.attach(window); }
    QWidget* target() const override { return cover_.window(); }
    void setTargetRect(const QRect& rect) override { cover_.setTargetRect(rect); }
    void clearFrame() override;

    GlVideoWindow* glWindow() const { return glWindow_; }
    // Whether the frame drawn last is to be shown: clearFrame() puts black
    // in its place until showFrame() says a new one came.
    bool showsFrame() const { return showsFrame_; }
    void showFrame() { showsFrame_ = true; }
    // Whether a frame drawn now would reach the screen.
    bool canDraw() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void forward(QMouseEvent& event);

    GlVideoWindow* glWindow_; // owned by the container
    QWidget* container_;
    WindowCover cover_{*this};
    bool showsFrame_ = false;
};

} // namespace media
