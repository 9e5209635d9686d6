#pragma once

#include <QString>

#include <cstdio>
#include <ctime>
#include <string>

// The operator's log: one line on stderr for each thing worth reading the
// next morning (the start, a file that failed or went, an engine replaced,
// the exit), never one for every file that plays well. In the kiosk session
// the session script copies stderr into its log file.
//
//   videoplayer: 2026-12-19T09:30:00+01:00 words
//
// Any thread may call it: each line is written with one call, so lines from
// two threads never mix.
namespace event_log {

// The time as the line carries it, from the C library alone: a line may be
// written from an exit handler, after Qt's time zone and locale data have
// gone. The offset is always written out, "+00:00" too (never "Z"): the
// session script's lines, beside these in its log, carry it so.
inline std::string FormatStamp(const std::tm& local) {
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    const long minutes = (local.tm_gmtoff < 0 ? -local.tm_gmtoff : local.tm_gmtoff) / 60;
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "%s%c%02ld:%02ld", date, local.tm_gmtoff < 0 ? '-' : '+',
                  minutes / 60, minutes % 60);
    return stamp;
}

// The line as it is written, without its newline; `local` is the local time.
inline QString FormatLine(const std::tm& local, const QString& words) {
    return QStringLiteral("videoplayer: ") + QString::fromLatin1(FormatStamp(local)) + u' ' + words;
}

inline std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return local;
}

inline void Log(const QString& words) {
    const QByteArray line = (FormatLine(LocalNow(), words) + u'\n').toLocal8Bit();
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace event_log
