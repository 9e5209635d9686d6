#include "program/ShowState.h"

#include "common/FileNames.h"
#include "forms/NameMatch.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace program {

namespace {

bool WriteAll(int fd, const QByteArray& content) {
    const char* p = content.constData();
    auto left = static_cast<std::size_t>(content.size());
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// The list's order: natural, ignoring case, then by the exact text.
int ListOrder(const QString& a, const QString& b) {
    const int c =
        forms::NaturalKey(forms::FoldCase(a)).compare(forms::NaturalKey(forms::FoldCase(b)));
    return c != 0 ? c : QString::compare(a, b, Qt::CaseSensitive);
}

} // namespace

bool ReplaceFileContent(const QByteArray& path, const QByteArray& content) {
    // Beside the file, so that the rename stays on its file system; named
    // after the process, so that two players never share one.
    const QByteArray temporary = path + ".tmp." + QByteArray::number(::getpid());
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const bool written = WriteAll(fd, content);
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.constData(), path.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

ShowStateFile::ShowStateFile() : path_(qgetenv(kShowStateVariable)) {}

void ShowStateFile::Note(const QString& file) {
    if (path_.isEmpty() || file.isEmpty() || file == last_) {
        return;
    }
    // A file that cannot be written is tried again at the next file.
    if (ReplaceFileContent(path_, file_names::EscapeForLine(file).toUtf8() + '\n')) {
        last_ = file;
    }
}

QString ReadStateFile(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    // A name of PATH_MAX bytes, each escaped, fits many times over.
    QByteArray content(64 * 1024, '\0');
    qsizetype size = 0;
    while (size < content.size()) {
        const ssize_t n =
            ::read(fd, content.data() + size, static_cast<std::size_t>(content.size() - size));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        size += n;
    }
    ::close(fd);
    content.truncate(size);
    // One whole line: a file cut short, or with more in it, names nothing.
    if (!content.endsWith('\n') || content.indexOf('\n') != content.size() - 1) {
        return {};
    }
    content.chop(1);
    bool ok = false;
    const QString name = file_names::UnescapeLine(content, &ok);
    return ok && name.startsWith(u'/') ? name : QString();
}

std::int32_t EntryAfter(const QStringList& items, const QString& name) {
    if (items.isEmpty()) {
        return -1;
    }
    const qsizetype at = items.indexOf(name);
    if (at >= 0) {
        return static_cast<std::int32_t>((at + 1) % items.size());
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (ListOrder(items[i], name) > 0) {
            return static_cast<std::int32_t>(i);
        }
    }
    return 0;
}

} // namespace program
