#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

// What the heartbeat tells whoever watches a kiosk from afar: the status
// file, a small JSON object replaced at each beat, and the fleet's figures
// in Prometheus's text exposition format for the node exporter's textfile
// collector. This file only makes and reads the texts; Heartbeat.h writes
// them.
//
//   $XDG_RUNTIME_DIR/videoplayer/status.json
//   $XDG_STATE_HOME/videoplayer/status.json   where XDG_RUNTIME_DIR is unset
//                                             (beside the kiosk's log)
namespace program {

// The player's states as the files name them. The show needs its pictures
// drawn; the others need none.
inline constexpr char kStateShow[] = "show";
inline constexpr char kStateMainWindow[] = "main-window";
inline constexpr char kStateWaitingForFiles[] = "waiting-for-files";
inline constexpr char kStateQuiet[] = "quiet";

struct Status {
    QString state;
    // The file open, and its position in ms; empty and -1 with none.
    QString file;
    std::int64_t positionMs = -1;
    // Pictures handed to the window system in the last interval, and since
    // the start, with the time of the last one (invalid before the first).
    std::int64_t picturesInInterval = 0;
    std::int64_t picturesDrawn = 0;
    QDateTime lastPicture;
    // Seconds between two beats.
    int intervalSeconds = 10;
    // The last failure; an invalid time when none came.
    QDateTime failureTime;
    QString failureFile;
    QString failureText;
    std::int64_t failures = 0;
    std::int64_t filesPlayed = 0;
    // How often the kiosk session started the player again before this one.
    std::int64_t sessionRestarts = 0;
    QDateTime heartbeat;
    QDateTime started;
    QString version;
};

QByteArray StatusJson(const Status& status);
// The figures for the node exporter, with their HELP and TYPE lines.
QByteArray MetricsText(const Status& status);
// The status file's content read back; nothing when it is not one.
std::optional<Status> ParseStatus(const QByteArray& json);

// What a monitoring check makes of a status at `now`, with its exit status
// as a Nagios plugin's: 0 when the status is fresh (its beat less than three
// intervals old, 30 s by default) and the show draws pictures, or the state
// needs none; 2 when it is stale or the show drew nothing in its last
// interval (a show's first interval after the start is let pass: its first
// file may still be opening); 3 when there is no status.
struct Verdict {
    int exitStatus = 3;
    QString summary; // the check's one line, "VIDEOPLAYER OK - ..."
};
Verdict Judge(const std::optional<Status>& status, const QDateTime& now);

// The status file's path as the environment gives it.
QString StatusFilePath();

// `videoplayer --status [FILE]`: prints the check's line and the status
// for a person on stdout; returns the check's exit status.
int PrintStatus(const QString& path);

} // namespace program
