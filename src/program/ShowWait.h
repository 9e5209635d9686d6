#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace program {

// Where the show goes on when its folder comes back, or when a file comes
// into a folder where nothing played. The show's window asks it; it keeps
// only names.
//
// A folder that goes (removed, moved away, unreadable) or empties leaves
// the show waiting on a black screen. Once the folder holds files again the
// show starts at the file after the last one played, when that one is back,
// and at the first file otherwise.
//
// A show where every file failed has given up: it does not go round its
// boxes again. A file that comes in, or is written anew, is tried at once,
// wherever it sorts; one failure of it gives up again.
class ShowWait {
public:
    // The folder holds no file now; `playing` is the file the show had open
    // (or last tried). True the first time, when the show is to stop.
    bool FolderEmptied(const QString& playing);
    bool WaitsForFiles() const { return waiting_; }

    // The file `file` (a path) failed to open; a file played.
    void Failed(const QString& file);
    void Played();
    void GaveUp() { gaveUp_ = true; }

    // The folder changed and holds `items`, `renewed` of them written anew:
    // the entry to play now, or -1 when the show goes on as it was.
    int StartAt(const QStringList& items, const QStringList& renewed);

private:
    bool waiting_ = false;
    QString last_;
    bool gaveUp_ = false;
    QSet<QString> failed_; // names
};

} // namespace program
