/*
 * Lists a folder's entries once, on construction, and settles their types only on demand. The
 * directory stays open for the object's lifetime because KindOf looks entries up relative to it.
 * The rest are small path helpers.
 */
#include "desktop/Folders.h"

#include "common/FileNames.h"

#include <sys/stat.h>
#include <unistd.h>

namespace forms {

FolderScan::FolderScan(const QString& folder)
    : dir_(::opendir(file_names::EncodeFileName(folder).constData())) {
    if (!dir_) {
        return;
    }
    while (const dirent* e = ::readdir(dir_)) {
        // Leaves out hidden entries, and with them "." and "..".
        if (e->d_name[0] == '.') {
            continue;
        }
        Kind kind = kOther; // FIFOs, sockets, devices
        switch (e->d_type) {
        case DT_REG:
            kind = kRegular;
            break;
        case DT_DIR:
            kind = kDirectory;
            break;
        // A link's target, or a type the file system doesn't report, takes a stat, which is put
        // off until KindOf needs it.
        case DT_LNK:
        case DT_UNKNOWN:
            kind = kUnknown;
            break;
        default:
            break;
        }
        names_.push_back(file_names::DecodeFileName(QByteArray(e->d_name)));
        kinds_.push_back(kind);
        // An empty placeholder keeps the three lists in step, so one index serves them all.
        raw_.push_back(kind == kUnknown ? QByteArray(e->d_name) : QByteArray());
    }
}

FolderScan::~FolderScan() {
    if (dir_) {
        ::closedir(dir_);
    }
}

FolderScan::Kind FolderScan::KindOf(std::size_t i) {
    if (kinds_[i] == kUnknown) {
        struct stat st {};
        // Flags of 0 follow links: a link to a file counts as regular, a dangling one as kOther.
        // The answer is stored, so each entry is looked up at most once.
        if (::fstatat(::dirfd(dir_), raw_[i].constData(), &st, 0) != 0) {
            kinds_[i] = kOther;
        } else {
            kinds_[i] = S_ISREG(st.st_mode) ? kRegular : S_ISDIR(st.st_mode) ? kDirectory : kOther;
        }
    }
    return kinds_[i];
}

bool FolderScan::IsRegular(std::size_t i) {
    return KindOf(i) == kRegular;
}

bool FolderScan::IsDirectory(std::size_t i) {
    return KindOf(i) == kDirectory;
}

QString JoinPath(const QString& folder, const QString& name) {
    // The root already ends in a slash: "/" and "a" give "/a", not "//a".
    return folder == u'/' ? u'/' + name : folder + u'/' + name;
}

bool ChangeDirectory(const QString& folder) {
    return !folder.isEmpty() && ::chdir(file_names::EncodeFileName(folder).constData()) == 0;
}

QString CurrentDirectory() {
    return file_names::CurrentDirectory();
}

} // namespace forms
