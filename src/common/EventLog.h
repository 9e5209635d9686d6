#pragma once

#include <QDateTime>
#include <QString>

#include <cstdio>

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

// The line as it is written, without its newline; `now` is the local time.
// The offset is always written out, "+00:00" too, where Qt's ISO form would
// give "Z": the session script's lines, beside these in its log, carry it
// so.
inline QString FormatLine(const QDateTime& now, const QString& words) {
    const int offset = now.offsetFromUtc();
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    return QStringLiteral("videoplayer: %1%2%3:%4 %5")
        .arg(now.toOffsetFromUtc(offset).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")),
             offset < 0 ? QStringLiteral("-") : QStringLiteral("+"))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'))
        .arg(words);
}

inline void Log(const QString& words) {
    const QByteArray line = (FormatLine(QDateTime::currentDateTime(), words) + u'\n').toLocal8Bit();
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace event_log
