#pragma once

// The scroll bar's widget: the gestures of TScrollBar, apart from the values
// it holds. Internal to the form layer.

#include "forms/ScrollRule.h"

#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>

namespace forms {

class TScrollBar;

// Qt's scroll bar changes its value itself and only then tells anyone, which
// would let a handler see the new value. So every mouse, key and wheel
// gesture is handled here and turned into notifications of the owner; the
// widget's own value is written by the owner's store alone.
class ScrollBarWidget : public QScrollBar {
public:
    explicit ScrollBarWidget(TScrollBar* owner);

    // Forgets any gesture in progress: no further notification comes of it.
    void EndGesture();

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void changeEvent(QEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void sliderChange(SliderChange change) override;

private:
    QStyleOptionSlider Option() const;
    QRect Rect(QStyle::SubControl part) const;
    QStyle::SubControl HitTest(const QPoint& at) const;
    int Along(const QPoint& p) const { return orientation() == Qt::Horizontal ? p.x() : p.y(); }
    int Length(const QRect& r) const;
    // What a paint must cover when the thumb went from `before` to `after`
    // and nothing else changed.
    QRect MovedThumbArea(const QRect& before, const QRect& after) const;

    // The value for the thumb's leading edge at `edge` along the bar, in
    // 64-bit arithmetic so that any 32-bit range maps without loss.
    int ValueAt(int edge) const;

    void SetHover(QStyle::SubControl part);
    void Press(QStyle::SubControl part);
    void PressAndRepeat(QStyle::SubControl part, TScrollCode code);

    // One notification of a gesture; a failure ends the gesture.
    bool Step(TScrollCode code, int trackPos = 0);

    // Sends a track notification if the pointer gives a new tracking value.
    bool TrackTo(const QPoint& at);
    // A tick of the held button's repetition.
    void Repeat();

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
    // How the value looked at the last paint: the thumb's place, and whether
    // it stood at either end (the style greys the arrow there).
    QRect paintedThumb_;
    bool paintedAtMin_ = false;
    bool paintedAtMax_ = false;
};

} // namespace forms
