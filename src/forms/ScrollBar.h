#pragma once

#include "common/Exception.h"
#include "forms/Control.h"
#include "forms/ScrollRule.h"

#include <cstdint>
#include <functional>

namespace forms {

class ScrollBarWidget;

enum TScrollBarKind { sbHorizontal, sbVertical };

// ScrollPos holds the value the bar takes when the handler returns; the
// handler may change it.
using TScrollEvent = std::function<void(TObject* Sender, TScrollCode ScrollCode, int& ScrollPos)>;

// Raised by a write that would leave a control in an impossible state.
class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

// A scroll bar whose value is kept here, not in the Qt widget: the widget
// only shows Position, and every user gesture becomes a notification that
// runs in a fixed order (Scroll). The order matters to handlers that act on
// the bar's Position: during OnScroll the bar still holds the old value and
// takes the new one only after the handler has returned.
//
// Gestures and the notifications they send (a disabled bar sends none; the
// widget that turns them into notifications is ScrollBarWidget):
// - left button on an arrow: a line notification at the press, repeated
//   after RepeatDelayMs every RepeatIntervalMs while the pointer stays on
//   the arrow; end of scroll at the release;
// - left button in the trough: page notifications the same way; the
//   repetition pauses once the thumb has reached the pointer;
// - dragging the thumb: a track notification whenever the tracking value
//   changes, at the release a position notification with the last tracking
//   value, then end of scroll; the tracking value follows the pointer, not
//   the thumb, so a Position stored in between does not disturb it;
// - keys while focused (a tab stop): Left/Up line back, Right/Down line
//   forward, PgUp/PgDn page, Home top, End bottom; each press (auto-repeat
//   included) notifies, the release of the key sends end of scroll;
// - the wheel: one line notification per notch, then end of scroll;
// - the context menu (when no PopupMenu is assigned): the platform's scroll
//   menu, each entry a notification followed by end of scroll.
// A handler that fails ends its gesture: no end of scroll, no repetition.
//
// Threading: UI thread only, like every control.
class TScrollBar : public TControl {
public:
    explicit TScrollBar(TComponent* AOwner);

    static constexpr int RepeatDelayMs = 500;
    static constexpr int RepeatIntervalMs = 50;

    Property<std::int32_t> Min;
    Property<std::int32_t> Max;
    Property<std::int32_t> Position;
    // Raises EInvalidOperation for a negative size or one above Max.
    Property<std::int32_t> PageSize;
    Property<std::int32_t> SmallChange;
    Property<std::int32_t> LargeChange;
    Property<TScrollBarKind> Kind;
    TScrollEvent OnScroll;
    // Runs through Dispatch whenever a store changes Position.
    TNotifyEvent OnChange;

    // The one storing rule (StoreScrollParams) behind the Position, Min and
    // Max writes: max < min or max < PageSize raises EInvalidOperation and
    // changes nothing; otherwise the position is clamped into min..max, a
    // changed range is shown, and a changed position moves the thumb and
    // fires OnChange. Storing the values the bar holds does nothing at all, so
    // it causes no redraw. Enabled is never touched.
    void SetParams(std::int32_t APosition, std::int32_t AMin, std::int32_t AMax);

    // Handles one notification exactly as a gesture does: takes the value
    // the code asks for (ScrollTarget; trackPos for scPosition and scTrack),
    // calls OnScroll with it through Dispatch while Position still holds the
    // old value, and stores the value OnScroll leaves in ScrollPos. When the handler fails nothing
    // is stored. Returns whether the handler completed; false without any call when the bar is
    // disabled.
    bool Scroll(TScrollCode code, std::int32_t trackPos = 0);

private:
    ScrollBarWidget* bar_;
    ScrollValues values_;
    TScrollBarKind kind_ = sbHorizontal;
};

} // namespace forms
