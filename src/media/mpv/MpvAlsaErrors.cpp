#include "media/mpv/MpvAlsaErrors.h"

#include <alsa/error.h>

#include <QMutex>
#include <QMutexLocker>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace media {

namespace {
QMutex g_mutex;
// The first message says what is missing and the last what failed; those
// between are alsa-lib's configuration unwinding. Only the two are kept, so
// that a device that keeps failing cannot grow a list.
QString g_first;
QString g_last;
bool g_any = false;

// Variadic, as alsa-lib's handler type is.
void Take(const char* /*file*/, int /*line*/, const char* /*function*/, int err, const char* fmt,
          ...) {
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    QString message = QString::fromLocal8Bit(text);
    if (err != 0) {
        message += QStringLiteral(": ") + qt_error_string(std::abs(err));
    }
    const QMutexLocker lock(&g_mutex);
    if (!g_any) {
        g_any = true;
        g_first = message;
    } else {
        g_last = message;
    }
}
} // namespace

void CatchAlsaErrors() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(Take); });
}

QString TakeAlsaErrors() {
    const QMutexLocker lock(&g_mutex);
    QString line = g_first;
    if (!g_last.isEmpty()) {
        line += QStringLiteral("; ") + g_last;
    }
    g_first.clear();
    g_last.clear();
    g_any = false;
    return line;
}

} // namespace media
