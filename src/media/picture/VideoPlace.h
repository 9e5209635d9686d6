#pragma once

#include "media/picture/VideoRenderer.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <optional>

namespace media {

// Where a device's picture stands: its renderer's view, made when first
// needed (and again when the window it lived in took it down with it), and
// the window and rectangle it was given last, so that the view of another
// renderer can take its place where it stood.
//
// UI thread only.
class VideoPlace {
public:
    VideoPlace() = default;
    ~VideoPlace();
    VideoPlace(const VideoPlace&) = delete;
    VideoPlace& operator=(const VideoPlace&) = delete;

    // The view, null when there is none now.
    VideoView* current() const { return widget_ ? view_ : nullptr; }
    // The view, made by `renderer` (a plain surface without one) when there
    // is none, and handed to it.
    VideoView* view(VideoRenderer* renderer);
    // Shows the picture in `window` (see VideoView::attach).
    void show(QWidget* window, VideoRenderer* renderer);
    void setRect(const QRect& rect);
    // Hides the view and drops its picture.
    void hide();
    void clearFrame();
    // `renderer` takes over: a view of its own kind stands where the old one
    // stood (the old one goes), or, of the same kind, the old one is its.
    void handTo(VideoRenderer& renderer);

private:
    QPointer<QWidget> widget_;
    VideoView* view_ = nullptr; // valid while widget_ is
    QPointer<QWidget> window_;
    std::optional<QRect> rect_;
};

} // namespace media
