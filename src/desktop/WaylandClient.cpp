/*
 * Borrows the Wayland connection Qt already holds and binds compositor globals on a separate event
 * queue. Bind requests a registry on that queue, and its Roundtrip delivers the announcements to
 * Global, which binds the first match into a Wanted on Bind's stack. What is bound inherits the
 * queue, so its events wait for a later Roundtrip.
 */
#include "desktop/WaylandClient.h"

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include <algorithm>
#include <cstring>

namespace forms {

wl_display* QtWaylandDisplay() {
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (!native || !QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        return nullptr;
    }
    return static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
}

wl_surface* SurfaceOf(QWindow* window) {
    if (!window || !window->handle() || !QtWaylandDisplay()) {
        return nullptr;
    }
    return static_cast<wl_surface*>(
        QGuiApplication::platformNativeInterface()->nativeResourceForWindow("surface", window));
}

WaylandQueue::WaylandQueue(wl_display* display)
    : display_(display), queue_(wl_display_create_queue(display)) {}

// Proxies on this queue must be destroyed first; the flush then sends their final requests, which
// libwayland only buffers.
WaylandQueue::~WaylandQueue() {
    wl_display_flush(display_);
    wl_event_queue_destroy(queue_);
}

namespace {

struct Wanted {
    const wl_interface* interface;
    unsigned version;
    void* bound = nullptr;
};

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
            uint32_t version) {
    auto* wanted = static_cast<Wanted*>(data);
    if (!wanted->bound && std::strcmp(interface, wanted->interface->name) == 0) {
        // Binding above the announced version is a protocol error: with 3 wanted, an announced 1
        // binds 1 and an announced 5 binds 3.
        wanted->bound =
            wl_registry_bind(registry, name, wanted->interface, std::min(version, wanted->version));
    }
}

void GlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

} // namespace

void* WaylandQueue::Bind(const wl_interface* interface, unsigned version) {
    // The registry is made through a wrapper of the display, so that its
    // events come to this queue from the start.
    auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display_));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue_);
    wl_registry* registry = wl_display_get_registry(wrapped);
    wl_proxy_wrapper_destroy(wrapped);
    Wanted wanted{interface, version};
    wl_registry_add_listener(registry, &kRegistryListener, &wanted);
    const bool answered = Roundtrip();
    // The listener holds the address of the local `wanted`, so the registry must go before Bind
    // returns.
    wl_registry_destroy(registry);
    if (!answered && wanted.bound) {
        wl_proxy_destroy(static_cast<wl_proxy*>(wanted.bound));
        return nullptr;
    }
    return wanted.bound;
}

bool WaylandQueue::Roundtrip() {
    // The call returns the number of events dispatched, so 0 is success and -1 is failure.
    return wl_display_roundtrip_queue(display_, queue_) >= 0;
}

void WaylandQueue::Flush() {
    wl_display_flush(display_);
}

} // namespace forms
