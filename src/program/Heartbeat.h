#pragma once

#include "program/StatusFile.h"

#include <QObject>
#include <QString>
#include <QTimer>

// The player's heartbeat: at the start and then every 10 s, the status file
// (StatusFile.h) and, where there is a folder for them, the fleet's figures
// (`videoplayer.prom`) are replaced, each written beside itself and renamed
// over, so that a reader sees a whole file. A player that stops (a hung
// loop, SIGSTOP, a crash) leaves both to go stale: the time they carry says
// so.
//
//   VIDEOPLAYER_SESSION_RESTARTS  how often the kiosk session started the
//                                 player again before this one (it sets it)
//   VIDEOPLAYER_HEARTBEAT_SECONDS the interval (1 to 3600; 10 by default),
//                                 for tests that cannot wait for stale beats
//
// The figures go to the `metrics-dir` setting's folder; unset, to the node
// exporter's textfile folder where it exists and may be written; set empty,
// nowhere.
//
// UI thread only: the beat runs on the event loop, so that a loop that no
// longer turns shows as a stale beat.
namespace program {

inline constexpr char kNodeExporterFolder[] = "/var/lib/prometheus/node-exporter";

class Heartbeat {
public:
    Heartbeat();

    // A failure the player reported, for the next beat.
    void NoteFailure(const QString& file, const QString& text);
    // Samples the player and replaces the files.
    void Beat();

    QString MetricsPath() const { return metricsPath_; }

private:
    void Write(const QString& path, const QByteArray& content, bool& failedBefore);

    QTimer timer_;
    Status status_;
    std::int64_t picturesAtLastBeat_ = 0;
    QString statusPath_;
    QString metricsPath_; // empty: no figures
    bool statusFailed_ = false;
    bool metricsFailed_ = false;
};

} // namespace program
