#include "forms/ScrollBarWidget.h"

#include "forms/ScrollBar.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cstdlib>

namespace forms {

ScrollBarWidget::ScrollBarWidget(TScrollBar* owner) : QScrollBar(Qt::Horizontal), owner_(owner) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    QObject::connect(&repeat_, &QTimer::timeout, [this] { Repeat(); });
}

void ScrollBarWidget::EndGesture() {
    repeat_.stop();
    key_ = 0;
    if (pressed_ != QStyle::SC_None) {
        pressed_ = QStyle::SC_None;
        update();
    }
}

bool ScrollBarWidget::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        SetHover(HitTest(static_cast<QHoverEvent*>(e)->position().toPoint()));
        return true;
    case QEvent::HoverLeave:
        SetHover(QStyle::SC_None);
        return true;
    default:
        return QScrollBar::event(e);
    }
}

void ScrollBarWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QStyleOptionSlider opt = Option();
    if (pressed_ != QStyle::SC_None) {
        opt.activeSubControls = pressed_;
        if (pressed_ == QStyle::SC_ScrollBarSlider || HitTest(mouse_) == pressed_) {
            opt.state |= QStyle::State_Sunken;
        }
    } else {
        opt.activeSubControls = hover_;
    }
    style()->drawComplexControl(QStyle::CC_ScrollBar, &opt, &p, this);
    paintedThumb_ = Rect(QStyle::SC_ScrollBarSlider);
    paintedAtMin_ = value() == minimum();
    paintedAtMax_ = value() == maximum();
}

void ScrollBarWidget::sliderChange(SliderChange change) {
    // A new value that leaves the thumb on the same pixels looks the same. A
    // playing file's position bar takes a new value at every tick, and its
    // paint would come on top of the picture's frames for nothing.
    const QRect thumb = Rect(QStyle::SC_ScrollBarSlider);
    if (change != SliderValueChange || (value() == minimum()) != paintedAtMin_ ||
        (value() == maximum()) != paintedAtMax_ || paintedThumb_.isNull()) {
        QScrollBar::sliderChange(change);
        return;
    }
    if (thumb != paintedThumb_) {
        // Only the thumb moved: the groove and the arrows look as they did,
        // so only where it was and where it is now is drawn again. A whole
        // bar's paint costs the style's gradients and lines along all of it
        // (Qt shares long ones out among its paint threads), a few times a
        // second beside the picture.
        update(MovedThumbArea(paintedThumb_, thumb));
    }
}

QRect ScrollBarWidget::MovedThumbArea(const QRect& before, const QRect& after) const {
    // The style draws the thumb's outline a pixel past its rectangle.
    constexpr int kMargin = 2;
    const QRect both = before | after;
    const QRect grown = orientation() == Qt::Horizontal
                            ? QRect(both.left() - kMargin, 0, both.width() + 2 * kMargin, height())
                            : QRect(0, both.top() - kMargin, width(), both.height() + 2 * kMargin);
    return grown & rect();
}

void ScrollBarWidget::mousePressEvent(QMouseEvent* e) {
    e->accept();
    if (e->button() != Qt::LeftButton || pressed_ != QStyle::SC_None) {
        return;
    }
    mouse_ = e->position().toPoint();
    const QStyle::SubControl part = HitTest(mouse_);
    switch (part) {
    case QStyle::SC_ScrollBarSlider:
        // Pressing the thumb sends nothing: it only starts the drag.
        grabOffset_ = Along(mouse_) - Along(Rect(QStyle::SC_ScrollBarSlider).topLeft());
        track_ = owner_->Position;
        Press(part);
        break;
    case QStyle::SC_ScrollBarSubLine:
        PressAndRepeat(part, scLineUp);
        break;
    case QStyle::SC_ScrollBarAddLine:
        PressAndRepeat(part, scLineDown);
        break;
    case QStyle::SC_ScrollBarSubPage:
        PressAndRepeat(part, scPageUp);
        break;
    case QStyle::SC_ScrollBarAddPage:
        PressAndRepeat(part, scPageDown);
        break;
    case QStyle::SC_ScrollBarFirst:
        Press(part);
        Step(scTop);
        break;
    case QStyle::SC_ScrollBarLast:
        Press(part);
        Step(scBottom);
        break;
    default:
        break;
    }
}

void ScrollBarWidget::mouseMoveEvent(QMouseEvent* e) {
    e->accept();
    mouse_ = e->position().toPoint();
    if (pressed_ == QStyle::SC_None) {
        return;
    }
    if (!(e->buttons() & Qt::LeftButton)) {
        // The release went elsewhere (a window took the mouse).
        EndGesture();
        return;
    }
    if (pressed_ == QStyle::SC_ScrollBarSlider) {
        TrackTo(mouse_);
    } else {
        update(); // the pressed part looks sunken only under the pointer
    }
}

void ScrollBarWidget::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    if (e->button() != Qt::LeftButton || pressed_ == QStyle::SC_None) {
        return;
    }
    mouse_ = e->position().toPoint();
    const bool dragging = pressed_ == QStyle::SC_ScrollBarSlider;
    if (dragging && !TrackTo(mouse_)) {
        return;
    }
    const int released = track_;
    EndGesture();
    if (dragging && !owner_->Scroll(scPosition, released)) {
        return;
    }
    owner_->Scroll(scEndScroll);
}

void ScrollBarWidget::keyPressEvent(QKeyEvent* e) {
    TScrollCode code;
    switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        code = scLineUp;
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        code = scLineDown;
        break;
    case Qt::Key_PageUp:
        code = scPageUp;
        break;
    case Qt::Key_PageDown:
        code = scPageDown;
        break;
    case Qt::Key_Home:
        code = scTop;
        break;
    case Qt::Key_End:
        code = scBottom;
        break;
    default:
        e->ignore();
        return;
    }
    e->accept();
    key_ = e->key();
    Step(code);
}

void ScrollBarWidget::keyReleaseEvent(QKeyEvent* e) {
    // Auto-repeat comes as press and release pairs; only the real
    // release ends the gesture.
    if (key_ == 0 || e->key() != key_ || e->isAutoRepeat()) {
        e->ignore();
        return;
    }
    e->accept();
    key_ = 0;
    owner_->Scroll(scEndScroll);
}

void ScrollBarWidget::wheelEvent(QWheelEvent* e) {
    e->accept();
    const QPoint d = e->angleDelta();
    wheel_ += std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y();
    const int notches = wheel_ / QWheelEvent::DefaultDeltasPerStep;
    wheel_ -= notches * QWheelEvent::DefaultDeltasPerStep;
    // Turning away from the user goes towards Min, as on every bar.
    const TScrollCode code = notches > 0 ? scLineUp : scLineDown;
    for (int i = 0; i < std::abs(notches); ++i) {
        if (!owner_->Scroll(code)) {
            wheel_ = 0;
            return;
        }
    }
    if (notches != 0) {
        owner_->Scroll(scEndScroll);
    }
}

void ScrollBarWidget::contextMenuEvent(QContextMenuEvent* e) {
    e->accept();
    const bool horizontal = orientation() == Qt::Horizontal;
    const QPoint at = e->pos();
    QMenu menu(this);
    auto add = [&](const char* text, TScrollCode code, int trackPos = 0) {
        QObject::connect(menu.addAction(QScrollBar::tr(text)), &QAction::triggered,
                         [this, code, trackPos] {
                             if (owner_->Scroll(code, trackPos)) {
                                 owner_->Scroll(scEndScroll);
                             }
                         });
    };
    // "Scroll here" puts the middle of the thumb under the pointer.
    const int half = Length(Rect(QStyle::SC_ScrollBarSlider)) / 2;
    add("Scroll here", scPosition, ValueAt(Along(at) - half));
    menu.addSeparator();
    add(horizontal ? "Left edge" : "Top", scTop);
    add(horizontal ? "Right edge" : "Bottom", scBottom);
    menu.addSeparator();
    add(horizontal ? "Page left" : "Page up", scPageUp);
    add(horizontal ? "Page right" : "Page down", scPageDown);
    menu.addSeparator();
    add(horizontal ? "Scroll left" : "Scroll up", scLineUp);
    add(horizontal ? "Scroll right" : "Scroll down", scLineDown);
    menu.exec(e->globalPos());
}

void ScrollBarWidget::changeEvent(QEvent* e) {
    if (e->type() == QEvent::EnabledChange && !isEnabled()) {
        EndGesture();
    }
    QScrollBar::changeEvent(e);
}

void ScrollBarWidget::focusOutEvent(QFocusEvent* e) {
    key_ = 0;
    QScrollBar::focusOutEvent(e);
}

void ScrollBarWidget::hideEvent(QHideEvent* e) {
    EndGesture();
    QScrollBar::hideEvent(e);
}

QStyleOptionSlider ScrollBarWidget::Option() const {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    opt.subControls = QStyle::SC_All;
    return opt;
}

QRect ScrollBarWidget::Rect(QStyle::SubControl part) const {
    const QStyleOptionSlider opt = Option();
    return style()->subControlRect(QStyle::CC_ScrollBar, &opt, part, this);
}

QStyle::SubControl ScrollBarWidget::HitTest(const QPoint& at) const {
    const QStyleOptionSlider opt = Option();
    return style()->hitTestComplexControl(QStyle::CC_ScrollBar, &opt, at, this);
}

int ScrollBarWidget::Length(const QRect& r) const {
    return orientation() == Qt::Horizontal ? r.width() : r.height();
}

int ScrollBarWidget::ValueAt(int edge) const {
    const QRect groove = Rect(QStyle::SC_ScrollBarGroove);
    const std::int64_t span = Length(groove) - Length(Rect(QStyle::SC_ScrollBarSlider));
    const std::int64_t lo = owner_->Min;
    const std::int64_t range = std::int64_t{owner_->Max} - lo;
    const std::int64_t offset = edge - Along(groove.topLeft());
    std::int64_t t = 0;
    if (span > 0 && offset >= span) {
        t = range;
    } else if (span > 0 && offset > 0) {
        t = (2 * offset * range + span) / (2 * span);
    }
    return static_cast<int>(invertedAppearance() ? lo + range - t : lo + t);
}

void ScrollBarWidget::SetHover(QStyle::SubControl part) {
    if (hover_ != part) {
        hover_ = part;
        update();
    }
}

void ScrollBarWidget::Press(QStyle::SubControl part) {
    pressed_ = part;
    update();
}

void ScrollBarWidget::PressAndRepeat(QStyle::SubControl part, TScrollCode code) {
    Press(part);
    repeatCode_ = code;
    if (Step(code)) {
        repeat_.start(TScrollBar::RepeatDelayMs);
    }
}

bool ScrollBarWidget::Step(TScrollCode code, int trackPos) {
    ++depth_;
    const bool ok = owner_->Scroll(code, trackPos);
    --depth_;
    if (!ok) {
        EndGesture();
    }
    return ok;
}

bool ScrollBarWidget::TrackTo(const QPoint& at) {
    const int value = ValueAt(Along(at) - grabOffset_);
    if (value == track_) {
        return true;
    }
    track_ = value;
    return Step(scTrack, value);
}

void ScrollBarWidget::Repeat() {
    // Not inside a notification of our own (a handler running a nested
    // loop), and only while the pointer is on the pressed part: over a
    // trough that stops once the thumb reaches the pointer.
    if (depth_ > 0 || pressed_ == QStyle::SC_None) {
        return;
    }
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        EndGesture();
        return;
    }
    repeat_.setInterval(TScrollBar::RepeatIntervalMs);
    if (HitTest(mouse_) == pressed_) {
        Step(repeatCode_);
    }
}

} // namespace forms
