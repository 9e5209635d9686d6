#pragma once

#include <QRect>
#include <vector>

class QScreen;
class QWidget;

namespace forms {

// What the form layer needs to know of the window system it runs on.
// UI thread only.

// True where something else places top-level windows: a window manager on
// X11 (as it announces itself on the root window) or a Wayland compositor.
// False on a bare X server (a kiosk, Xvfb in tests) and on Qt's offscreen
// platform, where the forms place themselves.
bool WindowManagerRunning();

// True on X11 under a window manager: where the form layer asks the manager
// for the full-screen state again when a window does not cover its monitor,
// and waits for it to let go of a withdrawn window.
bool UnderX11WindowManager();

// Asks the window manager to take a mapped window out of the full-screen
// state and put it back, which makes it fit the window to the monitor anew.
void AskFullScreenAgain(QWidget* window);

// True where the X11 window manager stacks a dock (a panel, a bar) above a
// mapped window, over part of it.
bool DockAbove(QWidget* window);

// Asks the window manager to keep a mapped window above others. xfwm4 then
// raises a full-screen window over a panel that keeps itself above (tint2's
// default), which it leaves over one it maps.
void AskKeepAbove(QWidget* window);

// Where a window manager runs on X11, waits until it has let go of the
// given windows that were unmapped (their WM_STATE Withdrawn or gone, and
// none in the root's client list), for at most timeoutMs; so that the next
// window mapped is never listed beside them.
void WaitUntilWithdrawn(const std::vector<QWidget*>& windows, int timeoutMs);

// A top-level window's geometry as the X server has it now; Qt's own can
// stay behind when a window manager moves the window's frame without a
// word to the client. Elsewhere, and for a window not on screen, Qt's.
QRect PlacedGeometry(QWidget* window);

// True where a client may place its own top-level windows (X11, offscreen);
// false on Wayland, where only the compositor places them.
bool ClientPlacesWindows();

// Moves a dialog that is about to show to the middle of `monitor`, where the
// platform lets a client place windows.
void CentreOn(QWidget* dialog, QScreen* monitor);

} // namespace forms
