/*
 * An event filter on the window drives the view's geometry: attaching installs it, a resize while
 * following covers the client area again, and moving to another window or destruction removes it.
 */
#include "media/picture/WindowCover.h"

#include <QEvent>
#include <QWidget>

namespace media {

WindowCover::~WindowCover() {
    if (window_) {
        window_->removeEventFilter(this);
    }
}

void WindowCover::attach(QWidget* window) {
    if (window_ && window_ != window) {
        window_->removeEventFilter(this);
    }
    window_ = window;
    followWindow_ = true;
    if (window == nullptr) {
        view_.hide();
        view_.setParent(nullptr);
        return;
    }
    if (view_.parentWidget() != window) {
        view_.setParent(window);
    }
    window->installEventFilter(this);
    view_.setGeometry(window->rect());
    view_.raise();
    view_.show();
}

void WindowCover::setTargetRect(const QRect& rect) {
    // Without a window this is false; a later attach() sets it true again and covers the whole
    // window, replacing the rectangle given here.
    followWindow_ = window_ && rect == window_->rect();
    view_.setGeometry(rect);
}

bool WindowCover::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Resize && followWindow_) {
        view_.setGeometry(window_->rect());
    }
    return QObject::eventFilter(watched, event);
}

} // namespace media
