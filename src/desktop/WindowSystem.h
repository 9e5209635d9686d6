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

// True once a shown window is on screen over `area` (its monitor) and
// over the windows `below`: exposed and painted, and on X11 mapped at that
// place and, where the manager keeps a stacking list, above them. Until
// then the windows below are what the user sees.
bool ShownOver(QWidget* window, const QRect& area, const std::vector<QWidget*>& below);

// True where a shown window is viewable on X11 (mapped, and its frame too
// under a window manager); elsewhere whether it is shown.
bool Viewable(QWidget* window);

// Marks a window that is not mapped yet to be left out of taskbars and
// pagers (on X11; nothing elsewhere).
void MarkSkipTaskbar(QWidget* window);

// Makes a window that is made but not mapped yet (as at its QEvent::Show)
// one that a window manager never gives the keyboard focus, on X11: Qt
// leaves out the input hint for Qt::WindowDoesNotAcceptFocus, which the
// window takes too, and this takes WM_TAKE_FOCUS off its protocols.
void NeverFocused(QWidget* window);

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
