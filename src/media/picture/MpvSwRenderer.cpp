#include "media/picture/MpvSwRenderer.h"

#include "media/picture/Scalers.h"

#include <mpv/render.h>

#include <algorithm>

namespace media {

MpvSwRenderer::MpvSwRenderer(mpv_handle* mpv) {
    char apiType[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, apiType},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (!context_.create(mpv, params)) {
        error_ = QStringLiteral("The video renderer could not be started");
    }
}

MpvSwRenderer::~MpvSwRenderer() {
    setSurface(nullptr);
}

std::function<void()> MpvSwRenderer::release() {
    mpv_render_context* context = context_.release();
    hasPicture_ = false;
    setSurface(nullptr);
    if (context == nullptr) {
        return {};
    }
    return [context] { mpv_render_context_free(context); };
}

void MpvSwRenderer::setSurface(VideoSurface* surface) {
    if (surface_ && surface_ != surface) {
        surface_->drawFrame = nullptr;
    }
    const bool changed = surface_ != surface;
    surface_ = surface;
    filled_ = {};
    if (surface_) {
        surface_->drawFrame = [this](uchar* pixels, qsizetype stride, QSize size, qsizetype room) {
            return draw(pixels, stride, size, room);
        };
        // A surface made after the file's first frame was taken (during the
        // open, before the device had one) draws the engine's current frame.
        if (changed && hasPicture_) {
            surface_->newFrame();
        }
    }
}

void MpvSwRenderer::service(bool waiting) {
    if (context_.get() == nullptr || !context_.takeUpdate()) {
        return;
    }
    if ((mpv_render_context_update(context_.get()) & MPV_RENDER_UPDATE_FRAME) == 0) {
        // Asked for, with no frame waiting: the engine may have handed one
        // over and, not seeing it rendered in time (this thread held up),
        // made it its current frame unseen. A paint draws that frame.
        if (hasPicture_ && surface_ && !surface_->framePending()) {
            surface_->newFrame();
        }
        return;
    }
    if (!hasPicture_) {
        mpv_render_frame_info info{};
        mpv_render_param param{MPV_RENDER_PARAM_NEXT_FRAME_INFO, &info};
        hasPicture_ = mpv_render_context_get_info(context_.get(), param) >= 0 &&
                      (info.flags & MPV_RENDER_FRAME_INFO_PRESENT) != 0;
    }
    if (!hasPicture_) {
        context_.skipFrame();
        return;
    }
    if (!surface_ || !surface_->canPaint() || waiting || surface_->framePending()) {
        // No paint will come in time for this frame: it is taken now, and
        // the next paint draws it.
        context_.skipFrame();
        if (surface_) {
            surface_->newFrame();
        }
        return;
    }
    surface_->paintFrame();
}

void MpvSwRenderer::firstFrameShown() {
    if (context_.get() == nullptr || hasPicture_) {
        return;
    }
    // Taken unseen if it was not rendered in time, and then never asked for
    // again: the surface draws the engine's current frame, which is it.
    hasPicture_ = true;
    if (surface_ && !surface_->framePending()) {
        surface_->newFrame();
    }
}

void MpvSwRenderer::reset() {
    hasPicture_ = false;
    forgetPictureSmall();
    filled_ = {};
    if (surface_) {
        surface_->clearFrame();
    }
    if (context_.get() != nullptr) {
        // A frame left to a paint that will not come now would hold the
        // engine's video output up for its whole wait, and the next file's
        // first frame behind it.
        context_.skipFrame();
    }
}

QSize MpvSwRenderer::PictureSize(QSize target, QSize display, QSize source) {
    if (target.isEmpty() || display.isEmpty()) {
        return {};
    }
    // The engine's own fit, in its arithmetic (single-precision, truncated):
    // the whole width first, the whole height when that is too tall (or
    // shorter than the source) and the width then fits.
    int width = target.width();
    int height =
        static_cast<int>(static_cast<float>(target.width()) / display.width() * display.height());
    if (height > target.height() || height < source.height()) {
        const int fitted = static_cast<int>(static_cast<float>(target.height()) / display.height() *
                                            display.width());
        if (fitted <= target.width()) {
            height = target.height();
            width = fitted;
        }
    }
    return {width, height};
}

QRect MpvSwRenderer::EvenPictureTarget(QSize target, QSize display, QSize source) {
    const QRect whole(QPoint(0, 0), target);
    const QSize picture = PictureSize(target, display, source);
    if (picture.isEmpty() || picture.width() % 2 == 0 || target.width() < 2 ||
        target.height() < 2) {
        return whole;
    }
    // As wide as the target: one column less.
    if (picture.width() == target.width()) {
        return whole.adjusted(0, 0, -1, 0);
    }
    // As tall as it: one row less makes it narrower by the aspect, taken
    // when that comes out even.
    const QSize shorter(target.width(), target.height() - 1);
    if (PictureSize(shorter, display, source).width() % 2 == 0) {
        return {QPoint(0, 0), shorter};
    }
    // Otherwise a target just the picture's width less one column, where
    // the picture's left edge was: the engine fits the picture to that
    // width, a row shorter at most.
    return {QPoint((target.width() - picture.width()) / 2, 0),
            QSize(picture.width() - 1, target.height())};
}

namespace {

// swscale writes whole groups of pixels, so a row of the picture may run a
// little into the black to its right: mpv leaves it room for 128 bytes.
constexpr int kOverrunPixels = 32;

// A picture whose first pixel is not on a 64-byte boundary the engine scales
// into an image of its own and copies over at every frame (a tenth of what
// a DVD picture at full screen costs).
constexpr int kAlignBytes = 64;

} // namespace

QRect MpvSwRenderer::WritableTarget(const QRect& area, QSize size, qsizetype stride,
                                    qsizetype room) {
    const qsizetype reach = (static_cast<qsizetype>(area.y()) + area.height() - 1) * stride +
                            (static_cast<qsizetype>(area.x()) + area.width() + kOverrunPixels) * 4;
    return reach <= room ? area : QRect(QPoint(0, 0), size);
}

QRect MpvSwRenderer::AlignedPicture(const QRect& picture, QSize size, std::uintptr_t address,
                                    qsizetype stride) {
    constexpr int kPixels = kAlignBytes / 4;
    // Every row's start moves with the first one's only where the rows are
    // a whole number of boundaries apart.
    if (address % 4 != 0 || stride % kAlignBytes != 0) {
        return picture;
    }
    const auto off = static_cast<int>(((address + picture.x() * 4) % kAlignBytes) / 4);
    if (off == 0) {
        return picture;
    }
    const QRect moved = picture.translated(off <= kPixels / 2 ? -off : kPixels - off, 0);
    return moved.left() >= 0 && moved.right() < size.width() ? moved : picture;
}

namespace {

// `picture` in `area` where the engine puts it: centred, the odd pixel to the
// right and below.
QRect Centred(QSize picture, const QRect& area) {
    return {area.topLeft() + QPoint((area.width() - picture.width()) / 2,
                                    (area.height() - picture.height()) / 2),
            picture};
}

} // namespace

QRect MpvSwRenderer::PictureRect(const QRect& area, QSize display, QSize source) {
    const QSize picture = PictureSize(area.size(), display, source);
    if (picture.isEmpty() || PictureSize(picture, display, source) != picture) {
        return area;
    }
    return Centred(picture, area);
}

bool MpvSwRenderer::HalfSizeOrLess(QSize target, QSize display, QSize source) {
    const QSize picture = PictureSize(target, display, source);
    return !picture.isEmpty() && picture.width() * 2 <= source.width() &&
           picture.height() * 2 <= source.height();
}

namespace {

// Opaque black over the part of a `size` area at `pixels` that lies outside
// `drawn`.
void FillOutside(uchar* pixels, qsizetype stride, QSize size, const QRect& drawn) {
    constexpr std::uint32_t kBlack = 0xff000000;
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(pixels + y * stride);
        if (y < drawn.top() || y > drawn.bottom()) {
            std::fill(row, row + size.width(), kBlack);
            continue;
        }
        std::fill(row, row + drawn.left(), kBlack);
        std::fill(row + drawn.left() + drawn.width(), row + size.width(), kBlack);
    }
}

// Opaque black again over the pixels just right of `drawn` that the scaler
// may have written.
void FillRightOfPicture(uchar* pixels, qsizetype stride, QSize size, const QRect& drawn) {
    constexpr std::uint32_t kBlack = 0xff000000;
    const int from = drawn.left() + drawn.width();
    const int to = std::min(size.width(), from + kOverrunPixels);
    for (int y = drawn.top(); y <= drawn.bottom() && from < to; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(pixels + y * stride);
        std::fill(row + from, row + to, kBlack);
    }
}

} // namespace

bool MpvSwRenderer::draw(uchar* pixels, qsizetype stride, QSize size, qsizetype room) {
    if (context_.get() == nullptr || !hasPicture_ || size.isEmpty()) {
        return false;
    }
    const QRect area =
        WritableTarget(EvenPictureTarget(size, display_, source_), size, stride, room);
    const QSize target = area.size();
    if (setScaler && !source_.isEmpty()) {
        const QSize picture = PictureSize(target, display_, source_);
        const QSize drawn = picture.isEmpty() ? target : picture;
        // Larger in either direction: the aspect ratio kept, the picture is
        // drawn larger than its source in one of them at least.
        const bool larger = drawn.width() > source_.width() || drawn.height() > source_.height();
        const char* scaler = larger ? kUpscaler : kDownscaler;
        if (scaler != scaler_) {
            scaler_ = scaler;
            setScaler(scaler);
        }
    }
    if (!source_.isEmpty() && !display_.isEmpty()) {
        tellPictureSmall(HalfSizeOrLess(target, display_, sizeInFile()));
    }
    // The engine is handed the picture's rectangle alone where it can be;
    // the black around it is filled in here, once for as long as the picture
    // stays where it is.
    QRect handed = PictureRect(area, display_, source_);
    if (handed != area) {
        handed = AlignedPicture(handed, size, reinterpret_cast<std::uintptr_t>(pixels), stride);
    }
    if (WritableTarget(handed, size, stride, room) != handed) {
        handed = area;
    }
    const QSize inHanded = PictureSize(handed.size(), display_, source_);
    const QRect drawn = inHanded.isEmpty() ? handed : Centred(inHanded, handed);
    const Filled filled{pixels, stride, room, size, handed, surface_ ? surface_->placement() : -1};
    int sizeParam[2] = {handed.width(), handed.height()};
    char format[] = "bgr0";
    auto rowBytes = static_cast<std::size_t>(stride);
    int block = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, sizeParam},
        {MPV_RENDER_PARAM_SW_FORMAT, format},
        {MPV_RENDER_PARAM_SW_STRIDE, &rowBytes},
        {MPV_RENDER_PARAM_SW_POINTER, pixels + handed.y() * stride + handed.x() * 4},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_render(context_.get(), params) < 0) {
        filled_ = {};
        return false;
    }
    if (filled != filled_ && handed.size() != size) {
        FillOutside(pixels, stride, size, handed);
    }
    // The engine clears its own bars before it draws, so what the scaler ran
    // on into is black again only from here.
    FillRightOfPicture(pixels, stride, size, drawn);
    filled_ = filled;
    ++framesRendered_;
    return true;
}

} // namespace media
