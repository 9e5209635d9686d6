#include "media/FileCheck.h"

#include "common/FileNames.h"

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace media {

namespace {

std::atomic<int> g_out{0};

// How long an open waits for a file's first bytes once the file is known to
// be there: a local file gives them in microseconds; one that takes longer
// is left to the engine as a file of unknown kind.
constexpr int kHeadWaitMs = 50;

// Shared by the UI thread and the looking thread; whichever ends last frees it.
struct Look {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    FileVerdict verdict = FileVerdict::TimedOut;
    std::optional<FileStamp> stamp;
    bool headRead = false;
    QByteArray head;
};

// Waits until `ready` holds or `deadline`, calling `idle` every few
// milliseconds meanwhile. Returns whether it holds.
bool WaitFor(Look& look, const std::function<bool()>& ready, const Deadline& deadline,
             const std::function<void()>& idle) {
    std::unique_lock<std::mutex> lock(look.mutex);
    while (!ready()) {
        if (deadline.hasExpired()) {
            return false;
        }
        const auto slice =
            std::chrono::milliseconds(std::clamp<qint64>(deadline.remainingTime(), 0, 5));
        if (look.done.wait_for(lock, slice, ready)) {
            break;
        }
        if (idle) {
            lock.unlock();
            idle();
            lock.lock();
        }
    }
    return true;
}

FileVerdict FromErrno(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return FileVerdict::NotFound;
    case EACCES:
    case EPERM:
        return FileVerdict::PermissionDenied;
    default:
        return FileVerdict::Unreadable;
    }
}

// Runs on the looking thread: system calls only, any of which may block.
// `fd` is left open on a playable file, for its first bytes.
FileVerdict LookAt(const QByteArray& file, int& fd, std::optional<FileStamp>& stamp) {
    struct stat st {};
    if (::stat(file.constData(), &st) != 0) {
        return FromErrno(errno);
    }
    stamp = FileStamp{static_cast<qint64>(st.st_size),
                      static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    if (!S_ISREG(st.st_mode)) {
        return FileVerdict::NotMedia;
    }
    // O_NONBLOCK: should the name have become a pipe since the stat, the open
    // returns at once instead of waiting for a writer.
    fd = ::open(file.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return FromErrno(errno);
    }
    struct stat opened {};
    const bool regular = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
    if (!regular || opened.st_size == 0) {
        ::close(fd);
        fd = -1;
        return FileVerdict::NotMedia;
    }
    return FileVerdict::Playable;
}

} // namespace

FileVerdict CheckFile(const QString& path, const Deadline& deadline,
                      const std::function<void()>& idle, QByteArray* head,
                      std::optional<FileStamp>* stamp) {
    if (stamp != nullptr) {
        stamp->reset();
    }
    if (path.isEmpty()) {
        return FileVerdict::NotFound;
    }
    const QByteArray file = file_names::EncodeFileName(file_names::AbsolutePath(path));
    auto look = std::make_shared<Look>();
    try {
        ++g_out;
        std::thread([look, file] {
            int fd = -1;
            std::optional<FileStamp> stamp;
            const FileVerdict verdict = LookAt(file, fd, stamp);
            {
                const std::lock_guard<std::mutex> lock(look->mutex);
                look->verdict = verdict;
                look->stamp = stamp;
                look->finished = true;
            }
            look->done.notify_all();
            // The verdict is out before the read: a mount that answers the
            // open but not the read holds up only the wait for the head.
            QByteArray bytes;
            if (fd >= 0) {
                char buffer[kHeadBytes];
                const ssize_t got = ::read(fd, buffer, sizeof buffer);
                bytes = QByteArray(buffer, static_cast<qsizetype>(std::max<ssize_t>(got, 0)));
                ::close(fd);
            }
            {
                const std::lock_guard<std::mutex> lock(look->mutex);
                look->head = std::move(bytes);
                look->headRead = true;
                --g_out;
            }
            look->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        --g_out;
        return FileVerdict::Unreadable;
    }

    if (!WaitFor(
            *look, [&] { return look->finished; }, deadline, idle)) {
        return FileVerdict::TimedOut;
    }
    FileVerdict verdict = FileVerdict::TimedOut;
    {
        const std::lock_guard<std::mutex> lock(look->mutex);
        verdict = look->verdict;
        if (stamp != nullptr) {
            *stamp = look->stamp;
        }
    }
    if (head != nullptr && verdict == FileVerdict::Playable) {
        const qint64 left = deadline.isForever()
                                ? kHeadWaitMs
                                : std::min<qint64>(deadline.remainingTime(), kHeadWaitMs);
        if (WaitFor(
                *look, [&] { return look->headRead; }, QDeadlineTimer(left), idle)) {
            const std::lock_guard<std::mutex> lock(look->mutex);
            *head = look->head;
        }
    }
    return verdict;
}

bool HeaderNamesItsStreams(const QByteArray& head) {
    // RIFF, its size, then the form type.
    const bool avi = head.size() >= 12 && head.startsWith("RIFF") && head.mid(8, 4) == "AVI ";
    // The ASF header object's GUID.
    static const QByteArray kAsf = QByteArray::fromHex("3026b2758e66cf11a6d900aa0062ce6c");
    return avi || head.startsWith(kAsf);
}

bool HeaderGivesNoLength(const QByteArray& head) {
    const auto u32 = [&](qsizetype at) {
        quint32 v = 0;
        for (int i = 3; i >= 0; --i) {
            v = (v << 8) | static_cast<quint8>(head.at(at + i));
        }
        return v;
    };
    if (head.size() >= 12 && head.startsWith("RIFF") && head.mid(8, 4) == "AVI ") {
        // The main header: its chunk's id and size, then the time a frame
        // takes, the bytes a second, the padding, the flags, the frames.
        const qsizetype main = head.indexOf("avih");
        return main >= 0 && main + 8 + 20 <= head.size() && u32(main + 8 + 16) == 0;
    }
    // The file properties object: its GUID and size, then the file's id,
    // size, date, packet count, play and send durations and preroll, then
    // the flags, whose lowest is the broadcast one.
    static const QByteArray kFileProperties =
        QByteArray::fromHex("a1dcab8c47a9cf118ee400c00c205365");
    if (!HeaderNamesItsStreams(head)) {
        return false;
    }
    const qsizetype properties = head.indexOf(kFileProperties);
    constexpr qsizetype kFlagsAt = 24 + 16 + 6 * 8;
    return properties >= 0 && properties + kFlagsAt + 4 <= head.size() &&
           (u32(properties + kFlagsAt) & 1U) != 0;
}

int FileChecksOut() {
    return g_out.load();
}

} // namespace media
