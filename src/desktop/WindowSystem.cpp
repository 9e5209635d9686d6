#include "desktop/WindowSystem.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>

namespace forms {

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, std::strlen(name), name), nullptr), &free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The window a property of type WINDOW names, or none.
xcb_window_t WindowProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_WINDOW, 0, 1),
                               nullptr),
        &free);
    if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) < 4) {
        return XCB_WINDOW_NONE;
    }
    return *static_cast<xcb_window_t*>(xcb_get_property_value(reply.get()));
}

// The EWMH check: the root names a window that names itself. A manager that
// died leaves the root's property behind, but its window goes with it.
bool X11WindowManagerRunning() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) {
        return false;
    }
    xcb_connection_t* c = x11->connection();
    const xcb_atom_t check = Atom(c, "_NET_SUPPORTING_WM_CHECK");
    if (check == XCB_ATOM_NONE) {
        return false;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t wm = WindowProperty(c, screen->root, check);
    return wm != XCB_WINDOW_NONE && WindowProperty(c, wm, check) == wm;
}

bool OnWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// The EWMH request to the window manager to change a window's state.
void SendNetWmState(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, uint32_t action,
                    xcb_atom_t state, xcb_atom_t netWmState) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = netWmState;
    event.data.data32[0] = action;
    event.data.data32[1] = state;
    event.data.data32[3] = 1; // from an application
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

} // namespace

bool WindowManagerRunning() {
    if (OnWayland()) {
        return true;
    }
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        return X11WindowManagerRunning();
    }
    return false;
}

bool UnderX11WindowManager() {
    return QGuiApplication::platformName() == QLatin1String("xcb") && X11WindowManagerRunning();
}

namespace {

// The atoms of an ATOM or WINDOW list property, or none.
std::vector<uint32_t> ListProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                   xcb_atom_t type) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 4096), nullptr),
        &free);
    if (!reply || reply->type != type || reply->format != 32) {
        return {};
    }
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

// Where a window lies on the root, or an empty rectangle.
QRect RootGeometry(xcb_connection_t* c, xcb_window_t root, xcb_window_t window) {
    const auto where = xcb_translate_coordinates(c, window, root, 0, 0);
    const auto size = xcb_get_geometry(c, window);
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&free)> origin(
        xcb_translate_coordinates_reply(c, where, nullptr), &free);
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> geometry(
        xcb_get_geometry_reply(c, size, nullptr), &free);
    if (!origin || !geometry) {
        return {};
    }
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

} // namespace

bool DockAbove(QWidget* window) {
    if (!UnderX11WindowManager() || !window->isVisible() || !window->internalWinId()) {
        return false;
    }
    xcb_connection_t* c =
        qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto id = static_cast<xcb_window_t>(window->internalWinId());
    const xcb_atom_t type = Atom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t dock = Atom(c, "_NET_WM_WINDOW_TYPE_DOCK");
    // Bottom to top; a manager that keeps no such list (i3) stacks no dock
    // over a full-screen window either.
    const std::vector<uint32_t> stacking =
        ListProperty(c, root, Atom(c, "_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    const auto self = std::find(stacking.begin(), stacking.end(), id);
    if (self == stacking.end() || type == XCB_ATOM_NONE || dock == XCB_ATOM_NONE) {
        return false;
    }
    const QRect placed = RootGeometry(c, root, id);
    for (auto above = self + 1; above != stacking.end(); ++above) {
        const std::vector<uint32_t> types = ListProperty(c, *above, type, XCB_ATOM_ATOM);
        if (std::find(types.begin(), types.end(), dock) != types.end() &&
            RootGeometry(c, root, *above).intersects(placed)) {
            return true;
        }
    }
    return false;
}

namespace {

constexpr uint32_t kRemove = 0;
constexpr uint32_t kAdd = 1;

// Asks the window manager for `actions` (kRemove, kAdd) of `state` on a
// shown window, in turn and in one flush; nothing away from X11.
void AskNetWmState(QWidget* window, const char* state, std::initializer_list<uint32_t> actions) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || !window->isVisible()) {
        return;
    }
    xcb_connection_t* c = x11->connection();
    const xcb_atom_t netWmState = Atom(c, "_NET_WM_STATE");
    const xcb_atom_t asked = Atom(c, state);
    if (netWmState == XCB_ATOM_NONE || asked == XCB_ATOM_NONE) {
        return;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto id = static_cast<xcb_window_t>(window->winId());
    for (const uint32_t action : actions) {
        SendNetWmState(c, root, id, action, asked, netWmState);
    }
    xcb_flush(c);
}

} // namespace

void AskKeepAbove(QWidget* window) {
    AskNetWmState(window, "_NET_WM_STATE_ABOVE", {kAdd});
}

void AskFullScreenAgain(QWidget* window) {
    // A manager takes a second "add" of a state the window holds as nothing
    // to do, so the state goes first. Both leave in one flush; a manager
    // that drops the second (icewm, now and then) leaves the window out of
    // the state, and the caller's next check asks again.
    AskNetWmState(window, "_NET_WM_STATE_FULLSCREEN", {kRemove, kAdd});
}

QRect PlacedGeometry(QWidget* window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Qt's coordinates are the server's where no scaling stands between.
    if (!x11 || !x11->connection() || !window->isVisible() || !window->internalWinId() ||
        window->devicePixelRatioF() != 1.0) {
        return window->geometry();
    }
    xcb_connection_t* c = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const QRect placed = RootGeometry(c, root, static_cast<xcb_window_t>(window->internalWinId()));
    return placed.isEmpty() ? window->geometry() : placed;
}

bool Viewable(QWidget* window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || !window->isVisible() || !window->internalWinId()) {
        return window->isVisible();
    }
    xcb_connection_t* c = x11->connection();
    const auto id = static_cast<xcb_window_t>(window->internalWinId());
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr), &free);
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool ShownOver(QWidget* window, const QRect& area, const std::vector<QWidget*>& below) {
    QWindow* handle = window->windowHandle();
    if (!window->isVisible() || !handle || !handle->isExposed()) {
        return false;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || !window->internalWinId()) {
        // Elsewhere the window is on screen once it is exposed: a Wayland
        // compositor shows a surface from its first frame, which follows.
        return true;
    }
    xcb_connection_t* c = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto id = static_cast<xcb_window_t>(window->internalWinId());
    if (!Viewable(window) ||
        (window->devicePixelRatioF() == 1.0 && RootGeometry(c, root, id) != area)) {
        return false;
    }
    // Over the others where the manager's stacking list (bottom to top)
    // names the window; a newly mapped window goes on top where it keeps
    // none, and a list that lags (i3 writes it only when the order below
    // the top window changes) says nothing of a window it has not taken in.
    const std::vector<uint32_t> stacking =
        ListProperty(c, root, Atom(c, "_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    const auto self = std::find(stacking.begin(), stacking.end(), id);
    if (self == stacking.end()) {
        return true;
    }
    return std::none_of(below.begin(), below.end(), [&](QWidget* other) {
        return other->internalWinId() &&
               std::find(self, stacking.end(), static_cast<xcb_window_t>(other->internalWinId())) !=
                   stacking.end();
    });
}

void MarkSkipTaskbar(QWidget* window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || window->isVisible()) {
        return;
    }
    xcb_connection_t* c = x11->connection();
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t netWmState = Atom(c, "_NET_WM_STATE");
    // Qt keeps the states it does not set itself when it maps the window.
    std::vector<uint32_t> states = ListProperty(c, id, netWmState, XCB_ATOM_ATOM);
    for (const char* name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        const xcb_atom_t state = Atom(c, name);
        if (state != XCB_ATOM_NONE &&
            std::find(states.begin(), states.end(), state) == states.end()) {
            states.push_back(state);
        }
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, netWmState, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(states.size()), states.data());
}

void NeverFocused(QWidget* window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || !window->internalWinId()) {
        return;
    }
    xcb_connection_t* c = x11->connection();
    const auto id = static_cast<xcb_window_t>(window->internalWinId());
    const xcb_atom_t protocols = Atom(c, "WM_PROTOCOLS");
    const xcb_atom_t takeFocus = Atom(c, "WM_TAKE_FOCUS");
    // Qt offers WM_TAKE_FOCUS on every window; a manager that sees it gives
    // the window the focus whatever its input hint says.
    std::vector<uint32_t> offered = ListProperty(c, id, protocols, XCB_ATOM_ATOM);
    std::erase(offered, takeFocus);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, protocols, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(offered.size()), offered.data());
}

bool ClientPlacesWindows() {
    return !OnWayland();
}

void CentreOn(QWidget* dialog, QScreen* monitor) {
    if (!monitor || !ClientPlacesWindows()) {
        return;
    }
    dialog->adjustSize();
    QRect frame = dialog->frameGeometry();
    frame.moveCenter(monitor->geometry().center());
    dialog->move(frame.topLeft());
}

} // namespace forms
