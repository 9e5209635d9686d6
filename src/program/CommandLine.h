#pragma once

#include <QString>
#include <QStringList>

namespace program {

// What the command line asks of the program. A desktop or a file manager
// starts it as `videoplayer FILE`; the file list then opens FILE's folder
// and the file is played. The kiosk session starts it as `videoplayer
// --show`, and after a crash as `videoplayer --show --after-state STATE`,
// the state file that names the file to go on after (`--after FILE` names
// it itself). Qt's own options are not read from it.
struct CommandLine {
    // Print `message` (stdout for status 0, stderr otherwise) and end with
    // `status`, or start the player.
    bool exit = false;
    int status = 0;
    QString message;
    // The folder to start in, absolute; empty for the working folder.
    QString folder;
    // The entry of that folder to select and play; empty for none. With
    // `after`, the entry the show resumes after, which need not exist.
    QString file;
    // Straight into the full-screen show, at `file` or the first entry.
    bool show = false;
    bool after = false;
    // A kiosk's player (the kiosk session and service pass it): the
    // settings take the kiosk's defaults.
    bool kiosk = false;
    // `--status [FILE]`: print the heartbeat's status file (FILE, else the
    // player's own) and end as a monitoring check does; needs no display.
    bool statusCheck = false;
    QString statusFile;
    // Print the engine's sound devices, for the settings' audio-device.
    bool listAudioDevices = false;
};

// Reads the arguments after the program's name. Exit status 2 for a usage
// error (an unknown option, more than one path, a path that is not there or
// a folder that cannot be entered, --after or --after-state without --show
// or without its file, a state file that names no file).
CommandLine ParseCommandLine(const QStringList& arguments);

// The message for a FILE given on the command line that the list would not
// show, as the list matches `types` (extensions, ignoring case); empty when
// it is one of them.
QString FileTypeError(const QString& file, const QStringList& types);

// The version the program reports.
QString Version();

} // namespace program
