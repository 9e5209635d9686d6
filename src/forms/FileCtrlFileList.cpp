#include "forms/Dispatch.h"
#include "forms/FileCtrl.h"
#include "forms/FileCtrlViews.h"

#include <QFile>
#include <dirent.h>
#include <sys/stat.h>

namespace forms {

namespace {

// The names of the current directory, hidden ones left out, in the order
// the directory hands them out.
struct FolderEntries {
    std::vector<QString> names;
    std::vector<QString> folded;
    // 1 regular file, 0 not, -1 not known yet (a link, or a file system
    // that gives no type): asked of stat, which follows links.
    std::vector<signed char> regular;
    std::vector<QByteArray> raw; // only for the entries not known yet
    DIR* dir = nullptr;

    explicit FolderEntries(const char* path) : dir(::opendir(path)) {
        if (!dir) {
            return;
        }
        while (const dirent* e = ::readdir(dir)) {
            if (e->d_name[0] == '.') {
                continue;
            }
            signed char kind = 0;
            switch (e->d_type) {
            case DT_REG:
                kind = 1;
                break;
            case DT_LNK:
            case DT_UNKNOWN:
                kind = -1;
                break;
            default:
                kind = 0; // directories, FIFOs, sockets, devices
                break;
            }
            QString name = QFile::decodeName(e->d_name);
            folded.push_back(FoldCase(name));
            names.push_back(std::move(name));
            regular.push_back(kind);
            raw.push_back(kind < 0 ? QByteArray(e->d_name) : QByteArray());
        }
    }
    ~FolderEntries() {
        if (dir) {
            ::closedir(dir);
        }
    }
    FolderEntries(const FolderEntries&) = delete;
    FolderEntries& operator=(const FolderEntries&) = delete;

    bool IsRegular(std::size_t i) {
        if (regular[i] < 0) {
            struct stat st {};
            regular[i] =
                (::fstatat(::dirfd(dir), raw[i].constData(), &st, 0) == 0 && S_ISREG(st.st_mode))
                    ? 1
                    : 0;
        }
        return regular[i] == 1;
    }
};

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
          const QString& name = model_->Names()[i];
          return folder_ == u'/' ? u'/' + name : folder_ + u'/' + name;
      }),
      ItemIndex([this] { return Selected(); }, [this](const std::int32_t& i) { SetItemIndex(i); }),
      view_(static_cast<NameListView*>(Handle())), model_(new NamesModel(view_)),
      folder_(CurrentDirectory()) {
    view_->setModel(model_);
    view_->typeAhead = &typeAhead_;
    view_->onShown = [this] { Shown(); };
    view_->onGesture = [this] { UserSelection(); };
    view_->onDoubleClick = [this] { DoubleClicked(); };
    view_->onTypeAhead = [this](TypeAhead::Action a) { TypeAheadKey(a); };
}

TFileListBox::~TFileListBox() {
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

void TFileListBox::SetItemIndex(std::int32_t index) {
    if (index == Selected()) {
        return;
    }
    view_->SelectRow(index);
}

void TFileListBox::SetDirectory(const QString& folder) {
    if (QString::compare(folder, folder_, Qt::CaseInsensitive) == 0) {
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
    model_->SetNames({});
    {
        BusyCursor busy;
        FolderEntries entries(".");
        // One pass per pattern, in the mask's order, as a directory search
        // per pattern would give them; a name two patterns match is taken
        // twice. Sorting the taken names afterwards puts every one where
        // inserting it at its sorted place would have put it.
        std::vector<int> taken;
        bool refused = false;
        for (const QString& pattern : SplitMask(mask_)) {
            if (pattern.isEmpty() || refused) {
                continue;
            }
            const QString folded = FoldCase(pattern);
            for (std::size_t i = 0; i < entries.names.size(); ++i) {
                if (!WildcardMatchFolded(folded, entries.folded[i]) || !entries.IsRegular(i)) {
                    continue;
                }
                if (static_cast<std::int64_t>(taken.size()) >= Capacity) {
                    refused = true;
                    break;
                }
                taken.push_back(static_cast<int>(i));
            }
        }
        NaturalSort(taken, entries.names, entries.folded);
        QStringList names;
        names.reserve(static_cast<qsizetype>(taken.size()));
        for (int i : taken) {
            names.push_back(entries.names[static_cast<std::size_t>(i)]);
        }
        model_->SetNames(std::move(names));
        if (refused) {
            // The entries added so far stay; no notification for this read.
            throw EOutOfResources(QStringLiteral("Unable to insert a line"));
        }
    }
    lastNotified_ = -1;
    Notify(OnChange, this);
}

void TFileListBox::UserSelection() {
    const std::int32_t now = Selected();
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
