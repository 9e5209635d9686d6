#pragma once

#include <QByteArray>
#include <QString>

#include <string>
#include <vector>

// Whether the display server the player's window system talks to has gone
// (an X server that died, a compositor that ended). A library that loses
// its connection ends the process without saying why it broke; a new
// connection to the server's socket tells a server that has gone from one
// that still answers.
namespace forms {

// Where a new client of a display connects: its name as the log gives it
// (":0", "wayland-0") and its sockets' addresses (an address that begins
// with '\0' is in the abstract namespace). No address where it cannot be
// told from here (a display over the network, a socket handed over).
struct DisplaySockets {
    QString name;
    std::vector<std::string> addresses;
};

// `display` is DISPLAY's value for X11, WAYLAND_DISPLAY's for Wayland
// (where `runtimeDir`, XDG_RUNTIME_DIR, holds a name that is not absolute).
DisplaySockets X11Sockets(const QByteArray& display);
DisplaySockets WaylandSockets(const QByteArray& display, const QByteArray& runtimeDir);

// The name of the display the player uses when its server no longer takes
// connections; empty while it does, and where that cannot be told (the
// connection failed for want of a descriptor, say). Any thread, an exit
// handler's too: it needs no lock, and takes up to 0.2 s, asking again
// while a server that is going away still accepts.
QString LostDisplay();

} // namespace forms
