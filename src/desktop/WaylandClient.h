#pragma once

// The program's own requests on Qt's Wayland connection, for protocols Qt
// does not speak for it (the idle inhibitor). Internal to the form layer.
//
// UI thread only. Qt's event thread reads the same display; our globals are
// bound on an event queue of our own, which is dispatched only by our own
// roundtrips on the UI thread, so none of our events reach Qt's queue and
// none of Qt's are dispatched by us.

struct wl_display;
struct wl_event_queue;
struct wl_interface;
struct wl_surface;
class QWindow;

namespace forms {

// Qt's display where the program runs on Qt's wayland platform, else null.
wl_display* QtWaylandDisplay();

// The surface of a window that is on screen, or null (no platform window
// yet, or hidden: Qt destroys a window's surface when it hides).
wl_surface* SurfaceOf(QWindow* window);

// A private event queue on Qt's display, with its globals.
class WaylandQueue {
public:
    explicit WaylandQueue(wl_display* display);
    ~WaylandQueue();
    WaylandQueue(const WaylandQueue&) = delete;
    WaylandQueue& operator=(const WaylandQueue&) = delete;

    // Binds the compositor's global of that interface, at `version` at
    // most, on this queue; null where the compositor has none.
    void* Bind(const wl_interface* interface, unsigned version);
    // Sends what is pending and dispatches this queue's events until the
    // compositor has answered; false once the connection has failed.
    bool Roundtrip();
    void Flush();

    wl_display* Display() const { return display_; }
    wl_event_queue* Queue() const { return queue_; }

private:
    wl_display* display_;
    wl_event_queue* queue_;
};

} // namespace forms
