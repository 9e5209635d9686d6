#pragma once

#include <QByteArray>
#include <QString>
#include <dirent.h>
#include <vector>

// The folder side of the file controls: reading the entries of one folder,
// joining a folder and a name, and the process's current directory, which
// the controls follow.
namespace forms {

// The entries of one folder, hidden ones (a name that begins with ".") left
// out, in the order the folder hands them out. What an entry is comes from
// the folder where the file system says; for a link, or where it does not
// say, it is asked of stat (which follows links) the first time it matters,
// so that a list which needs only some of the entries stats only those.
class FolderScan {
public:
    // `folder` as file_names carries it; a folder that cannot be read gives
    // no entries.
    explicit FolderScan(const QString& folder);
    ~FolderScan();
    FolderScan(const FolderScan&) = delete;
    FolderScan& operator=(const FolderScan&) = delete;

    // The names, decoded so that they turn back into their bytes (see
    // common/FileNames.h).
    const std::vector<QString>& Names() const { return names_; }
    // Whether the folder could be read at all.
    bool Opened() const { return dir_ != nullptr; }
    // A regular file, or a directory, after following a link; a dangling
    // link is neither.
    bool IsRegular(std::size_t i);
    bool IsDirectory(std::size_t i);

private:
    enum Kind : signed char { kUnknown, kOther, kRegular, kDirectory };
    Kind KindOf(std::size_t i);

    DIR* dir_;
    std::vector<QString> names_;
    std::vector<Kind> kinds_;
    std::vector<QByteArray> raw_; // only for the entries not known yet
};

// folder + "/" + name, or "/" + name at the root.
QString JoinPath(const QString& folder, const QString& name);

// chdir to a folder given as text; false when it cannot be entered.
bool ChangeDirectory(const QString& folder);
// The process's current directory, as the lists keep folders; empty when
// it has been removed.
QString CurrentDirectory();

} // namespace forms
