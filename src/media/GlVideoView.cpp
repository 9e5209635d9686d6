/*
 * Shows video through a native OpenGL window embedded in a widget that lies over the window it is
 * attached to. Expose and resize events of the native window run the redraw callback, while its
 * mouse events are sent on to the attached window. An event filter on that window keeps the view
 * at full size until setTargetRect gives it a different rectangle.
 */
#include "media/GlVideoView.h"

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
    // This attribute covers only events that Qt delivers to widgets. The native window receives
    // its own mouse input, which is why it also needs the forward callback.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    container_ = QWidget::createWindowContainer(glWindow_, this);
    container_->setAttribute(Qt::WA_TransparentForMouseEvents);
    glWindow_->forward = [this](QMouseEvent& event) { forward(event); };
    hide();
}

GlVideoView::~GlVideoView() {
    if (window_) {
        window_->removeEventFilter(this);
    }
}

void GlVideoView::attach(QWidget* window) {
    if (window_ && window_ != window) {
        window_->removeEventFilter(this);
    }
    window_ = window;
    followWindow_ = true;
    if (window == nullptr) {
        hide();
        // Away from any window, so that closing one never takes the view
        // with it.
        setParent(nullptr);
        return;
    }
    if (parentWidget() != window) {
        setParent(window);
    }
    // Installing the filter again on the same window does not double it: Qt keeps one entry per
    // filter object.
    window->installEventFilter(this);
    setGeometry(window->rect());
    raise();
    // Needed even if the view was visible before, because setParent hides a widget.
    show();
}

void GlVideoView::setTargetRect(const QRect& rect) {
    // All of the window means all of it, also once the window has grown.
    followWindow_ = window_ && rect == window_->rect();
    setGeometry(rect);
}

void GlVideoView::clearFrame() {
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

bool GlVideoView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Resize) {
        follow();
    }
    // The resize is only observed, and the window still handles it itself.
    return QWidget::eventFilter(watched, event);
}

void GlVideoView::follow() {
    if (followWindow_ && window_) {
        setGeometry(window_->rect());
    }
}

void GlVideoView::forward(QMouseEvent& event) {
    if (!window_) {
        return;
    }
    // The position is recomputed through global coordinates because the view may be offset in the
    // window: with the view at (100, 50), a click at its (10, 10) reaches the window as (110, 60).
    const QPointF local = window_->mapFromGlobal(event.globalPosition());
    QMouseEvent copy(event.type(), local, local, event.globalPosition(), event.button(),
                     event.buttons(), event.modifiers(), event.pointingDevice());
    QCoreApplication::sendEvent(window_, &copy);
}

} // namespace media
