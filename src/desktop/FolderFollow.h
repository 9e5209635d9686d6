#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>

// The lists follow their folder: a file copied in or taken away after the
// list was read shows in it, or leaves it, a moment later. Internal to the
// form layer.
//
// Threading: a FolderWatch is made, used and destroyed on the UI thread,
// and calls its `changed` there. The rescans run elsewhere (on a thread of
// the watch's own for the system's watch), so a RowPicker and a FollowScan
// touch nothing but what they were given.
namespace forms {

class FolderScan;

// What a list takes out of one scan of its folder: its rows, in its order,
// and whether it refused some (the file list's Capacity).
struct FolderRows {
    QStringList names;
    bool refused = false;
    // The path held no folder that could be read (gone, moved away, not
    // readable): the rows are empty, and the folder is waited for.
    bool folderMissing = false;
    // Rows that stayed rows but whose file was written anew, or replaced
    // by one moved in under the same name, since the last hand-over.
    QStringList renewed;
};

// Picks a list's rows out of a scan of its folder. Runs where the scan runs.
using RowPicker = std::function<FolderRows(FolderScan&)>;

// What a list follows: the folder it read, how it picks its rows, whether a
// new entry has to be complete before it is a row, and the rows it read.
struct FollowSpec {
    QString folder;
    RowPicker pick;
    bool waitUntilComplete = false;
    QStringList listed;
};

// The times of the following and the clock they are measured on. The
// system's are the defaults; a test gives a clock of its own and moves it
// on, as PlaybackEngine::nowMs is for the transport.
struct FollowTimes {
    // How long a new entry's size and time of change must stay the same.
    qint64 steadyMs = 2000;
    // How often a folder the kernel says nothing of is read again, and a
    // path that holds no folder looked at again.
    qint64 rereadMs = 2000;
    // Milliseconds on a monotonic clock; called on the following thread.
    std::function<qint64()> now = SteadyClockMs;
    // The longest real wait, in ms, before the following thread looks at
    // `now` again; 0 for a clock that runs by itself. A test's clock that
    // jumps needs a short one.
    int lookEveryMs = 0;

    static qint64 SteadyClockMs();
};

// The rule of what a rescan hands over, with no thread and no watch of its
// own: the system's watch runs it on its thread, a test on the UI thread.
//
// An entry that was a row stays one while it is there. A new one becomes a
// row once it is complete: the folder said it was closed after writing or
// moved in, or its size and time of change have stayed the same for
// the steady time (the only sign there is of a file copied by another
// machine, or one whose writer keeps it open). Where the kernel can say
// whether anyone holds the file open for writing (FileWriteHeld.h), a file
// so held is not complete, however it looks.
class FollowScan {
public:
    FollowScan(FollowSpec spec, FollowTimes times);

    // The folder said the entry was closed after writing, or moved in.
    void Completed(const QString& name);
    // The folder said the entry was made: whatever stood under that name
    // before, it is a new file, to be listed once complete.
    void Created(const QString& name);
    // The path leads to another folder than before (made again, moved back,
    // mounted): at the next read its entries are complete as they stand,
    // unless a writer holds one open or nobody can say (then the steady
    // time decides), as they are at the list's own read.
    void NewFolder() { newFolder_ = true; }
    // Reads the folder; the rows, when they differ from those last handed
    // over (at first, the list's own).
    std::optional<FolderRows> Scan();
    // Whether some new entry is still being written; then Recheck in a while.
    bool Waiting() const { return !growing_.isEmpty(); }
    // Looks at the entries still being written only (a rescan of a big
    // folder costs more); true when one of them is complete or gone, so
    // that a Scan has something to hand over.
    bool Recheck();

    const QString& Folder() const { return spec_.folder; }
    const FollowTimes& Times() const { return times_; }

private:
    struct Growth {
        qint64 size = -1;
        timespec changed{};
        qint64 since = 0;
        bool held = false; // steady, but a writer holds it open
    };
    // The entry's size and time of change; false when it cannot be looked at.
    bool Look(const QString& name, Growth& now) const;
    bool Steady(const QString& name, QHash<QString, Growth>& growing);
    // Whether nobody holds the entry open for writing (or nobody can say);
    // a held one is logged once.
    bool NotHeld(const QString& name);

    FollowSpec spec_;
    FollowTimes times_;
    QSet<QString> listed_;
    FolderRows last_;
    QSet<QString> completed_;
    QSet<QString> renewed_;
    QHash<QString, Growth> growing_;
    QSet<QString> heldLogged_;
    bool newFolder_ = false;
};

// A folder being followed. Destroying it ends the following: nothing it
// found after that reaches the list.
class FolderWatch {
public:
    virtual ~FolderWatch() = default;
};

// Starts following a folder; `changed` is called on the UI thread with the
// rows each time they differ from the last.
using FolderWatchFactory = std::function<std::unique_ptr<FolderWatch>(
    FollowSpec spec, std::function<void(const FolderRows&)> changed)>;

// How the system's watch learns of the folder's changes.
enum class Reread {
    // From the kernel; and by reading the folder again (every rereadMs of
    // FollowTimes) on a network volume (the kernel hears nothing of other
    // machines' changes there) or where the folder cannot be watched.
    OnNetworkVolumes,
    // Only by reading it again (for tests: a folder nobody announces).
    Only,
};

// The system's watch, on a thread of its own (see FolderWatch.cpp). It
// follows the folder's path, not the folder first found there: a folder
// removed, moved away, made unreadable, mounted over or unmounted under the
// path leaves the rows empty, and what the path holds next is listed.
std::unique_ptr<FolderWatch> WatchFolder(FollowSpec spec,
                                         std::function<void(const FolderRows&)> changed,
                                         Reread reread = Reread::OnNetworkVolumes,
                                         FollowTimes times = {});

} // namespace forms
