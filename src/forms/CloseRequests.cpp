/*
 * While a modal window is up, picks WM_DELETE_WINDOW messages out of the raw X events and turns
 * them into a queued Close of the form they name. The form is found twice, by X window id when the
 * message arrives and by widget when the queued call runs. Returning true keeps the message from
 * Qt; in the other cases false lets Qt handle it.
 */
#include "forms/CloseRequests.h"

#include "forms/Application.h"
#include "forms/Form.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace forms {

namespace {

// Waits for the server's reply. The 1 asks for an existing atom only, so a name nobody has
// interned gives XCB_ATOM_NONE, as a failed request does.
unsigned Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, std::strlen(name), name), nullptr);
    const unsigned atom = reply ? reply->atom : static_cast<unsigned>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The form whose top-level window is `window`; null for none.
TForm* FormWithWindow(const QWidget* window) {
    if (!Application || !window) {
        return nullptr;
    }
    for (TForm* form : Application->Forms().All()) {
        if (form->Handle() == window) {
            return form;
        }
    }
    return nullptr;
}

TForm* FormWithWindowId(xcb_window_t id) {
    if (!Application) {
        return nullptr;
    }
    for (TForm* form : Application->Forms().All()) {
        const QWindow* window = form->Handle()->windowHandle();
        // The platform window is tested first because winId() would create one for a form that has
        // none yet.
        if (window && window->handle() && window->winId() == id) {
            return form;
        }
    }
    return nullptr;
}

} // namespace

bool CloseRequests::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks an event sent by another client, so it is masked off.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) {
        return false;
    }
    const QWindow* modal = QGuiApplication::modalWindow();
    if (modal == nullptr) {
        return false; // Qt hands the request to the window as a close event
    }
    const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
    if (protocols_ == 0) {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11 || !x11->connection()) {
            return false;
        }
        protocols_ = Atom(x11->connection(), "WM_PROTOCOLS");
        deleteWindow_ = Atom(x11->connection(), "WM_DELETE_WINDOW");
    }
    if (client->format != 32 || client->type != protocols_ ||
        client->data.data32[0] != deleteWindow_) {
        return false;
    }
    TForm* form = FormWithWindowId(client->window);
    // The modal window itself is not blocked, so its own request stays with Qt.
    if (form == nullptr || form->Handle()->windowHandle() == modal) {
        return false;
    }
    // Close runs from the event loop, not inside the filter. The form may be destroyed before
    // then: the QPointer turns null with its widget, and the second lookup then finds no form.
    QMetaObject::invokeMethod(
        qApp,
        [window = QPointer<QWidget>(form->Handle())] {
            if (TForm* f = FormWithWindow(window)) {
                f->Close();
            }
        },
        Qt::QueuedConnection);
    return true;
}

} // namespace forms
