#include "forms/ScrollBar.h"

#include "forms/Dispatch.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

namespace forms {

// Qt's scroll bar changes its value itself and only then tells anyone, which
// would let a handler see the new value. So every mouse, key and wheel
// gesture is handled here and turned into notifications of the owner; the
// widget's own value is written by the owner's store alone.
class ScrollBarWidget : public QScrollBar {
public:
    explicit ScrollBarWidget(TScrollBar* owner) : QScrollBar(Qt::Horizontal), owner_(owner) {
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        QObject::connect(&repeat_, &QTimer::timeout, [this] { Repeat(); });
    }

    // Forgets any gesture in progress: no further notification comes of it.
    void EndGesture() {
        repeat_.stop();
        key_ = 0;
        if (pressed_ != QStyle::SC_None) {
            pressed_ = QStyle::SC_None;
            update();
        }
    }

protected:
    bool event(QEvent* e) override {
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

    void paintEvent(QPaintEvent*) override {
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
    }

    void mousePressEvent(QMouseEvent* e) override {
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

    void mouseMoveEvent(QMouseEvent* e) override {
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

    void mouseReleaseEvent(QMouseEvent* e) override {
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

    void keyPressEvent(QKeyEvent* e) override {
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

    void keyReleaseEvent(QKeyEvent* e) override {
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

    void wheelEvent(QWheelEvent* e) override {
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

    void contextMenuEvent(QContextMenuEvent* e) override {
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

    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::EnabledChange && !isEnabled()) {
            EndGesture();
        }
        QScrollBar::changeEvent(e);
    }

    void focusOutEvent(QFocusEvent* e) override {
        key_ = 0;
        QScrollBar::focusOutEvent(e);
    }

    void hideEvent(QHideEvent* e) override {
        EndGesture();
        QScrollBar::hideEvent(e);
    }

private:
    QStyleOptionSlider Option() const {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        opt.subControls = QStyle::SC_All;
        return opt;
    }
    QRect Rect(QStyle::SubControl part) const {
        const QStyleOptionSlider opt = Option();
        return style()->subControlRect(QStyle::CC_ScrollBar, &opt, part, this);
    }
    QStyle::SubControl HitTest(const QPoint& at) const {
        const QStyleOptionSlider opt = Option();
        return style()->hitTestComplexControl(QStyle::CC_ScrollBar, &opt, at, this);
    }
    int Along(const QPoint& p) const { return orientation() == Qt::Horizontal ? p.x() : p.y(); }
    int Length(const QRect& r) const {
        return orientation() == Qt::Horizontal ? r.width() : r.height();
    }

    // The value for the thumb's leading edge at `edge` along the bar, in
    // 64-bit arithmetic so that any 32-bit range maps without loss.
    int ValueAt(int edge) const {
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

    void SetHover(QStyle::SubControl part) {
        if (hover_ != part) {
            hover_ = part;
            update();
        }
    }

    void Press(QStyle::SubControl part) {
        pressed_ = part;
        update();
    }

    void PressAndRepeat(QStyle::SubControl part, TScrollCode code) {
        Press(part);
        repeatCode_ = code;
        if (Step(code)) {
            repeat_.start(TScrollBar::RepeatDelayMs);
        }
    }

    // One notification of a gesture; a failure ends the gesture.
    bool Step(TScrollCode code, int trackPos = 0) {
        ++depth_;
        const bool ok = owner_->Scroll(code, trackPos);
        --depth_;
        if (!ok) {
            EndGesture();
        }
        return ok;
    }

    // Sends a track notification if the pointer gives a new tracking value.
    bool TrackTo(const QPoint& at) {
        const int value = ValueAt(Along(at) - grabOffset_);
        if (value == track_) {
            return true;
        }
        track_ = value;
        return Step(scTrack, value);
    }

    void Repeat() {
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

    TScrollBar* owner_;
    QTimer repeat_;
    QStyle::SubControl pressed_ = QStyle::SC_None;
    QStyle::SubControl hover_ = QStyle::SC_None;
    TScrollCode repeatCode_ = scEndScroll;
    QPoint mouse_;
    int grabOffset_ = 0;
    int track_ = 0;
    int key_ = 0;
    int wheel_ = 0;
    int depth_ = 0;
};

TScrollBar::TScrollBar(TComponent* AOwner)
    : TControl(AOwner, new ScrollBarWidget(this)),
      Min([this] { return min_; },
          [this](const std::int32_t& v) { SetParams(position_, v, max_); }),
      Max([this] { return max_; },
          [this](const std::int32_t& v) { SetParams(position_, min_, v); }),
      Position([this] { return position_; },
               [this](const std::int32_t& v) { SetParams(v, min_, max_); }),
      PageSize([this] { return pageSize_; },
               [this](const std::int32_t& v) {
                   if (v < 0 || v > max_) {
                       throw EInvalidOperation(QStringLiteral("Scrollbar property out of range"));
                   }
                   pageSize_ = v;
                   bar_->setPageStep(v);
               }),
      SmallChange([this] { return smallChange_; },
                  [this](const std::int32_t& v) { smallChange_ = v; }),
      LargeChange([this] { return largeChange_; },
                  [this](const std::int32_t& v) { largeChange_ = v; }),
      Kind([this] { return kind_; },
           [this](const TScrollBarKind& k) {
               kind_ = k;
               bar_->EndGesture();
               bar_->setOrientation(k == sbHorizontal ? Qt::Horizontal : Qt::Vertical);
           }),
      bar_(static_cast<ScrollBarWidget*>(Handle())) {
    bar_->setRange(min_, max_);
    bar_->setPageStep(pageSize_);
    bar_->setValue(position_);
}

void TScrollBar::SetParams(std::int32_t APosition, std::int32_t AMin, std::int32_t AMax) {
    if (AMax < AMin || AMax < pageSize_) {
        throw EInvalidOperation(QStringLiteral("Scrollbar property out of range"));
    }
    const std::int32_t position = std::clamp(APosition, AMin, AMax);
    if (AMin != min_ || AMax != max_) {
        min_ = AMin;
        max_ = AMax;
        bar_->setRange(AMin, AMax);
    }
    if (position == position_) {
        return;
    }
    position_ = position;
    bar_->setValue(position);
    Notify(OnChange, this);
}

bool TScrollBar::Scroll(TScrollCode code, std::int32_t trackPos) {
    if (!Enabled) {
        return false;
    }
    const std::int64_t current = position_;
    std::int64_t value = current;
    switch (code) {
    case scLineUp:
        value = current - smallChange_;
        break;
    case scLineDown:
        value = current + smallChange_;
        break;
    case scPageUp:
        value = current - largeChange_;
        break;
    case scPageDown:
        value = current + largeChange_;
        break;
    case scPosition:
    case scTrack:
        value = trackPos;
        break;
    case scTop:
        value = min_;
        break;
    case scBottom:
        value = max_;
        break;
    case scEndScroll:
        break;
    }
    int scrollPos = static_cast<int>(std::clamp<std::int64_t>(value, min_, max_));
    bool completed = false;
    Dispatch([&] {
        if (OnScroll) {
            OnScroll(this, code, scrollPos);
        }
        completed = true;
    });
    if (!completed) {
        return false;
    }
    // Only now, after the handler has seen the old value, the bar takes the
    // new one, within the range as it is after the handler.
    Dispatch([&] { SetParams(scrollPos, min_, max_); });
    return true;
}

} // namespace forms
