#pragma once

#include "common/FileNames.h"

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

// The operator's log: one line on stderr for each thing worth reading the
// next morning (the start, a file that failed or went, an engine replaced,
// the exit), never one for every file that plays well. In the kiosk session
// the session script copies stderr into its log file.
//
//   videoplayer: 2026-12-19T09:30:00+01:00 words
//
// The words are written as file_names::EscapeForLine writes a name, so that
// a file name in them (handed in as file_names carries it, newline and bytes
// that are not UTF-8 included) reads back exactly, and one line is always
// one line. Where stderr is the journal (JOURNAL_STREAM names it), each line
// begins with its priority as journald reads it: "<3>videoplayer: ...".
//
// Any thread may call it: each line is written with one call, so lines from
// two threads never mix.
namespace event_log {

// The syslog levels the lines carry in the journal.
enum class Priority {
    Error = 3,   // a failure: a file that failed, a limit, a lost display
    Warning = 4, // trouble the player got over: an engine replaced, a restart
    Info = 6,    // the rest: the start, the show, the exit
};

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

// The line as it is written, without its priority and newline; `local` is
// the local time.
inline QString FormatLine(const std::tm& local, const QString& words) {
    return QStringLiteral("videoplayer: ") + QString::fromLatin1(FormatStamp(local)) + u' ' +
           file_names::EscapeForLine(words);
}

// Whether JOURNAL_STREAM's value ("DEVICE:INODE", as systemd sets it for a
// unit whose output goes to the journal) names the stream with `device` and
// `inode`. A process whose stderr was passed elsewhere (a pipe of its own)
// still inherits the variable: only the numbers tell.
inline bool NamesStream(const char* variable, dev_t device, ino_t inode) {
    if (variable == nullptr) {
        return false;
    }
    unsigned long long d = 0;
    unsigned long long i = 0;
    int end = 0;
    if (std::sscanf(variable, "%llu:%llu%n", &d, &i, &end) != 2 || variable[end] != '\0') {
        return false;
    }
    return d == static_cast<unsigned long long>(device) &&
           i == static_cast<unsigned long long>(inode);
}

// Whether stderr is the journal; looked at once, at the first line.
inline bool StderrIsJournal() {
    static const bool journal = [] {
        struct stat st {};
        return ::fstat(STDERR_FILENO, &st) == 0 &&
               NamesStream(std::getenv("JOURNAL_STREAM"), st.st_dev, st.st_ino);
    }();
    return journal;
}

// The bytes of the line as written, its newline included: with its
// priority first where `journal`.
inline QByteArray LineBytes(Priority priority, bool journal, const std::tm& local,
                            const QString& words) {
    QByteArray line;
    if (journal) {
        line = '<' + QByteArray::number(static_cast<int>(priority)) + '>';
    }
    return line + FormatLine(local, words).toUtf8() + '\n';
}

// Writes `bytes` to stderr past stdio (a caller may hold no lock, or be the
// exit path of a thread that holds one); a write cut short by a signal goes
// on from where it stopped.
inline void WriteToStderr(const QByteArray& bytes) {
    const char* p = bytes.constData();
    auto left = static_cast<std::size_t>(bytes.size());
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

inline std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return local;
}

inline void Log(Priority priority, const QString& words) {
    WriteToStderr(LineBytes(priority, StderrIsJournal(), LocalNow(), words));
}

inline void Log(const QString& words) {
    Log(Priority::Info, words);
}

} // namespace event_log
