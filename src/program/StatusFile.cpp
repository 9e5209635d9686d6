/*
 * Turns a Status into JSON and metric text, and reads the JSON back to judge it. StatusJson and
 * ParseStatus are a pair: the key names and the time format have to agree in both. PrintStatus
 * drives the reading side: it loads the file, hands what ParseStatus made of it to Judge, and
 * prints the verdict's line ahead of the details. A std::nullopt stands for a status that could
 * not be had and ends as exit status 3. The functions share no state between calls.
 */
#include "program/StatusFile.h"

#include "common/FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace program {

namespace {

// An invalid time becomes an empty string, which FromStamp turns back into an invalid time, so
// "never happened" survives the round trip.
QString Stamp(const QDateTime& time) {
    // With its offset, as the log's lines carry it: local time alone would
    // not say when it was to a monitoring host elsewhere.
    return time.isValid() ? time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs)
                          : QString();
}

// A missing key or a value that is no string reads as empty text here, and so as an invalid time.
QDateTime FromStamp(const QJsonValue& value) {
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

// Unix seconds with the milliseconds as decimals: 1500 ms after the epoch gives 1.500.
QString Seconds(const QDateTime& time) {
    return time.isValid() ? QString::number(double(time.toMSecsSinceEpoch()) / 1000.0, 'f', 3)
                          : QStringLiteral("0");
}

// Names the states that are let off, so a state unknown here counts as needing pictures and Judge
// is strict with it.
bool NeedsPictures(const QString& state) {
    return state != QLatin1String(kStateMainWindow) &&
           state != QLatin1String(kStateWaitingForFiles) && state != QLatin1String(kStateQuiet);
}

// An XDG base directory is taken only when absolute.
QString AbsoluteVariable(const char* name) {
    const QString value = qEnvironmentVariable(name);
    return value.startsWith(u'/') ? value : QString();
}

void Print(const QString& line) {
    // The line goes in as an argument, not as the format, because a file name may hold a percent
    // sign.
    std::printf("%s\n", line.toLocal8Bit().constData());
}

} // namespace

QByteArray StatusJson(const Status& s) {
    // Left empty without a valid failure time, which makes last_failure null in the object below.
    QJsonObject failure;
    if (s.failureTime.isValid()) {
        failure = {
            {"time", Stamp(s.failureTime)}, {"file", s.failureFile}, {"text", s.failureText}};
    }
    // The casts are needed where std::int64_t is long: QJsonValue takes a qint64, which is long
    // long, and a plain long would be ambiguous among its constructors.
    const QJsonObject o{
        {"state", s.state},
        {"file", s.file},
        {"position_ms", qint64(s.positionMs)},
        {"pictures_in_interval", qint64(s.picturesInInterval)},
        {"pictures_drawn", qint64(s.picturesDrawn)},
        {"last_picture", Stamp(s.lastPicture)},
        {"interval_seconds", s.intervalSeconds},
        {"last_failure", failure.isEmpty() ? QJsonValue() : QJsonValue(failure)},
        {"failures", qint64(s.failures)},
        {"files_played", qint64(s.filesPlayed)},
        {"session_restarts", qint64(s.sessionRestarts)},
        {"heartbeat", Stamp(s.heartbeat)},
        {"started", Stamp(s.started)},
        {"version", s.version},
    };
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

std::optional<Status> ParseStatus(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject o = document.object();
    Status s;
    s.state = o.value("state").toString();
    s.heartbeat = FromStamp(o.value("heartbeat"));
    // Judge cannot do without these two, so a file lacking either is no status. The keys read
    // below are optional and fall back to a default.
    if (s.state.isEmpty() || !s.heartbeat.isValid()) {
        return std::nullopt;
    }
    s.file = o.value("file").toString();
    s.positionMs = o.value("position_ms").toInteger(-1);
    s.picturesInInterval = o.value("pictures_in_interval").toInteger();
    s.picturesDrawn = o.value("pictures_drawn").toInteger();
    s.lastPicture = FromStamp(o.value("last_picture"));
    // An interval of 0 would make the limit in Judge 0 as well, and a beat written this very
    // moment would count as stale.
    s.intervalSeconds = std::max(1, o.value("interval_seconds").toInt(10));
    // A null or absent last_failure gives an empty object, and from it an invalid time and empty
    // texts.
    const QJsonObject failure = o.value("last_failure").toObject();
    s.failureTime = FromStamp(failure.value("time"));
    s.failureFile = failure.value("file").toString();
    s.failureText = failure.value("text").toString();
    s.failures = o.value("failures").toInteger();
    s.filesPlayed = o.value("files_played").toInteger();
    s.sessionRestarts = o.value("session_restarts").toInteger();
    s.started = FromStamp(o.value("started"));
    s.version = o.value("version").toString();
    return s;
}

QByteArray MetricsText(const Status& s) {
    QString out;
    // All three texts go into a single arg() call, so a %1 inside one of them would not be taken
    // for a placeholder.
    const auto metric = [&out](const char* name, const char* type, const char* help) {
        out += QStringLiteral("# HELP %1 %2\n# TYPE %1 %3\n")
                   .arg(QLatin1String(name), QLatin1String(help), QLatin1String(type));
    };
    metric("videoplayer_heartbeat_timestamp_seconds", "gauge",
           "When the player last wrote these figures (a player that died leaves it stale).");
    out += QStringLiteral("videoplayer_heartbeat_timestamp_seconds %1\n").arg(Seconds(s.heartbeat));
    metric("videoplayer_state", "gauge", "The player's state: 1 for the one it is in.");
    // One line per state, so that a query can select by label: in "quiet" that line is 1 and the
    // other three are 0. A state not listed here leaves all four at 0.
    for (const char* state : {kStateShow, kStateMainWindow, kStateWaitingForFiles, kStateQuiet}) {
        out += QStringLiteral("videoplayer_state{state=\"%1\"} %2\n")
                   .arg(QLatin1String(state), s.state == QLatin1String(state) ? "1" : "0");
    }
    metric("videoplayer_pictures_drawn_total", "counter",
           "Pictures handed to the window system since the player started.");
    out += QStringLiteral("videoplayer_pictures_drawn_total %1\n").arg(s.picturesDrawn);
    metric("videoplayer_files_played_total", "counter", "Files opened since the player started.");
    out += QStringLiteral("videoplayer_files_played_total %1\n").arg(s.filesPlayed);
    metric("videoplayer_failures_total", "counter",
           "Failures (files that would not play, errors) since the player started.");
    out += QStringLiteral("videoplayer_failures_total %1\n").arg(s.failures);
    metric("videoplayer_session_restarts_total", "counter",
           "How often the kiosk session started the player again.");
    out += QStringLiteral("videoplayer_session_restarts_total %1\n").arg(s.sessionRestarts);
    metric("videoplayer_last_picture_timestamp_seconds", "gauge",
           "When the last picture was handed to the window system (0: none yet).");
    out += QStringLiteral("videoplayer_last_picture_timestamp_seconds %1\n")
               .arg(Seconds(s.lastPicture));
    return out.toUtf8();
}

Verdict Judge(const std::optional<Status>& status, const QDateTime& now) {
    Verdict v;
    if (!status) {
        v.exitStatus = 3;
        v.summary = QStringLiteral("VIDEOPLAYER UNKNOWN - no status");
        return v;
    }
    const Status& s = *status;
    // Negative when the heartbeat lies ahead of `now`, as with two clocks that differ. Such a
    // status counts as fresh, and the texts show its age as 0.
    const qint64 ageMs = s.heartbeat.msecsTo(now);
    const qint64 interval = qint64(s.intervalSeconds) * 1000;
    const QString age = QStringLiteral("heartbeat %1 s ago").arg(std::max<qint64>(ageMs, 0) / 1000);
    // Measured up to the heartbeat, not to `now`, so the answer does not depend on when the check
    // runs. With a 10 s interval, a beat 5 s after the start is let pass and one at exactly 10 s
    // is not.
    const bool starting = s.started.isValid() && s.started.msecsTo(s.heartbeat) < interval;
    // Staleness is tested first, since the picture count of an old beat says nothing about the
    // present. With a 10 s interval, 29999 ms is still fresh and 30000 ms is stale.
    if (ageMs >= 3 * interval) {
        v.exitStatus = 2;
        v.summary = QStringLiteral("VIDEOPLAYER CRITICAL - stale: %1 (state %2)").arg(age, s.state);
    } else if (NeedsPictures(s.state) && s.picturesInInterval == 0 && !starting) {
        v.exitStatus = 2;
        v.summary = QStringLiteral("VIDEOPLAYER CRITICAL - %1 draws no pictures (none in the "
                                   "last %2 s), %3")
                        .arg(s.state)
                        .arg(s.intervalSeconds)
                        .arg(age);
    } else {
        v.exitStatus = 0;
        v.summary = QStringLiteral("VIDEOPLAYER OK - %1, %2 pictures in the last %3 s, %4")
                        .arg(s.state)
                        .arg(s.picturesInInterval)
                        .arg(s.intervalSeconds)
                        .arg(age);
    }
    // What follows the bar is performance data in the Nagios plugin format, added to both the OK
    // and the CRITICAL lines. The UNKNOWN line has returned before this and carries none.
    v.summary += QStringLiteral(" | age=%1s pictures=%2 restarts=%3")
                     .arg(std::max<qint64>(ageMs, 0) / 1000)
                     .arg(s.picturesInInterval)
                     .arg(s.sessionRestarts);
    return v;
}

QString StatusFilePath() {
    const QString runtime = AbsoluteVariable("XDG_RUNTIME_DIR");
    // A runtime directory that is set but does not exist is passed over for the state directory,
    // which is itself not checked for existence.
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) {
        return runtime + QStringLiteral("/videoplayer/status.json");
    }
    QString state = AbsoluteVariable("XDG_STATE_HOME");
    if (state.isEmpty()) {
        state = QDir::homePath() + QStringLiteral("/.local/state");
    }
    return state + QStringLiteral("/videoplayer/status.json");
}

int PrintStatus(const QString& path) {
    QFile file(path);
    std::optional<Status> status;
    // A file that does not open leaves `status` empty, just as one that does not parse, so Judge
    // needs only one case for both.
    if (file.open(QIODevice::ReadOnly)) {
        status = ParseStatus(file.readAll());
    }
    const Verdict v = Judge(status, QDateTime::currentDateTime());
    // Printed before anything else, because a monitoring check takes its summary from the first
    // line of output.
    Print(v.summary);
    const QString where = file_names::DisplayFileName(path);
    if (!status) {
        Print(file.exists() ? QStringLiteral("%1 is not a status file").arg(where)
                            : QStringLiteral("no status file at %1 (is the player running, "
                                             "as this user?)")
                                  .arg(where));
        return v.exitStatus;
    }
    const Status& s = *status;
    Print(QStringLiteral("state:            %1").arg(s.state));
    // With no file open the position is -1, which would print as a time below zero.
    if (!s.file.isEmpty()) {
        Print(QStringLiteral("file:             %1 at %2 s")
                  .arg(s.file)
                  .arg(double(s.positionMs) / 1000.0, 0, 'f', 1));
    }
    // Stamp gives an empty text for an invalid time, so a show without a picture yet gets a word
    // in its place.
    Print(QStringLiteral("pictures:         %1 in the last %2 s, %3 since the start, the last at "
                         "%4")
              .arg(s.picturesInInterval)
              .arg(s.intervalSeconds)
              .arg(s.picturesDrawn)
              .arg(s.lastPicture.isValid() ? Stamp(s.lastPicture) : QStringLiteral("(none)")));
    Print(QStringLiteral("files played:     %1, failures %2").arg(s.filesPlayed).arg(s.failures));
    if (s.failureTime.isValid()) {
        // The file name and the failure's text may contain percent signs followed by digits;
        // filling all three in one arg() call keeps them from being replaced.
        Print(QStringLiteral("last failure:     %1 %2: %3")
                  .arg(Stamp(s.failureTime), s.failureFile, s.failureText));
    }
    Print(QStringLiteral("heartbeat:        %1").arg(Stamp(s.heartbeat)));
    Print(QStringLiteral("started:          %1, version %2, session restarts %3")
              .arg(Stamp(s.started), s.version)
              .arg(s.sessionRestarts));
    Print(QStringLiteral("status file:      %1").arg(where));
    // The details above do not alter the result: a script sees the same exit status that the first
    // line stated.
    return v.exitStatus;
}

} // namespace program
