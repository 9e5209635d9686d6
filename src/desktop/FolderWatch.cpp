#include "common/FileNames.h"
#include "desktop/FolderFollow.h"
#include "desktop/Volumes.h"

#include <QMetaObject>
#include <QObject>
#include <QStorageInfo>

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

// inotify itself rather than Qt's file system watcher: the watcher says
// only that a folder changed, never that a file in it was closed after
// writing, so every new file would have to wait out the steady time before
// it is listed, even one copied in a blink. inotify says it (IN_CLOSE_WRITE,
// IN_MOVED_TO). The watch is also added on the following thread, not on the
// UI thread: on a mount that stops answering, even that never returns.
//
// The watch follows the path. inotify follows an inode: a folder moved away
// takes its watch with it, and one removed ends it. So the folder's own
// watch is dropped when the folder goes, the nearest parent that is there
// is watched for the path to come back (and the path is looked at again
// every rereadMs besides), and the mount table is watched too, since a
// volume mounted over the path, or unmounted under it, tells the folder's
// watch nothing: each time, the path's folder is compared with the one
// watched.
namespace forms {

namespace {

// IN_ATTRIB: the folder made unreadable, or readable again.
constexpr std::uint32_t kEvents = IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM |
                                  IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ATTRIB |
                                  IN_ONLYDIR;
// On the parent waited in: the next part of the path made, moved in,
// or its permissions changed; the parent itself gone.
constexpr std::uint32_t kParentEvents =
    IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// After a change the folder is read once things have been quiet for a
// moment, so that a burst (an archive unpacked, a folder of files copied)
// costs one read, not one per file; but never later than kSettleMaxMs.
constexpr int kQuietMs = 100;
constexpr int kSettleMaxMs = 500;
// How often a file that is still being written is looked at.
constexpr int kRecheckMs = 500;

// Which folder a path leads to.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Identity&) const = default;
};

std::optional<Identity> IdentityOf(const QByteArray& path) {
    struct stat st {};
    if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return std::nullopt;
    }
    return Identity{st.st_dev, st.st_ino};
}

QByteArray ParentOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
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

class Follower {
public:
    Follower(std::shared_ptr<Link> link, FollowSpec spec, Reread reread, FollowTimes times)
        : link_(std::move(link)), reread_(reread), scan_(std::move(spec), std::move(times)),
          path_(file_names::EncodeFileName(scan_.Folder())) {}
    ~Follower() {
        if (inotify_ >= 0) {
            ::close(inotify_);
        }
        if (mounts_ >= 0) {
            ::close(mounts_);
        }
    }
    Follower(const Follower&) = delete;
    Follower& operator=(const Follower&) = delete;

    void Run() {
        network_ = reread_ == Reread::OnNetworkVolumes && OnNetworkVolume(scan_.Folder());
        if (reread_ == Reread::OnNetworkVolumes) {
            inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            mounts_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        }
        // The folder the list read is no new one.
        watched_ = IdentityOf(path_);
        Anchor();
        // The first read takes in what changed between the list's own read
        // and the watch.
        bool due = true;
        while (!Ended()) {
            if (due) {
                due = false;
                if (IdentityOf(path_) != watched_) {
                    Anchor();
                }
                nextReread_ = Now() + scan_.Times().rereadMs;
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
                Drain();
                if (!Settle()) {
                    break;
                }
                due = true;
            } else if (Periodic() && Now() >= nextReread_) {
                due = true;
            } else if (scan_.Waiting() && scan_.Recheck()) {
                due = true;
            }
        }
    }

private:
    qint64 Now() const { return scan_.Times().now(); }

    // Re-read by the clock: on a network volume, without inotify, and
    // while the folder's own watch is not there.
    bool Periodic() const { return network_ || folderWatch_ < 0; }

    // Watches the folder the path leads to now or, when it leads to none
    // that can be watched, the nearest parent that is there.
    void Anchor() {
        for (int* wd : {&folderWatch_, &parentWatch_}) {
            if (*wd >= 0) {
                ::inotify_rm_watch(inotify_, *wd);
                *wd = -1;
            }
        }
        waitedName_.clear();
        const std::optional<Identity> before = watched_;
        watched_ = IdentityOf(path_);
        if (watched_ && watched_ != before) {
            scan_.NewFolder();
        }
        if (inotify_ < 0) {
            return;
        }
        if (watched_) {
            folderWatch_ = ::inotify_add_watch(inotify_, path_.constData(), kEvents);
            if (folderWatch_ >= 0) {
                return;
            }
        }
        QByteArray below = path_;
        while (below != "/") {
            const QByteArray parent = ParentOf(below);
            parentWatch_ = ::inotify_add_watch(inotify_, parent.constData(), kParentEvents);
            if (parentWatch_ >= 0) {
                waitedName_ = below.mid(parent.size() == 1 ? 1 : parent.size() + 1);
                return;
            }
            below = parent;
        }
    }

    // Reads what inotify has for us into the scan; a change of the path's
    // folder itself anchors the watch again.
    void Drain() {
        alignas(inotify_event) char buffer[16 * 1024];
        bool again = false;
        for (;;) {
            const ssize_t got = ::read(inotify_, buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            for (const char* p = buffer; p < buffer + got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                p += sizeof(inotify_event) + e->len;
                const QByteArray name(e->name, static_cast<qsizetype>(::strnlen(e->name, e->len)));
                if (e->wd == parentWatch_ && parentWatch_ >= 0) {
                    again = again || name.isEmpty() || name == waitedName_;
                    continue;
                }
                if (e->wd != folderWatch_ || folderWatch_ < 0) {
                    continue; // left from a watch dropped
                }
                if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
                    again = true;
                }
                if (!name.isEmpty()) {
                    const QString decoded = file_names::DecodeFileName(name);
                    if (e->mask & IN_CREATE) {
                        scan_.Created(decoded);
                    }
                    if (e->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) {
                        scan_.Completed(decoded);
                    }
                }
            }
        }
        if (again) {
            Anchor();
        }
    }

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
        // What they said was renewed still was.
        const bool called = link_->rows.has_value();
        if (called) {
            for (const QString& name : link_->rows->renewed) {
                if (rows.names.contains(name) && !rows.renewed.contains(name)) {
                    rows.renewed.push_back(name);
                }
            }
        }
        link_->rows = std::move(rows);
        if (!called) {
            QMetaObject::invokeMethod(
                receiver, [receiver] { receiver->Take(); }, Qt::QueuedConnection);
        }
        return true;
    }

    int Timeout() const {
        qint64 ms = -1;
        if (Periodic()) {
            ms = std::max<qint64>(0, nextReread_ - Now());
        }
        if (scan_.Waiting()) {
            ms = ms < 0 ? kRecheckMs : std::min<qint64>(ms, kRecheckMs);
        }
        const int look = scan_.Times().lookEveryMs;
        if (look > 0) {
            ms = ms < 0 ? look : std::min<qint64>(ms, look);
        }
        return static_cast<int>(std::min<qint64>(ms, INT_MAX));
    }

    // Waits for the kernel's news or the end of the watch: 1 for news (of
    // the folder, or of the mount table), 0 when the time ran out, -1 when
    // the watch ended.
    int Wait(int timeoutMs) {
        pollfd fds[3] = {{link_->wake, POLLIN, 0}, {inotify_, POLLIN, 0}, {mounts_, POLLPRI, 0}};
        const int n = ::poll(fds, 3, timeoutMs);
        if (n < 0) {
            return errno == EINTR ? 0 : -1;
        }
        if (fds[0].revents != 0) {
            return -1;
        }
        if (fds[2].revents & (POLLPRI | POLLERR)) {
            // A volume mounted or unmounted anywhere: the next read checks
            // whether the path still leads to the folder watched.
            mountsChanged_ = true;
        }
        return n > 0 && ((fds[1].revents & POLLIN) || mountsChanged_) ? 1 : 0;
    }

    // Takes in the rest of a burst of changes; false when the watch ended.
    bool Settle() {
        const qint64 until = Now() + kSettleMaxMs;
        for (;;) {
            const qint64 left = until - Now();
            if (left <= 0) {
                break;
            }
            const int woke = Wait(static_cast<int>(std::min<qint64>(left, kQuietMs)));
            if (woke < 0) {
                return false;
            }
            if (woke == 0) {
                break;
            }
            Drain();
        }
        mountsChanged_ = false;
        return true;
    }

    std::shared_ptr<Link> link_;
    Reread reread_;
    FollowScan scan_;
    QByteArray path_;
    int inotify_ = -1;
    int mounts_ = -1;
    int folderWatch_ = -1;
    int parentWatch_ = -1;
    QByteArray waitedName_;           // the part of the path the parent waits for
    std::optional<Identity> watched_; // the folder the path led to when anchored
    bool network_ = false;
    bool mountsChanged_ = false;
    qint64 nextReread_ = 0;
};

class SystemWatch : public FolderWatch {
public:
    SystemWatch(FollowSpec spec, std::function<void(const FolderRows&)> changed, Reread reread,
                FollowTimes times)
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
            std::thread([link = link_, spec = std::move(spec), reread,
                         times = std::move(times)]() mutable {
                try {
                    Follower(std::move(link), std::move(spec), reread, std::move(times)).Run();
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

std::unique_ptr<FolderWatch> WatchFolder(FollowSpec spec,
                                         std::function<void(const FolderRows&)> changed,
                                         Reread reread, FollowTimes times) {
    return std::make_unique<SystemWatch>(std::move(spec), std::move(changed), reread,
                                         std::move(times));
}

} // namespace forms
