#pragma once

#include <QAbstractNativeEventFilter>

namespace forms {

// A close request from the window system to one of the forms while a modal
// box is up (the exit question, a failure box) goes to the form's Close, as
// it does with no box up: Qt drops a close request to a window that a modal
// box blocks, and the window manager does not ask again, so the main form's
// close, which ends the program, would be lost. The request is handled once
// the event that brought it has been; a box that is up then goes with the
// loop it runs in.
//
// X11 only (WM_DELETE_WINDOW); elsewhere the filter sees nothing it takes.
// Threading: user-interface thread only.
class CloseRequests : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    unsigned protocols_ = 0; // the atoms, once a client message asks for them
    unsigned deleteWindow_ = 0;
};

} // namespace forms
