/*
 * Keeps a scroll bar's values in values_ and pushes them one way into the Qt widget. Writes to
 * Position, Min and Max all pass through SetParams, which has StoreScrollParams check and clamp
 * them, then updates the widget and fires OnChange. Gestures come in through Scroll, which lets
 * OnScroll change the target before storing it by the same path.
 */
#include "forms/ScrollBar.h"

#include "forms/Dispatch.h"
#include "forms/ScrollBarWidget.h"

namespace forms {

namespace {
[[noreturn]] void OutOfRange() {
    throw EInvalidOperation(QStringLiteral("Scrollbar property out of range"));
}
} // namespace

TScrollBar::TScrollBar(TComponent* AOwner)
    : TControl(AOwner, new ScrollBarWidget(this)),
      Min([this] { return values_.min; },
          [this](const std::int32_t& v) { SetParams(values_.position, v, values_.max); }),
      Max([this] { return values_.max; },
          [this](const std::int32_t& v) { SetParams(values_.position, values_.min, v); }),
      Position([this] { return values_.position; },
               [this](const std::int32_t& v) { SetParams(v, values_.min, values_.max); }),
      PageSize([this] { return values_.pageSize; },
               [this](const std::int32_t& v) {
                   // The limit is Max itself, not the width of the range: with Min 50 and Max 100,
                   // a size of 100 is taken and 101 raises.
                   if (v < 0 || v > values_.max) {
                       OutOfRange();
                   }
                   values_.pageSize = v;
                   bar_->setPageStep(v);
               }),
      SmallChange([this] { return values_.smallChange; },
                  [this](const std::int32_t& v) { values_.smallChange = v; }),
      LargeChange([this] { return values_.largeChange; },
                  [this](const std::int32_t& v) { values_.largeChange = v; }),
      Kind([this] { return kind_; },
           [this](const TScrollBarKind& k) {
               kind_ = k;
               // The pressed part and its repetition belong to the old layout, where the parts lay
               // elsewhere.
               bar_->EndGesture();
               bar_->setOrientation(k == sbHorizontal ? Qt::Horizontal : Qt::Vertical);
           }),
      bar_(static_cast<ScrollBarWidget*>(Handle())) {
    // The range goes first because Qt clamps a value to the range the widget has at that moment.
    bar_->setRange(values_.min, values_.max);
    bar_->setPageStep(values_.pageSize);
    bar_->setValue(values_.position);
}

void TScrollBar::SetParams(std::int32_t APosition, std::int32_t AMin, std::int32_t AMax) {
    const ScrollStore store = StoreScrollParams(values_, APosition, AMin, AMax);
    if (!store.valid) {
        OutOfRange();
    }
    // Stored before the widget and OnChange are reached, so a handler reading Position gets the
    // new value.
    values_ = store.after;
    if (store.rangeChanged) {
        bar_->setRange(values_.min, values_.max);
    }
    // A new range alone fires no OnChange, but its clamping can: at position 80, lowering Max from
    // 100 to 50 stores 50 and notifies.
    if (!store.positionChanged) {
        return;
    }
    bar_->setValue(values_.position);
    Notify(OnChange, this);
}

bool TScrollBar::Scroll(TScrollCode code, std::int32_t trackPos) {
    if (!Enabled) {
        return false;
    }
    int scrollPos = ScrollTarget(values_, code, trackPos);
    // Set only after OnScroll has returned, so an exception leaves it false and nothing is stored.
    // Without a handler it still becomes true. A handler that leaves 150 in scrollPos with Max at
    // 100 gets 100 stored.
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
    Dispatch([&] { SetParams(scrollPos, values_.min, values_.max); });
    return true;
}

} // namespace forms
