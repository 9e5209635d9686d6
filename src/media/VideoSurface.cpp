#include "media/VideoSurface.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace media {

namespace {
// Whether the pixels' alpha reaches the screen: a Wayland compositor blends
// a window's buffer by it. An X server without a compositing manager does
// not, though Qt's buffer there has alpha too, and making it opaque would
// cost a pass over every frame for nothing.
bool TargetHasAlpha(QPainter& painter) {
    static const bool compositorBlends =
        QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    if (!compositorBlends) {
        return false;
    }
    const QPaintDevice* device =
        painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    return device && device->devType() == QInternal::Image &&
           static_cast<const QImage*>(device)->hasAlphaChannel();
}
} // namespace

VideoSurface::VideoSurface() {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Every paint covers the whole widget, black bars included.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

VideoSurface::~VideoSurface() {
    if (window_) {
        window_->removeEventFilter(this);
    }
}

void VideoSurface::attach(QWidget* window) {
    if (window_ && window_ != window) {
        window_->removeEventFilter(this);
    }
    window_ = window;
    followWindow_ = true;
    if (window == nullptr) {
        hide();
        // Away from any window, so that closing one never takes the surface
        // with it.
        setParent(nullptr);
        return;
    }
    attaching_ = true;
    if (parentWidget() != window) {
        setParent(window);
    }
    window->installEventFilter(this);
    setGeometry(window->rect());
    raise();
    show();
    attaching_ = false;
    askForFrame();
}

void VideoSurface::setTargetRect(const QRect& rect) {
    // All of the window means all of it, also once the window has grown
    // (a full-screen window whose final size comes after it was shown).
    followWindow_ = window_ && rect == window_->rect();
    setGeometry(rect);
}

QSize VideoSurface::frameSize() const {
    const qreal ratio = devicePixelRatioF();
    return {static_cast<int>(std::lround(width() * ratio)),
            static_cast<int>(std::lround(height() * ratio))};
}

void VideoSurface::setFrame(const QImage& frame) {
    frame_ = frame;
    ++frameSerial_;
    update();
}

void VideoSurface::clearFrame() {
    frame_ = QImage();
    update();
}

void VideoSurface::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (frame_.isNull()) {
        painter.fillRect(event->rect(), Qt::black);
        return;
    }
    const QSizeF size = frame_.deviceIndependentSize();
    if (size == QSizeF(this->size())) {
        painter.drawImage(QPointF(0, 0), frame_);
    } else {
        // A frame of the old size, until the new one comes: fit it in, aspect
        // ratio kept, black around it.
        painter.fillRect(rect(), Qt::black);
        const QSizeF fitted = size.scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
        const QRectF target(
            QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, frame_);
    }
    if (TargetHasAlpha(painter)) {
        // The renderer leaves the fourth byte of a pixel as it likes (often
        // 0), and an RGB32 frame is copied as it stands into a window buffer
        // with alpha (Wayland's): the compositor would then blend the picture
        // with what lies behind the window. Black under what was drawn makes
        // every pixel opaque and leaves its colour as it is.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
        painter.fillRect(event->rect(), Qt::black);
    }
    if (paintedSerial_ != frameSerial_) {
        paintedSerial_ = frameSerial_;
        ++framesPainted_;
    }
}

void VideoSurface::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    askForFrame();
}

void VideoSurface::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    askForFrame();
}

bool VideoSurface::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Resize) {
        follow();
    }
    return QWidget::eventFilter(watched, event);
}

void VideoSurface::follow() {
    if (followWindow_ && window_) {
        setGeometry(window_->rect());
    }
}

void VideoSurface::askForFrame() {
    if (!attaching_ && frameNeeded) {
        frameNeeded();
    }
}

} // namespace media
