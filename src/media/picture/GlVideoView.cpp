/*
 * Puts a native OpenGL window inside a widget and passes on what the window system sends it. An
 * exposure or a resize calls `redraw` while the window is exposed, and a mouse event goes through
 * `forward` to the window the view covers. Either callback may be empty, so each is tested before
 * its call.
 */
#include "media/picture/GlVideoView.h"

#include <QCoreApplication>
#include <QExposeEvent>
#include <QMouseEvent>
#include <QResizeEvent>

namespace media {

GlVideoWindow::GlVideoWindow() {
    setSurfaceType(QSurface::OpenGLSurface);
}

void GlVideoWindow::exposeEvent(QExposeEvent* /*event*/) {
    if (isExposed() && redraw) {
        redraw();
    }
}

void GlVideoWindow::resizeEvent(QResizeEvent* /*event*/) {
    if (isExposed() && redraw) {
        redraw();
    }
}

void GlVideoWindow::mousePressEvent(QMouseEvent* event) {
    if (forward) {
        forward(*event);
    }
}

void GlVideoWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (forward) {
        forward(*event);
    }
}

void GlVideoWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (forward) {
        forward(*event);
    }
}

void GlVideoWindow::mouseMoveEvent(QMouseEvent* event) {
    if (forward) {
        forward(*event);
    }
}

GlVideoView::GlVideoView() : glWindow_(new GlVideoWindow) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    container_ = QWidget::createWindowContainer(glWindow_, this);
    container_->setAttribute(Qt::WA_TransparentForMouseEvents);
    glWindow_->forward = [this](QMouseEvent& event) { forward(event); };
    // Hidden explicitly, so showing the parent does not bring the view up with it.
    hide();
}

void GlVideoView::clearFrame() {
    // Cleared before the redraw, which reads it through showsFrame() to choose black.
    showsFrame_ = false;
    if (glWindow_->redraw) {
        glWindow_->redraw();
    }
}

bool GlVideoView::canDraw() const {
    return isVisible() && glWindow_->isExposed();
}

void GlVideoView::resizeEvent(QResizeEvent* event) {
    container_->setGeometry(QRect(QPoint(0, 0), event->size()));
}

void GlVideoView::forward(QMouseEvent& event) {
    QWidget* window = cover_.window();
    if (window == nullptr) {
        return;
    }
    // The event's own position is relative to the GL window. With the covered window's corner at
    // (100, 50) on screen, a click at (130, 90) arrives there as (30, 40).
    const QPointF local = window->mapFromGlobal(event.globalPosition());
    QMouseEvent copy(event.type(), local, local, event.globalPosition(), event.button(),
                     event.buttons(), event.modifiers(), event.pointingDevice());
    QCoreApplication::sendEvent(window, &copy);
}

} // namespace media
