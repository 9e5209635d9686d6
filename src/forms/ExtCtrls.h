#pragma once

#include "forms/Component.h"

class QTimer;

namespace forms {

// A timer whose ticks run OnTimer through Dispatch, also inside the nested
// loops of dialogs and message boxes. Setting Enabled to the value it holds
// does nothing: an enabled timer is not restarted. Missed ticks are not made
// up.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;

    Property<bool> Enabled;
    Property<int> Interval;
    TNotifyEvent OnTimer;

    // Runs one tick as the timer would (tests drive timers this way).
    void Tick();
    QTimer* Handle() const { return timer_; }

private:
    void Update();

    QTimer* timer_;
    bool enabled_ = true;
    int interval_ = 1000;
};

} // namespace forms
