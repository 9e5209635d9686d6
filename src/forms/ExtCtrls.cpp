/*
 * Wraps a QTimer whose timeouts reach OnTimer through Notify, and restarts or stops it in Update
 * whenever Enabled or Interval takes a different value.
 */
#include "forms/ExtCtrls.h"

#include "forms/Dispatch.h"

#include <QTimer>

namespace forms {

TTimer::TTimer(TComponent* AOwner)
    : TComponent(AOwner), Enabled([this] { return enabled_; },
                                  [this](const bool& v) {
                                      if (v != enabled_) {
                                          enabled_ = v;
                                          Update();
                                      }
                                  }),
      Interval([this] { return interval_; },
               [this](const int& v) {
                   if (v != interval_) {
                       interval_ = v;
                       Update();
                   }
               }),
      timer_(new QTimer()) {
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_, &QTimer::timeout, [this] { Tick(); });
    Update();
}

TTimer::~TTimer() {
    delete timer_;
}

// An interval of 0 or less stops the ticks, where a QTimer started with 0 would fire on every pass
// of the loop. A change begins a full new wait: from 1000 to 200 after 900 ms, the next tick is
// 200 ms away.
void TTimer::Update() {
    timer_->stop();
    if (enabled_ && interval_ > 0) {
        timer_->start(interval_);
    }
}

void TTimer::Tick() {
    Notify(OnTimer, this);
}

} // namespace forms
