#include "common/FileNames.h"
#include "desktop/FolderFollow.h"
#include "desktop/Volumes.h"

#include <QMetaObject>
#include <QObject>
#include <QStorageInfo>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <system_error>
#include <thread>
#include <unistd.h>

// inotify itself rather than Qt's file system watcher: the watcher says
// only that a folder changed, never that a file in it was closed after
// writing, so every new file would have to wait out the steady time before
// it is listed, even one copied in a blink. inotify says it (IN_CLOSE_WRITE,
// IN_MOVED_TO). The watch is also added on the following thread, not on the
// UI thread: on a mount that stops answering, even that never returns.
namespace forms {

namespace {

constexpr std::uint32_t kEvents = IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM |
                                  IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// After a change the folder is read once things have been quiet for a
// moment, so that a burst (an archive unpacked, a folder of files copied)
// costs one read, not one per file; but never later than kSettleMaxMs.
constexpr int kQuietMs = 100;
constexpr int kSettleMaxMs = 500;
// How often a file that is still being written is looked at.
constexpr int kRecheckMs = 500;

qint64 NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// What the two threads of a watch share. The following thread leaves its
// rows in `rows` and posts to `receiver` under the lock, and the UI thread
// takes them under the lock: the lock, not the event queue, is what hands
// the rows over. The watch clears `receiver` under the lock before the
// receiver goes, so nothing is ever posted to an object that is gone, and
// what was posted and not yet delivered goes with the receiver.
struct Link {
    std::mutex mutex;
    QObject* receiver = nullptr;
    std::optional<FolderRows> rows; // the latest, not yet taken
    int wake = -1;                  // an eventfd, written when the watch ends
    ~Link() {
        if (wake >= 0) {
            ::close(wake);
        }
    }
};

class Receiver : public QObject {
public:
    Receiver(Link* link, std::function<void(const FolderRows&)> changed)
        : link_(link), changed_(std::move(changed)) {}
    void Take() {
        std::optional<FolderRows> rows;
        {
            const std::lock_guard<std::mutex> lock(link_->mutex);
            rows.swap(link_->rows);
        }
        if (rows) {
            changed_(*rows);
        }
    }

private:
    Link* link_;
    std::function<void(const FolderRows&)> changed_;
};

bool OnNetworkVolume(const QString& folder) {
    const QStorageInfo info(folder);
    TVolume v;
    v.mountPoint = info.rootPath();
    v.fsType = QString::fromLatin1(info.fileSystemType());
    return DriveTypeOf(v) == dtNetwork;
}

// Reads what inotify has for us into `scan`; false when the folder itself
// went (removed, or moved away), which ends the watch.
bool Drain(int fd, FollowScan& scan) {
    alignas(inotify_event) char buffer[16 * 1024];
    bool watched = true;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            return watched;
        }
        for (const char* p = buffer; p < buffer + got;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
                watched = false;
            }
            if (e->len > 0) {
                const QString name = file_names::DecodeFileName(
                    QByteArray(e->name, static_cast<qsizetype>(::strnlen(e->name, e->len))));
                if (e->mask & IN_CREATE) {
                    scan.Created(name);
                }
                if (e->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) {
                    scan.Completed(name);
                }
            }
            p += sizeof(inotify_event) + e->len;
        }
    }
}

class Follower {
public:
    Follower(std::shared_ptr<Link> link, FollowSpec spec, Reread reread)
        : link_(std::move(link)), reread_(reread), scan_(std::move(spec), NowMs) {}
    ~Follower() {
        if (inotify_ >= 0) {
            ::close(inotify_);
        }
    }
    Follower(const Follower&) = delete;
    Follower& operator=(const Follower&) = delete;

    void Run() {
        const bool network = reread_ == Reread::OnNetworkVolumes && OnNetworkVolume(scan_.Folder());
        if (reread_ == Reread::OnNetworkVolumes) {
            inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        }
        const bool watched =
            inotify_ >= 0 &&
            ::inotify_add_watch(inotify_, file_names::EncodeFileName(scan_.Folder()).constData(),
                                kEvents) >= 0;
        periodic_ = network || !watched;
        // The first read takes in what changed between the list's own read
        // and the watch.
        bool due = true;
        while (!Ended()) {
            if (due) {
                due = false;
                nextReread_ = NowMs() + kRereadMs;
                if (auto rows = scan_.Scan(); rows && !HandOver(std::move(*rows))) {
                    break;
                }
                continue;
            }
            const int woke = Wait(Timeout());
            if (woke < 0) {
                break;
            }
            if (woke > 0) {
                if (!Drain(inotify_, scan_)) {
                    periodic_ = true;
                }
                if (!Settle()) {
                    break;
                }
                due = true;
            } else if (periodic_ && NowMs() >= nextReread_) {
                due = true;
            } else if (scan_.Waiting() && scan_.Recheck()) {
                due = true;
            }
        }
    }

private:
    bool Ended() {
        const std::lock_guard<std::mutex> lock(link_->mutex);
        return link_->receiver == nullptr;
    }

    bool HandOver(FolderRows rows) {
        const std::lock_guard<std::mutex> lock(link_->mutex);
        auto* receiver = static_cast<Receiver*>(link_->receiver);
        if (!receiver) {
            return false;
        }
        // Rows not yet taken are older than these, which stand for the
        // whole folder: they are replaced, and already have their call.
        const bool called = link_->rows.has_value();
        link_->rows = std::move(rows);
        if (!called) {
            QMetaObject::invokeMethod(
                receiver, [receiver] { receiver->Take(); }, Qt::QueuedConnection);
        }
        return true;
    }

    int Timeout() const {
        qint64 ms = -1;
        if (periodic_) {
            ms = std::max<qint64>(0, nextReread_ - NowMs());
        }
        if (scan_.Waiting()) {
            ms = ms < 0 ? kRecheckMs : std::min<qint64>(ms, kRecheckMs);
        }
        return static_cast<int>(std::min<qint64>(ms, INT_MAX));
    }

    // Waits for the kernel's news or the end of the watch: 1 for news, 0
    // when the time ran out, -1 when the watch ended.
    int Wait(int timeoutMs) {
        pollfd fds[2] = {{link_->wake, POLLIN, 0}, {inotify_, POLLIN, 0}};
        const nfds_t count = inotify_ >= 0 ? 2 : 1;
        const int n = ::poll(fds, count, timeoutMs);
        if (n < 0) {
            return errno == EINTR ? 0 : -1;
        }
        if (fds[0].revents != 0) {
            return -1;
        }
        return n > 0 && (fds[1].revents & POLLIN) ? 1 : 0;
    }

    // Takes in the rest of a burst of changes; false when the watch ended.
    bool Settle() {
        const qint64 until = NowMs() + kSettleMaxMs;
        for (;;) {
            const qint64 left = until - NowMs();
            if (left <= 0) {
                return true;
            }
            const int woke = Wait(static_cast<int>(std::min<qint64>(left, kQuietMs)));
            if (woke <= 0) {
                return woke == 0;
            }
            if (!Drain(inotify_, scan_)) {
                periodic_ = true;
            }
        }
    }

    std::shared_ptr<Link> link_;
    Reread reread_;
    FollowScan scan_;
    int inotify_ = -1;
    bool periodic_ = false;
    qint64 nextReread_ = 0;
};

class SystemWatch : public FolderWatch {
public:
    SystemWatch(FollowSpec spec, std::function<void(const FolderRows&)> changed, Reread reread)
        : link_(std::make_shared<Link>()),
          receiver_(std::make_unique<Receiver>(link_.get(), std::move(changed))) {
        link_->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (link_->wake < 0) {
            return; // no following; the list stays as it was read
        }
        link_->receiver = receiver_.get();
        try {
            // Detached: a read that never comes back holds only this thread,
            // which ends on its own once the read returns.
            std::thread([link = link_, spec = std::move(spec), reread]() mutable {
                try {
                    Follower(std::move(link), std::move(spec), reread).Run();
                } catch (const std::exception&) {
                    // Out of memory: the list stops following and stays as
                    // it was; the process goes on.
                }
            }).detach();
        } catch (const std::system_error&) {
            link_->receiver = nullptr;
        }
    }

    ~SystemWatch() override {
        {
            const std::lock_guard<std::mutex> lock(link_->mutex);
            link_->receiver = nullptr;
        }
        if (link_->wake >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(link_->wake, &one, sizeof one);
        }
    }

private:
    std::shared_ptr<Link> link_;
    std::unique_ptr<Receiver> receiver_;
};

} // namespace

std::unique_ptr<FolderWatch>
WatchFolder(FollowSpec spec, std::function<void(const FolderRows&)> changed, Reread reread) {
    return std::make_unique<SystemWatch>(std::move(spec), std::move(changed), reread);
}

} // namespace forms
