/*
 * Keeps one view alive across changes of window and renderer, making it on demand. The last window
 * and rectangle are remembered so that handTo() can put a replacement view in the same place.
 */
#include "media/picture/VideoPlace.h"

#include "media/picture/VideoSurface.h"

namespace media {

VideoPlace::~VideoPlace() {
    delete widget_.data();
}

VideoView* VideoPlace::view(VideoRenderer* renderer) {
    // Tests the widget, not view_: a parent window deletes its children, which nulls the QPointer
    // but leaves view_ dangling.
    if (!widget_) {
        view_ = renderer ? renderer->makeView() : new VideoSurface;
        widget_ = view_->widget();
        if (renderer) {
            renderer->setView(view_);
        }
    }
    return view_;
}

void VideoPlace::show(QWidget* window, VideoRenderer* renderer) {
    window_ = window;
    rect_.reset();
    view(renderer)->attach(window);
}

void VideoPlace::setRect(const QRect& rect) {
    if (VideoView* v = current(); v && v->target() != nullptr) {
        rect_ = rect;
        v->setTargetRect(rect);
    }
}

void VideoPlace::hide() {
    window_ = nullptr;
    rect_.reset();
    if (VideoView* v = current()) {
        v->widget()->hide();
        v->clearFrame();
    }
}

void VideoPlace::clearFrame() {
    if (VideoView* v = current()) {
        v->clearFrame();
    }
}

void VideoPlace::handTo(VideoRenderer& renderer) {
    VideoView* old = current();
    if (old == nullptr) {
        return;
    }
    if (renderer.drawsIn(*old)) {
        renderer.setView(old);
        return;
    }
    VideoView* fresh = renderer.makeView();
    // Read before the delete below, while the old view still exists. isHidden() stays false for a
    // view whose window is merely not shown yet, so that view is attached again too.
    const bool shown = window_ && old->target() == window_ && !old->widget()->isHidden();
    delete old->widget();
    view_ = fresh;
    widget_ = fresh->widget();
    renderer.setView(fresh);
    if (shown) {
        fresh->attach(window_);
        if (rect_) {
            fresh->setTargetRect(*rect_);
        }
    }
}

} // namespace media
