#include "media/picture/VideoSurface.h"

#include "common/PaintHealth.h"
#include "media/PicturesDrawn.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace media {

namespace {

// The renderer's fast paths want rows and pixels on 64-byte boundaries.
constexpr std::size_t kAlignment = 64;

QImage AlignedImage(const QSize& size) {
    const std::size_t stride =
        (static_cast<std::size_t>(size.width()) * 4 + kAlignment - 1) / kAlignment * kAlignment;
    const std::size_t bytes = stride * static_cast<std::size_t>(size.height());
    void* data = std::aligned_alloc(kAlignment, bytes);
    if (data == nullptr) {
        return {};
    }
    // "bgr0" in memory is 0xXXRRGGBB on a little-endian machine: Qt's RGB32.
    return QImage(
        static_cast<uchar*>(data), size.width(), size.height(), static_cast<qsizetype>(stride),
        QImage::Format_RGB32, [](void* p) { std::free(p); }, data);
}

std::int64_t MonotonicMs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

QImage* TargetImage(QPainter& painter) {
    QPaintDevice* device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    return device && device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
}

// Whether the pixels' alpha reaches the screen: a Wayland compositor blends
// a window's buffer by it. An X server without a compositing manager does
// not, though Qt's buffer there may have alpha too, and making it opaque
// would cost a pass over every frame for nothing.
bool TargetHasAlpha(QPainter& painter) {
    static const bool compositorBlends =
        QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    if (!compositorBlends) {
        return false;
    }
    const QImage* image = TargetImage(painter);
    return image && image->hasAlphaChannel();
}

// Whether `image`, the buffer of `window`, is 32-bit RGB whose fourth byte
// nobody looks at. Qt's X11 buffer is ARGB32_Premultiplied also for an
// opaque window, for quicker blending; the X server drops that byte on a
// window without an alpha channel, which only a translucent one has.
bool OpaqueRgb(const QImage& image, const QWidget& window) {
    if (image.format() == QImage::Format_RGB32) {
        return true;
    }
    static const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    return x11 && image.format() == QImage::Format_ARGB32_Premultiplied &&
           !window.testAttribute(Qt::WA_TranslucentBackground);
}

} // namespace

VideoSurface::VideoSurface() {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Every paint covers the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

VideoSurface::~VideoSurface() = default;

void VideoSurface::attach(QWidget* window) {
    cover_.attach(window);
    if (window != nullptr) {
        update();
    }
}

void VideoSurface::setTargetRect(const QRect& rect) {
    cover_.setTargetRect(rect);
}

QSize VideoSurface::frameSize() const {
    const qreal ratio = devicePixelRatioF();
    return {static_cast<int>(std::lround(width() * ratio)),
            static_cast<int>(std::lround(height() * ratio))};
}

bool VideoSurface::canPaint() const {
    const QWindow* handle = isVisible() ? window()->windowHandle() : nullptr;
    return handle && handle->isExposed();
}

void VideoSurface::newFrame() {
    hasFrame_ = true;
    ++frameSerial_;
    update();
}

void VideoSurface::paintFrame() {
    hasFrame_ = true;
    ++frameSerial_;
    repaint();
}

void VideoSurface::clearFrame() {
    hasFrame_ = false;
    paintedSerial_ = frameSerial_;
    image_ = QImage();
    update();
}

bool VideoSurface::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        ++placement_;
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void VideoSurface::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (!painter.isActive()) {
        // No buffer to paint into (Qt has said why): nothing is drawn, and
        // the frame stays pending for a paint that can start.
        ++failedPaints_;
        if (paint_health::failingSinceMs.load() == 0) {
            paint_health::failingSinceMs.store(MonotonicMs());
        }
        return;
    }
    paint_health::failingSinceMs.store(0);
    const bool direct = hasFrame_ && drawFrame && !size().isEmpty() && drawDirect(painter);
    if (!direct) {
        // Whatever this paint leaves in the window's buffer, it is not what
        // a frame drawn there left.
        ++placement_;
    }
    if (!direct && (!hasFrame_ || !drawFrame || size().isEmpty() || !drawThroughImage(painter))) {
        painter.fillRect(event->rect(), Qt::black);
        return;
    }
    if (paintedSerial_ != frameSerial_) {
        paintedSerial_ = frameSerial_;
        ++framesPainted_;
        pictures_drawn::NotePictureDrawn();
    }
}

bool VideoSurface::drawDirect(QPainter& painter) {
    QImage* target = TargetImage(painter);
    if (target == nullptr || !OpaqueRgb(*target, *window()) || target->devicePixelRatio() != 1.0 ||
        devicePixelRatioF() != 1.0) {
        return false;
    }
    const QTransform transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxTranslate ||
        transform.dx() != std::floor(transform.dx()) ||
        transform.dy() != std::floor(transform.dy())) {
        return false;
    }
    const QRect area(QPoint(static_cast<int>(transform.dx()), static_cast<int>(transform.dy())),
                     size());
    if (!target->rect().contains(area)) {
        return false;
    }
    // constBits: the buffer is the window's and nobody else's; a detach
    // here would copy the whole of it, and draw into the copy.
    auto* pixels = const_cast<uchar*>(target->constBits()) +
                   static_cast<qsizetype>(area.y()) * target->bytesPerLine() +
                   static_cast<qsizetype>(area.x()) * 4;
    const qsizetype room = target->sizeInBytes() - (pixels - target->constBits());
    if (!drawFrame(pixels, target->bytesPerLine(), area.size(), room)) {
        return false;
    }
    ++directPaints_;
    lastDrawnSize_ = area.size();
    return true;
}

bool VideoSurface::drawThroughImage(QPainter& painter) {
    const QSize size = frameSize();
    if (image_.size() != size) {
        image_ = AlignedImage(size);
        if (image_.isNull()) {
            return false;
        }
    }
    if (!drawFrame(image_.bits(), image_.bytesPerLine(), size, image_.sizeInBytes())) {
        return false;
    }
    image_.setDevicePixelRatio(devicePixelRatioF());
    painter.drawImage(QPointF(0, 0), image_);
    lastDrawnSize_ = size;
    if (TargetHasAlpha(painter)) {
        // The renderer leaves the fourth byte of a pixel as it likes (often
        // 0), and an RGB32 frame is copied as it stands into a window buffer
        // with alpha (Wayland's): the compositor would then blend the picture
        // with what lies behind the window. Black under what was drawn makes
        // every pixel opaque and leaves its colour as it is.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
        painter.fillRect(rect(), Qt::black);
    }
    return true;
}

} // namespace media
