#include "desktop/ScreenSaverBackends.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace forms {

namespace {

xcb_connection_t* Connection(void* c) {
    return static_cast<xcb_connection_t*>(c);
}

} // namespace

std::unique_ptr<X11ScreenSaver> X11ScreenSaver::Open() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) {
        return nullptr;
    }
    xcb_connection_t* c = x11->connection();
    bool canSuspend = false;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_screensaver_id);
    if (ext && ext->present) {
        // Suspend came with version 1.1 of the extension.
        std::unique_ptr<xcb_screensaver_query_version_reply_t, decltype(&free)> version(
            xcb_screensaver_query_version_reply(c, xcb_screensaver_query_version(c, 1, 1), nullptr),
            &free);
        canSuspend =
            version && (version->server_major_version > 1 ||
                        (version->server_major_version == 1 && version->server_minor_version >= 1));
    }
    return std::make_unique<X11ScreenSaver>(c, canSuspend);
}

void X11ScreenSaver::Suspend() {
    // The server counts the suspends of each client and drops them when the
    // client goes, so a player that dies leaves no screen saver suspended.
    if (canSuspend_) {
        xcb_screensaver_suspend(Connection(connection_), 1);
    }
    Reset();
}

void X11ScreenSaver::Resume() {
    if (canSuspend_) {
        xcb_screensaver_suspend(Connection(connection_), 0);
    }
    xcb_flush(Connection(connection_));
}

void X11ScreenSaver::Reset() {
    xcb_force_screen_saver(Connection(connection_), XCB_SCREEN_SAVER_RESET);
    xcb_flush(Connection(connection_));
}

} // namespace forms
