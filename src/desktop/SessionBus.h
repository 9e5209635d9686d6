#pragma once

#include <QString>

// The session bus, where the session has one. Asked for the session bus
// with no address known, libdbus runs `dbus-launch --autolaunch`, which
// leaves a dbus-launch and a dbus-daemon holding the display after the
// player has gone. Qt's own accessibility bridge asks for it as the first
// controls are made, so a guard in our own D-Bus code alone is not enough.
namespace forms {

// The session bus's address where the session gives one: a non-autolaunch
// DBUS_SESSION_BUS_ADDRESS, else the socket $XDG_RUNTIME_DIR/bus where it
// exists; empty where none is known.
QString SessionBusAddress();

// Before the application object exists (and with it any thread): where no
// session bus is known, points DBUS_SESSION_BUS_ADDRESS at a socket that
// can never exist, so that whoever asks for the bus, Qt or the engine, gets
// a refusal at once instead of a bus launched for it. Where the socket
// $XDG_RUNTIME_DIR/bus exists and nothing names it, names it, as libdbus
// itself would find it.
void KeepSessionBusFromLaunching();

} // namespace forms
