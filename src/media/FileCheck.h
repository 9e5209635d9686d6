#pragma once

#include "media/Deadline.h"
#include <QByteArray>

#include <QDeadlineTimer>
#include <QString>

#include <functional>
#include <optional>

namespace media {

// What a look at a file says before any engine is given it.
enum class FileVerdict {
    Playable,         // a regular file, readable and not empty
    NotFound,         // no such file, or the name is empty
    PermissionDenied, // the file, or a folder on its way, is closed to us
    NotMedia,         // a folder, a pipe, a device, or an empty file
    Unreadable,       // it is there but would not open
    TimedOut,         // no answer by the deadline (a mount that does not answer)
};

// Whether a file has changed since it was last looked at: its size and the
// time of its last write.
struct FileStamp {
    qint64 size = 0;
    qint64 modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

// Looks at `path` on a thread of its own: on a mount that no longer answers,
// even finding a name never returns, and the UI thread must not go with it.
// Waits until the answer or `deadline`, calling `idle` every few
// milliseconds meanwhile; a look that is still out at the deadline is left
// behind and ends on its own whenever the file system answers. The file is
// opened without waiting for a writer (a pipe nobody writes to opens at
// once). Of a regular file the first kHeadBytes go to `head`, when given:
// read after the verdict and waited for a moment only, so a read that hangs
// leaves `head` empty and holds up nothing else. `stamp`, when given, gets
// the stamp of whatever the name stands for, or nothing where the name is
// not there, cannot be looked at or gave no answer by the deadline.
//
// Threading: called on the UI thread; `idle` runs on it too.
inline constexpr int kHeadBytes = 512;
FileVerdict CheckFile(const QString& path, const Deadline& deadline,
                      const std::function<void()>& idle, QByteArray* head = nullptr,
                      std::optional<FileStamp>* stamp = nullptr);

// Whether a file's first bytes are those of a container whose header names
// each stream and its format in full (AVI, ASF), so that nothing need be
// read ahead and decoded to learn them. Program and transport streams, and
// bare streams, name none or only some.
bool HeaderNamesItsStreams(const QByteArray& head);

// Whether a file's first bytes say that its header gives no length: an AVI
// with no frame count, an ASF marked as a broadcast (both as a writer to a
// pipe leaves them, unable to go back and fill the header in), whose length
// fields the format then says are not to be read.
bool HeaderGivesNoLength(const QByteArray& head);

// Looks left behind that have not ended yet (for tests).
int FileChecksOut();

} // namespace media
