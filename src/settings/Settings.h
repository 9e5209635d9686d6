#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The player's settings: one file of `key=value` lines, read once at start.
//
//   $VIDEOPLAYER_CONFIG                        when set, the only file read
//   $XDG_CONFIG_HOME/videoplayer/videoplayer.conf    the user's
//   /etc/xdg/videoplayer/videoplayer.conf            the machine's, key by key
//
// then the built-in defaults, which differ for a kiosk (`--kiosk`) and for
// the desktop player. The files are QSettings' INI form with no section: a
// value holding `;` or `,` is written in double quotes. A value that is not
// good for its key, and a key nobody reads, are each one log line; the
// default then stands.
//
// Threading: read on the UI thread before the forms are made; afterwards
// only read, from any thread.
namespace settings {

enum class Input {
    Normal, // a click or a key leaves the show, as on any desktop
    Ignore, // the show takes no mouse button and no key
};

struct Settings {
    // Seconds without input after which the main window, shown from the
    // show, goes back into it; 0: never.
    int returnAfter = 0;
    Input input = Input::Normal;
    // The extensions the file list shows, lower case, without the dot.
    QStringList types;
    // The shop's opening hours (opening_hours syntax); empty: always open.
    // Checked by the reader of the hours, which logs a value it cannot take.
    QString hours;
    int volume = 100; // 0 to 100
    // The engine's name of the sound output; empty: its default.
    QString audioDevice;
    int rotate = 0; // 0, 90, 180 or 270 degrees, clockwise
    // The folder for the fleet's metrics; unset: the node exporter's
    // textfile folder where it exists and may be written.
    QString metricsDir;
    bool metricsDirSet = false;
};

// The defaults, the kiosk's or the desktop player's.
Settings Defaults(bool kiosk);

// The extensions of the desktop player's list, which its desktop entry
// offers to open.
QStringList DesktopTypes();

// Where the settings come from: the file VIDEOPLAYER_CONFIG names, or the
// user's file with the machine's beneath it. For the log and the manual.
QStringList SettingsFiles();

// Reads the files over the defaults; `log` gets one line for each bad value
// and each unknown key.
using LogLine = std::function<void(const QString&)>;
Settings Load(bool kiosk, const LogLine& log);

// The settings the process runs with: the desktop defaults until SetCurrent.
const Settings& Current();
void SetCurrent(const Settings& settings);

} // namespace settings
