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
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace media {

namespace {

std::atomic<int> g_out{0};

// Shared by the UI thread and the looking thread; whichever ends last frees it.
struct Look {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    FileVerdict verdict = FileVerdict::TimedOut;
};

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
FileVerdict LookAt(const QByteArray& file) {
    struct stat st {};
    if (::stat(file.constData(), &st) != 0) {
        return FromErrno(errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return FileVerdict::NotMedia;
    }
    // O_NONBLOCK: should the name have become a pipe since the stat, the open
    // returns at once instead of waiting for a writer.
    const int fd = ::open(file.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return FromErrno(errno);
    }
    struct stat opened {};
    const bool regular = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
    ::close(fd);
    if (!regular || opened.st_size == 0) {
        return FileVerdict::NotMedia;
    }
    return FileVerdict::Playable;
}

} // namespace

FileVerdict CheckFile(const QString& path, QDeadlineTimer deadline,
                      const std::function<void()>& idle) {
    if (path.isEmpty()) {
        return FileVerdict::NotFound;
    }
    const QByteArray file = file_names::EncodeFileName(file_names::AbsolutePath(path));
    auto look = std::make_shared<Look>();
    try {
        ++g_out;
        std::thread([look, file] {
            const FileVerdict verdict = LookAt(file);
            {
                const std::lock_guard<std::mutex> lock(look->mutex);
                look->verdict = verdict;
                look->finished = true;
                --g_out;
            }
            look->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        --g_out;
        return FileVerdict::Unreadable;
    }

    std::unique_lock<std::mutex> lock(look->mutex);
    while (!look->finished) {
        if (deadline.hasExpired()) {
            return FileVerdict::TimedOut;
        }
        const auto slice =
            std::chrono::milliseconds(std::clamp<qint64>(deadline.remainingTime(), 0, 5));
        if (look->done.wait_for(lock, slice, [&] { return look->finished; })) {
            break;
        }
        if (idle) {
            lock.unlock();
            idle();
            lock.lock();
        }
    }
    return look->verdict;
}

int FileChecksOut() {
    return g_out.load();
}

} // namespace media
