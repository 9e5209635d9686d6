#pragma once

#include "common/Exception.h"
#include "desktop/FolderFollow.h"
#include "desktop/Volumes.h"
#include "forms/Control.h"
#include "forms/NameMatch.h"

#include <QStringList>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The file controls: a list of the files of one folder, a list of the
// folders on the way to it and below it, and a box of the mounted volumes,
// linked in a chain (drive box -> directory list -> file list). They follow
// the process's current directory: every folder they take is made the
// current directory first and then read back from it, so a folder that
// cannot be entered leaves them where they were, without a message.
//
// Once read, the file list and the directory list follow their folder: a
// file or folder that comes into it or leaves it is a row, or no longer one,
// a moment later (a file only once it is complete: closed after writing,
// moved in, or left the same size for two seconds), in its place in the
// order, the selection staying on the same name.
//
// Threading: user-interface thread only, like every control. A folder the
// program opens is read to its end inside the event that caused it; the
// re-reads that follow a change of the folder run on a thread of the list's
// own (FolderFollow.h), and their rows are applied on the UI thread, so a
// folder on a mount that stops answering never holds up the window.
namespace forms {

class TDirectoryListBox;
class TDriveComboBox;
class NameListView;
class NamesModel;
class DriveBoxWidget;

// Raised when the list refuses an entry.
class EOutOfResources : public Exception {
public:
    using Exception::Exception;
};

// The list of the files of one folder that match a mask, in natural order
// ignoring case. Entries are the names as the folder gives them (names
// that are not valid UTF-8 show a replacement character).
class TFileListBox : public TControl {
public:
    explicit TFileListBox(TComponent* AOwner);
    ~TFileListBox() override;

    // Patterns separated by ";" ("*" any run, "?" one character, whole name,
    // case ignored). Once the list has been shown, a new mask is read at once.
    Property<QString> Mask;
    // The folder the list shows. Writing a folder that differs (ignoring
    // case) makes it the current directory, takes the current directory
    // back as the folder and reads it; the first read waits until the list
    // is first shown.
    Property<QString> Directory;
    // Folder + "/" + the selected entry ("/" + entry at the root); empty
    // when nothing is selected.
    Property<QString> FileName;
    // The selected position, -1 for none. A write of the value it reads
    // does nothing; any other value selects that entry and scrolls it into
    // view, or clears the selection when no entry stands there. A write
    // never fires OnChange and leaves the last-notified position alone.
    Property<std::int32_t> ItemIndex;
    std::int32_t Count() const;
    const QStringList& Items() const;

    // Fired at the end of every completed read (nothing selected), and when
    // the user's selection then differs from the last one notified.
    TNotifyEvent OnChange;
    TNotifyEvent OnDblClick;
    // Fired on the UI thread once a change of the folder (a file come or
    // gone) has been applied to Items: the selection is on the name it was
    // on, or on none when that file went. Not fired for the reads the
    // program starts (a new folder or mask, Update), which fire OnChange.
    TNotifyEvent OnItemsChange;

    // Where the entry after the selected one stands: ItemIndex + 1, so 0 with
    // nothing selected. When the selected entry left the list because its
    // file went, the position of the entry that followed it, until the
    // selection is next set.
    std::int32_t NextIndex() const;

    // Whether the folder's path held no folder that could be read at the
    // list's last look (removed, moved away, not readable): the list is
    // empty then, and fills again once the path holds one.
    bool FolderMissing() const { return folderMissing_; }
    // The entries whose files were written anew, or replaced under their
    // name, in the change OnItemsChange last told of.
    const QStringList& Renewed() const { return renewed_; }

    // Selects entry `index` as a click on it does: the selection moves there
    // (none when no entry stands there), and OnChange fires when it then
    // differs from the last one notified. For the program's own choices that
    // stand for the user's (a file named on the command line).
    void ClickItem(std::int32_t index);

    // Test hooks: the type-ahead clock (ms), and how many entries the list
    // accepts before it refuses one.
    std::function<qint64()>& Clock() { return typeAhead_.Clock; }
    std::int32_t Capacity = INT32_MAX;
    // Test hook: what follows the folder after each read (the system's
    // watch by default); taken at the next read.
    FolderWatchFactory& Watcher() { return watcher_; }

    // Reads the folder again, as a change of folder does (once shown).
    void Update();

private:
    void SetDirectory(const QString& folder);
    void SetItemIndex(std::int32_t index);
    std::int32_t Selected() const;
    void ReadFolder();
    // Follows the folder just read, whose rows are `listed`.
    void Follow(const QStringList& listed);
    void FolderChanged(const FolderRows& rows);
    // The list's window is being shown: the first time it reads the folder.
    void Shown();
    // After a user gesture that can change the selection.
    void UserSelection();
    void DoubleClicked();
    void TypeAheadKey(TypeAhead::Action action);

    NameListView* view_;
    NamesModel* model_;
    QString mask_ = QStringLiteral("*.*");
    QString folder_;
    std::int32_t lastNotified_ = -1;
    bool created_ = false;
    TypeAhead typeAhead_;
    // The selected entry whose file went, while the selection is not set
    // again: NextIndex goes on from where it stood.
    QString gone_;
    bool folderMissing_ = false;
    QStringList renewed_;
    FolderWatchFactory watcher_;
    std::unique_ptr<FolderWatch> watch_;
};

// The folders of one path, root first, then the folder itself, then its
// subfolders. A single click, the arrows and type-ahead move the highlight;
// a double click or Enter opens the highlighted row's folder.
class TDirectoryListBox : public TControl {
public:
    enum RowKind { rkOpen, rkCurrent, rkClosed };
    struct Row {
        QString name;   // as shown: "/" for the root
        QString folder; // the folder that opening the row goes to
        int depth = 0;
        RowKind kind = rkClosed;
    };

    explicit TDirectoryListBox(TComponent* AOwner);
    ~TDirectoryListBox() override;

    // The file list handed every new folder; it must outlive this list.
    TFileListBox* FileList = nullptr;
    // Read: the folder. Written: opened as a row would be.
    Property<QString> Directory;
    // The highlighted row (moves only the highlight).
    Property<std::int32_t> ItemIndex;
    const std::vector<Row>& Rows() const { return rows_; }
    // Opens the highlighted row's folder, as a double click or Enter does.
    void OpenSelected();

    std::function<qint64()>& Clock() { return typeAhead_.Clock; }
    // Test hook, as the file list's.
    FolderWatchFactory& Watcher() { return watcher_; }

private:
    friend class TDriveComboBox;
    void Open(const QString& folder);
    // Moves to the given volume's own current folder unless the list is
    // on that volume already; `volumes` are the listed ones.
    void OpenDrive(const QString& mountPoint, const std::vector<TVolume>& volumes);
    // Takes the current directory as the folder and passes it on.
    void TakeCurrentDirectory();
    void Remember(const QString& folder);
    void BuildRows();
    // The rows for the folder with these subfolders; the highlight goes on
    // the row of the folder `highlight` when there is one, else on the
    // folder's own row.
    void SetRows(const QStringList& subfolders, QString highlight);
    void FolderChanged(const FolderRows& rows);
    void Shown();
    void TypeAheadKey(TypeAhead::Action action);

    NameListView* view_;
    NamesModel* model_;
    QString folder_;
    std::vector<Row> rows_;
    bool built_ = false;
    TypeAhead typeAhead_;
    TDriveComboBox* driveCombo_ = nullptr;
    // The folders shown during this run, the latest last, each once: a
    // volume's own current folder is the latest of them on that volume.
    QStringList shown_;
    FolderWatchFactory watcher_;
    std::unique_ptr<FolderWatch> watch_;
};

// A drop-down list of the mounted volumes without an edit field. Its rows
// are built when it is first shown and never again. Choosing a row moves
// the directory list (and so the file list) to that volume's own current
// folder: the folder last shown on it during this run, else its mount
// point.
class TDriveComboBox : public TControl {
public:
    // The volumes come from `volumes` (tests feed their own), asked anew
    // whenever the box needs them: for its rows, and at every change of
    // folder or drive.
    explicit TDriveComboBox(TComponent* AOwner, VolumeSource volumes = SystemVolumes);
    ~TDriveComboBox() override;

    Property<TDirectoryListBox*> DirList;
    // The mount point of the box's volume. Written: the change of drive.
    Property<QString> Drive;
    std::int32_t Count() const;
    QString RowText(int row) const;
    // The row shown, -1 for none.
    std::int32_t ItemIndex() const;

private:
    friend class TDirectoryListBox;
    void SetDrive(const QString& mountPoint);
    void RowChosen(int row);
    // The directory list moved to `folder`: show the volume holding it.
    void FollowFolder(const QString& folder);
    void SelectDriveRow();
    void Shown();
    // The volumes to list, as the source gives them now.
    std::vector<TVolume> Listed() const;

    // Before drive_, which is taken from it.
    VolumeSource source_;
    DriveBoxWidget* box_;
    TDirectoryListBox* dirList_ = nullptr;
    QString drive_;
    std::vector<TVolume> volumes_;
    bool built_ = false;
};

} // namespace forms
