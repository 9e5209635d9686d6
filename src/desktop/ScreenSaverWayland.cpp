/*
 * Keeps a Wayland output from idling by tying one inhibitor object to the surface of one window.
 * Inhibit drops the previous inhibitor before it makes the next, and an event filter on the window
 * drops it when the surface is about to go. After that the caller has to call Inhibit again, since
 * nothing here renews it on show.
 */
#include "desktop/ScreenSaverBackends.h"

#include <QEvent>
#include <QPlatformSurfaceEvent>

#include "idle-inhibit-unstable-v1-client-protocol.h"

namespace forms {

std::unique_ptr<WaylandIdleInhibitor> WaylandIdleInhibitor::Open() {
    wl_display* display = QtWaylandDisplay();
    if (!display) {
        return nullptr;
    }
    auto queue = std::make_unique<WaylandQueue>(display);
    auto* manager = static_cast<zwp_idle_inhibit_manager_v1*>(
        queue->Bind(&zwp_idle_inhibit_manager_v1_interface, 1));
    if (!manager) {
        return nullptr;
    }
    return std::make_unique<WaylandIdleInhibitor>(std::move(queue), manager);
}

WaylandIdleInhibitor::WaylandIdleInhibitor(std::unique_ptr<WaylandQueue> queue,
                                           zwp_idle_inhibit_manager_v1* manager)
    : queue_(std::move(queue)), manager_(manager) {}

WaylandIdleInhibitor::~WaylandIdleInhibitor() {
    UnInhibit();
    zwp_idle_inhibit_manager_v1_destroy(manager_);
}

void WaylandIdleInhibitor::Inhibit(QWindow* window) {
    // inhibitor_ is tested too: after a hide the same window may come again, and then needs a new
    // one.
    if (inhibitor_ && window == window_) {
        return;
    }
    UnInhibit();
    wl_surface* surface = SurfaceOf(window);
    if (!surface) {
        return;
    }
    inhibitor_ = zwp_idle_inhibit_manager_v1_create_inhibitor(manager_, surface);
    window_ = window;
    // Qt's wayland platform destroys a window's surface when it hides and
    // makes a new one when it shows again: the inhibitor goes with the old.
    window->installEventFilter(this);
    queue_->Flush();
}

void WaylandIdleInhibitor::UnInhibit() {
    // window_ turns null by itself when the window is deleted; the inhibitor below is still
    // destroyed then.
    if (window_) {
        window_->removeEventFilter(this);
    }
    window_ = nullptr;
    if (inhibitor_) {
        zwp_idle_inhibitor_v1_destroy(inhibitor_);
        inhibitor_ = nullptr;
        queue_->Flush();
    }
}

bool WaylandIdleInhibitor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        const bool surfaceGoes = event->type() == QEvent::PlatformSurface &&
                                 static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                                     QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed;
        // Whichever event comes first releases the inhibitor while the surface still exists;
        // window_ is null afterwards, so the other one does nothing.
        if (event->type() == QEvent::Hide || surfaceGoes) {
            UnInhibit();
        }
    }
    // The filter only watches: the window still gets its event.
    return false;
}

} // namespace forms
