#include "desktop/Folders.h"
#include "forms/Dispatch.h"
#include "forms/FileCtrl.h"
#include "forms/FileCtrlViews.h"

#include <QGuiApplication>
#include <QPersistentModelIndex>

#include <algorithm>

namespace forms {

namespace {

// Shows the busy cursor for the lifetime of the object, so it is put back
// on every way out of a read.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// The entries of a scan the mask takes, in natural order; at most
// `capacity` of them. Runs on whichever thread scans.
FolderRows MatchingFiles(FolderScan& entries, const QString& mask, std::int64_t capacity) {
    const std::vector<QString>& names = entries.Names();
    std::vector<QString> folded;
    folded.reserve(names.size());
    for (const QString& name : names) {
        folded.push_back(FoldCase(name));
    }
    // One pass per pattern, in the mask's order, as a directory search
    // per pattern would give them; a name two patterns match is taken
    // twice. Sorting the taken names afterwards puts every one where
    // inserting it at its sorted place would have put it.
    std::vector<int> taken;
    FolderRows rows;
    for (const QString& pattern : SplitMask(mask)) {
        if (pattern.isEmpty() || rows.refused) {
            continue;
        }
        const QString foldedPattern = FoldCase(pattern);
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (!WildcardMatchFolded(foldedPattern, folded[i]) || !entries.IsRegular(i)) {
                continue;
            }
            if (static_cast<std::int64_t>(taken.size()) >= capacity) {
                rows.refused = true;
                break;
            }
            taken.push_back(static_cast<int>(i));
        }
    }
    NaturalSort(taken, names, folded);
    rows.names.reserve(static_cast<qsizetype>(taken.size()));
    for (int i : taken) {
        rows.names.push_back(names[static_cast<std::size_t>(i)]);
    }
    return rows;
}

// Whether `a` stands before `b` in the list's order (NaturalSort's).
bool SortsBefore(const QString& a, const QString& b) {
    const QString ka = NaturalKey(FoldCase(a));
    const QString kb = NaturalKey(FoldCase(b));
    if (const int c = QString::compare(ka, kb, Qt::CaseSensitive); c != 0) {
        return c < 0;
    }
    return QString::compare(a, b, Qt::CaseSensitive) < 0;
}

} // namespace

TFileListBox::TFileListBox(TComponent* AOwner)
    : TControl(AOwner, new NameListView(13)), Mask([this] { return mask_; },
                                                   [this](const QString& m) {
                                                       if (m != mask_) {
                                                           mask_ = m;
                                                           if (created_) {
                                                               ReadFolder();
                                                           }
                                                       }
                                                   }),
      Directory([this] { return folder_; }, [this](const QString& f) { SetDirectory(f); }),
      FileName([this] {
          const std::int32_t i = Selected();
          if (i < 0) {
              return QString();
          }
          return JoinPath(folder_, model_->Names()[i]);
      }),
      ItemIndex([this] { return Selected(); }, [this](const std::int32_t& i) { SetItemIndex(i); }),
      view_(static_cast<NameListView*>(Handle())), model_(new NamesModel(view_)),
      folder_(CurrentDirectory()),
      watcher_([](FollowSpec spec, std::function<void(const FolderRows&)> changed) {
          return WatchFolder(std::move(spec), std::move(changed));
      }) {
    view_->setModel(model_);
    view_->typeAhead = &typeAhead_;
    view_->onShown = [this] { Shown(); };
    view_->onGesture = [this] { UserSelection(); };
    view_->onDoubleClick = [this] { DoubleClicked(); };
    view_->onTypeAhead = [this](TypeAhead::Action a) { TypeAheadKey(a); };
}

TFileListBox::~TFileListBox() {
    watch_.reset();
    view_->onShown = nullptr;
    view_->onGesture = nullptr;
    view_->onDoubleClick = nullptr;
    view_->onTypeAhead = nullptr;
    view_->typeAhead = nullptr;
}

std::int32_t TFileListBox::Count() const {
    return static_cast<std::int32_t>(model_->Names().size());
}

const QStringList& TFileListBox::Items() const {
    return model_->Names();
}

std::int32_t TFileListBox::Selected() const {
    return view_->SelectedRow();
}

std::int32_t TFileListBox::NextIndex() const {
    const std::int32_t selected = Selected();
    if (selected >= 0 || gone_.isEmpty()) {
        return selected + 1;
    }
    const QStringList& names = model_->Names();
    const auto after = std::partition_point(
        names.cbegin(), names.cend(), [this](const QString& n) { return !SortsBefore(gone_, n); });
    return static_cast<std::int32_t>(after - names.cbegin());
}

void TFileListBox::SetItemIndex(std::int32_t index) {
    gone_.clear();
    if (index == Selected()) {
        return;
    }
    view_->SelectRow(index);
}

void TFileListBox::ClickItem(std::int32_t index) {
    SetItemIndex(index);
    UserSelection();
}

void TFileListBox::SetDirectory(const QString& folder) {
    // The same folder only when the file system would say so: names differ
    // in letter case here.
    if (folder == folder_) {
        return;
    }
    ChangeDirectory(folder);
    const QString now = CurrentDirectory();
    if (!now.isEmpty()) {
        folder_ = now;
    }
    if (created_) {
        ReadFolder();
    }
}

void TFileListBox::Update() {
    if (created_) {
        ReadFolder();
    }
}

void TFileListBox::Shown() {
    if (created_) {
        return;
    }
    created_ = true;
    Dispatch([this] { ReadFolder(); });
}

void TFileListBox::ReadFolder() {
    // A folder that cannot be entered leaves the current directory as it
    // is; what is read is the current directory either way.
    ChangeDirectory(folder_);
    watch_.reset();
    gone_.clear();
    model_->SetNames({});
    FolderRows rows;
    {
        BusyCursor busy;
        FolderScan entries(QStringLiteral("."));
        rows = MatchingFiles(entries, mask_, Capacity);
        model_->SetNames(rows.names);
    }
    Follow(rows.names);
    if (rows.refused) {
        // The entries added so far stay; no notification for this read.
        throw EOutOfResources(QStringLiteral("Unable to insert a line"));
    }
    lastNotified_ = -1;
    Notify(OnChange, this);
}

void TFileListBox::Follow(const QStringList& listed) {
    // The path is followed: a folder read that has since been removed
    // leaves the list empty until the path holds a folder again.
    const QString current = CurrentDirectory();
    const QString folder = current.isEmpty() ? folder_ : current;
    folderMissing_ = current.isEmpty();
    renewed_.clear();
    if (folder.isEmpty() || !watcher_) {
        return;
    }
    FollowSpec spec;
    spec.folder = folder;
    spec.pick = [mask = mask_, capacity = std::int64_t{Capacity}](FolderScan& entries) {
        return MatchingFiles(entries, mask, capacity);
    };
    spec.waitUntilComplete = true;
    spec.listed = listed;
    watch_ = watcher_(std::move(spec), [this](const FolderRows& rows) {
        Dispatch([this, &rows] { FolderChanged(rows); });
    });
}

void TFileListBox::FolderChanged(const FolderRows& rows) {
    // The rows move, not the names: the selected and the last-notified
    // entries are followed by their rows.
    const std::int32_t before = Selected();
    const QPersistentModelIndex selected(model_->index(before, 0));
    const QPersistentModelIndex notified(model_->index(lastNotified_, 0));
    const QString selectedName = before >= 0 ? model_->Names()[before] : QString();
    model_->Follow(rows.names);
    if (selected.isValid()) {
        view_->KeepInPlace(before, selected.row());
    }
    folderMissing_ = rows.folderMissing;
    renewed_ = rows.renewed;
    lastNotified_ = notified.isValid() ? notified.row() : -1;
    if (before >= 0 && !selected.isValid()) {
        // The view puts a single selection on a neighbour when its row
        // goes; the list's stays on nothing, but remembers where it was.
        view_->SelectRow(-1);
        gone_ = selectedName;
    }
    Notify(OnItemsChange, this);
    if (rows.refused) {
        throw EOutOfResources(QStringLiteral("Unable to insert a line"));
    }
}

void TFileListBox::UserSelection() {
    const std::int32_t now = Selected();
    if (now >= 0) {
        gone_.clear();
    }
    if (now == lastNotified_) {
        return;
    }
    lastNotified_ = now;
    Notify(OnChange, this);
}

void TFileListBox::DoubleClicked() {
    Notify(OnDblClick, this);
}

void TFileListBox::TypeAheadKey(TypeAhead::Action action) {
    const int row = action == TypeAhead::Search ? FindPrefix(model_->Names(), typeAhead_.Text())
                    : Count() > 0               ? 0
                                                : -1;
    // Text that begins no entry selects nothing and so notifies nothing.
    if (row >= 0) {
        view_->SelectRow(row);
        UserSelection();
    }
}

} // namespace forms
