#pragma once

#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <functional>
#include <utility>

namespace media {

// The answer to one of the engine's callbacks that come on its own threads
// (the core's wakeup when events are queued, a render context's update when
// a frame or a redraw is wanted): it marks the request and posts one queued
// call of `service` to the UI thread, however many callbacks come before it
// runs, and never calls mpv. Hand the engine Callback with the object as its
// argument. `pending` at first: a request taken before any callback came.
//
// Made, used and destroyed on the UI thread; Callback on any thread. Calls
// still queued when it goes are dropped with it.
class EngineWakeup {
public:
    explicit EngineWakeup(std::function<void()> service, bool pending = false)
        : pending_(pending), service_(std::move(service)) {}

    static void Callback(void* self) {
        auto* wakeup = static_cast<EngineWakeup*>(self);
        wakeup->pending_ = true;
        if (!wakeup->posted_.exchange(true)) {
            QMetaObject::invokeMethod(
                &wakeup->receiver_,
                [wakeup] {
                    wakeup->posted_ = false;
                    wakeup->service_();
                },
                Qt::QueuedConnection);
        }
    }

    // Takes the request that came since the last take, if one did.
    bool take() { return pending_.exchange(false); }
    // Forgets a request (the engine's callback is gone).
    void clear() { pending_ = false; }

private:
    QObject receiver_; // where the queued services run
    std::atomic<bool> pending_;
    std::atomic<bool> posted_{false};
    std::function<void()> service_;
};

} // namespace media
