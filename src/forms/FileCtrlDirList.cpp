#include "desktop/Folders.h"
#include "forms/Dispatch.h"
#include "forms/FileCtrl.h"
#include "forms/FileCtrlViews.h"

#include <QKeyEvent>

namespace forms {

namespace {

// The subfolders of a folder: directories after following a link, hidden
// ones left out. Only this one level is read, so a link that leads back up
// the tree is just one more row.
// Runs on whichever thread scans.
FolderRows Subfolders(FolderScan& entries) {
    QStringList names;
    for (std::size_t i = 0; i < entries.Names().size(); ++i) {
        if (entries.IsDirectory(i)) {
            names.push_back(entries.Names()[i]);
        }
    }
    FolderRows rows;
    rows.names = NaturalSorted(names);
    return rows;
}

} // namespace

TDirectoryListBox::TDirectoryListBox(TComponent* AOwner)
    : TControl(AOwner, new NameListView(16)),
      Directory([this] { return folder_; }, [this](const QString& f) { Open(f); }),
      ItemIndex([this] { return view_->SelectedRow(); },
                [this](const std::int32_t& i) { view_->SelectRow(i); }),
      view_(static_cast<NameListView*>(Handle())), model_(new NamesModel(view_)),
      folder_(CurrentDirectory()),
      watcher_([](FollowSpec spec, std::function<void(const FolderRows&)> changed) {
          return WatchFolder(std::move(spec), std::move(changed));
      }) {
    Remember(folder_);
    view_->setModel(model_);
    view_->typeAhead = &typeAhead_;
    view_->onShown = [this] { Shown(); };
    view_->onDoubleClick = [this] { Dispatch([this] { OpenSelected(); }); };
    view_->onKey = [this](QKeyEvent* e) {
        if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter) {
            return false;
        }
        Dispatch([this] { OpenSelected(); });
        return true;
    };
    view_->onTypeAhead = [this](TypeAhead::Action a) { TypeAheadKey(a); };
}

// The view belongs to the base class and is still alive here, while its callbacks and typeAhead
// point into this object, so they are cleared before the members go. The watch goes first, so that
// it does not report to a half-destroyed list.
TDirectoryListBox::~TDirectoryListBox() {
    watch_.reset();
    if (driveCombo_) {
        driveCombo_->dirList_ = nullptr;
    }
    view_->onShown = nullptr;
    view_->onDoubleClick = nullptr;
    view_->onKey = nullptr;
    view_->onTypeAhead = nullptr;
    view_->typeAhead = nullptr;
}

void TDirectoryListBox::Shown() {
    if (!built_) {
        built_ = true;
        BuildRows();
    }
}

void TDirectoryListBox::BuildRows() {
    // The old watch is dropped before the scan, so no change of the previous folder is applied to
    // the new rows.
    watch_.reset();
    QStringList subfolders;
    {
        FolderScan entries(folder_);
        subfolders = Subfolders(entries).names;
    }
    SetRows(subfolders, folder_);
    // With an empty factory the rows are built once and not followed.
    if (!watcher_) {
        return;
    }
    FollowSpec spec;
    spec.folder = folder_;
    spec.pick = Subfolders;
    // The rows already shown, given to the watch as its starting point.
    spec.listed = subfolders;
    watch_ = watcher_(std::move(spec), [this](const FolderRows& rows) {
        // Capturing rows by reference is sound because Dispatch runs the handler before it
        // returns.
        Dispatch([this, &rows] { FolderChanged(rows); });
    });
}

// Replaces the rows only: the folder, the file list and the watch stay as they are. Calling
// BuildRows here would destroy the watch whose callback is running.
void TDirectoryListBox::FolderChanged(const FolderRows& rows) {
    // A folder made inside needs no wait: it is complete once it is there.
    const int row = view_->SelectedRow();
    const bool valid = row >= 0 && row < static_cast<int>(rows_.size());
    SetRows(rows.names, valid ? rows_[row].folder : folder_);
}

void TDirectoryListBox::SetRows(const QStringList& subfolders, QString highlight) {
    // By value: `highlight` may be one of the rows about to go.
    rows_.clear();
    if (folder_ == u'/') {
        rows_.push_back({QStringLiteral("/"), QStringLiteral("/"), 0, rkCurrent});
    } else {
        rows_.push_back({QStringLiteral("/"), QStringLiteral("/"), 0, rkOpen});
        const QStringList parts = folder_.split(u'/', Qt::SkipEmptyParts);
        QString path;
        for (qsizetype k = 0; k < parts.size(); ++k) {
            path += u'/' + parts[k];
            rows_.push_back({parts[k], path, static_cast<int>(k) + 1,
                             k + 1 == parts.size() ? rkCurrent : rkOpen});
        }
    }
    int selected = static_cast<int>(rows_.size()) - 1;
    const int below = rows_.back().depth + 1;
    for (const QString& name : subfolders) {
        rows_.push_back({name, JoinPath(folder_, name), below, rkClosed});
    }
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        if (rows_[r].folder == highlight) {
            selected = static_cast<int>(r);
        }
    }
    QStringList names;
    std::vector<int> depth;
    std::vector<int> kind;
    for (const Row& r : rows_) {
        names.push_back(r.name);
        depth.push_back(r.depth);
        kind.push_back(r.kind);
    }
    model_->SetNames(std::move(names), std::move(depth), std::move(kind));
    view_->SelectRow(selected);
}

void TDirectoryListBox::OpenSelected() {
    const int row = view_->SelectedRow();
    // Covers no highlight (-1) as well as the folder's own row, which is open already.
    if (row < 0 || row >= static_cast<int>(rows_.size()) || rows_[row].kind == rkCurrent) {
        return;
    }
    Open(rows_[row].folder);
}

void TDirectoryListBox::Open(const QString& folder) {
    if (folder == folder_) {
        return;
    }
    ChangeDirectory(folder);
    TakeCurrentDirectory();
}

// Searches shown_ from its latest end. With volumes at "/" and "/mnt/usb" and shown_ holding
// "/mnt/usb/a", "/mnt/usb/b", "/srv", a move to "/mnt/usb" passes over "/srv" and opens
// "/mnt/usb/b". With no folder remembered there, the mount point is opened.
void TDirectoryListBox::OpenDrive(const QString& mountPoint, const std::vector<TVolume>& volumes) {
    if (VolumeOf(folder_, volumes).mountPoint == mountPoint) {
        return;
    }
    QString target = mountPoint;
    for (auto it = shown_.crbegin(); it != shown_.crend(); ++it) {
        if (VolumeOf(*it, volumes).mountPoint == mountPoint) {
            target = *it;
            break;
        }
    }
    ChangeDirectory(target);
    TakeCurrentDirectory();
}

void TDirectoryListBox::TakeCurrentDirectory() {
    // The folder is what the current directory is now: after a failed
    // change it is the old one, and the rows and the file list stay put.
    const QString now = CurrentDirectory();
    // An empty answer keeps the folder the list already has.
    if (!now.isEmpty() && now != folder_) {
        folder_ = now;
        Remember(folder_);
        if (driveCombo_) {
            driveCombo_->FollowFolder(folder_);
        }
    }
    // Before the first show there is nothing to rebuild; Shown will read whatever folder_ is by
    // then.
    if (built_) {
        BuildRows();
    }
    if (FileList) {
        FileList->Directory = folder_;
    }
}

void TDirectoryListBox::Remember(const QString& folder) {
    // Removing the folder first keeps each one in the list once and moves a revisited one to the
    // end, which is the order OpenDrive relies on.
    shown_.removeAll(folder);
    shown_.push_back(folder);
}

void TDirectoryListBox::TypeAheadKey(TypeAhead::Action action) {
    // A search goes to the row FindPrefix gives for the typed text; any other action goes to the
    // first row. A negative result leaves the highlight where it is.
    const int row = action == TypeAhead::Search ? FindPrefix(model_->Names(), typeAhead_.Text())
                    : rows_.empty()             ? -1
                                                : 0;
    if (row >= 0) {
        view_->SelectRow(row);
    }
}

} // namespace forms
