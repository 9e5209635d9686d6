/*
 * Answers what the windowing platform allows: whether something manages the windows, and whether a
 * program may position its own. Wayland and X11 are told apart by Qt's platform name. On X11 the
 * manager is looked for through blocking property queries on Qt's own xcb connection, and CentreOn
 * moves a dialog only where client placement works.
 */
#include "forms/WindowSystem.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstring>
#include <memory>

namespace forms {

namespace {

// The lookup never creates the atom (only_if_exists is 1), so a name no client has interned gives
// XCB_ATOM_NONE, as a failed request does.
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
    // An unset property still gets a reply, with type none and no value, so the type, format and
    // length are checked before the four bytes are read as a window id.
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

bool ClientPlacesWindows() {
    return !OnWayland();
}

void CentreOn(QWidget* dialog, QScreen* monitor) {
    if (!monitor || !ClientPlacesWindows()) {
        return;
    }
    // The size must be settled first, since the centring uses it. A 400x300 frame on a 1920x1080
    // monitor at the origin lands at (760, 390).
    dialog->adjustSize();
    QRect frame = dialog->frameGeometry();
    frame.moveCenter(monitor->geometry().center());
    dialog->move(frame.topLeft());
}

} // namespace forms
