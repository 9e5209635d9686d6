#pragma once

#include <QString>

class QDialog;
class QWidget;

namespace forms {

enum TModalResult { mrNone, mrOk, mrCancel, mrYes, mrNo };

// The standard confirmation dialog: caption "Confirm", a question icon, the
// message, "&Yes" and "&No" left to right; Yes is the default (Enter) and No
// the cancel button (Esc). Modal, centred on the screen; timers go on
// ticking in its loop. Closing it by its own close command answers No.
TModalResult ConfirmYesNo(const QString& message);

// Runs a modal dialog in the middle of the main window's monitor and gives
// the focus back afterwards to the window and the control that had it. On
// Wayland the dialog blocks the other windows' input itself, and the keys
// typed into them are its own while the compositor has not given it the
// keyboard (sway, over a full-screen window).
//
// With `closeAfterMs` the dialog is for a window nobody may be watching: it
// holds no window (a click still reaches the one behind it), and it goes by
// itself, rejected, after that many ms, or at once when the window it
// belongs to leaves the screen.
int RunModal(QDialog& box, int closeAfterMs = 0);

// The window a dialog belongs to: the active window, else the form in front.
QWidget* DialogParent();

// Whether a dialog run by RunModal, or a menu, is up waiting for the user.
bool AwaitingAnswer();

} // namespace forms
