// The directory list and the drive box on a temporary tree: the rows, what
// opening a row does to both lists and to the current directory, folders
// that cannot be entered, and drive rows and drive changes from a fed list
// of volumes (tests cannot mount anything).
#include "common/FileNames.h"
#include "forms/FileCtrl.h"
#include "forms/Menu.h"
#include "support/TestApp.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace forms;
using testing_support::App;

namespace {

using Strings = std::vector<std::string>;

// The fixture builds a tree on disk and moves the process into it, but makes no lists. A test that
// needs more on disk adds it first and then calls Make(), whose lists start from the folder as it
// stands at that moment. The log is filled by the file list's OnChange alone, so one entry is one
// notification from that list.
class DirListTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        ASSERT_TRUE(tmp.isValid());
        saved = QDir::currentPath();
        // The path is resolved because the temporary directory may itself be reached through a
        // link, while the system reports the current directory with links resolved. Unresolved, T
        // would not compare equal to QDir::currentPath().
        T = QDir(tmp.path()).canonicalPath() + "/T";
        // The empty string makes T itself. The names are picked for the order of the rows: "B"
        // among lower-case names shows that case is ignored, and "c10" made before "c9" shows that
        // numbers are compared as numbers. The "m-" folders serve as mount points for the drive
        // tests.
        for (const char* d : {"", "/a", "/a/deep", "/B", "/c10", "/c9", "/.hidden", "/m-data",
                              "/m-data/sub", "/m-cd", "/m-usb"}) {
            ASSERT_TRUE(QDir().mkpath(T + d)) << d;
        }
        for (const char* f : {"/f.avi", "/a/x.avi", "/m-data/d.avi", "/m-data/sub/s.avi"}) {
            QFile file(T + f);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << f;
        }
        Link("a", "/lnk");
        Link(".", "/loop"); // leads back to the folder itself
        // A link may be made to a target that does not exist, so this call succeeds and leaves a
        // name that resolves to nothing.
        Link("nowhere", "/dead");
        ASSERT_EQ(::mkfifo(QFile::encodeName(T + "/fifo").constData(), 0644), 0);
        // This comes last, when T is complete, because the lists take their first folder from the
        // process and not from an argument.
        ASSERT_EQ(::chdir(QFile::encodeName(T).constData()), 0);
    }
    void TearDown() override {
        // The controls go first, from the one that points to the others: the box holds dir, and
        // dir holds files. Left to the destructor they would outlive log, which is declared after
        // them and which the OnChange handler writes to.
        box.reset();
        dir.reset();
        files.reset();
        // The current directory belongs to the whole process, so it is put back before the tree is
        // deleted; the next test saves whatever it finds here.
        ASSERT_EQ(::chdir(QFile::encodeName(saved).constData()), 0);
    }
    void Link(const char* target, const char* at) {
        ASSERT_EQ(::symlink(target, QFile::encodeName(T + at).constData()), 0);
    }

    // Both lists take the current directory (T) when they are made.
    void Make() {
        files = std::make_unique<TFileListBox>(nullptr);
        files->Mask = QStringLiteral("*.avi");
        // The handler is set before the two lists are joined, so that whatever the joining
        // notifies is logged and can be checked below.
        files->OnChange = [this](TObject*) {
            log.push_back("change " + std::to_string(files->ItemIndex));
        };
        dir = std::make_unique<TDirectoryListBox>(nullptr);
        dir->FileList = files.get();
        files->SetBounds(0, 0, 311, 367);
        dir->SetBounds(0, 400, 311, 152);
        files->Handle()->show();
        dir->Handle()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dir->Handle()));
        // Setting up gives exactly one notification, with no file selected. It is checked and then
        // dropped, so that each test starts from an empty log.
        ASSERT_EQ(log, (Strings{"change -1"}));
        log.clear();
    }

    QListView* View() const { return static_cast<QListView*>(dir->Handle()); }
    // Gives the first row with that name, or -1. The path rows come before the subfolders, so a
    // part of the path would win over a subfolder of the same name. The number holds only until
    // the rows are built again.
    int RowOf(const QString& name) const {
        const auto& rows = dir->Rows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].name == name) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    // The point is in viewport coordinates and lies outside the viewport for a row that is
    // scrolled away, so callers scroll to the row first.
    QPoint Centre(int row) const {
        return View()->visualRect(View()->model()->index(row, 0)).center();
    }
    void Click(const QString& name) {
        const int row = RowOf(name);
        ASSERT_GE(row, 0) << name.toStdString();
        // With T three levels below the root there are 4 path rows and 9 subfolders, 13 rows of 16
        // pixels, or 208 in a list 152 high. A click on a lower row would miss without this.
        View()->scrollTo(View()->model()->index(row, 0));
        QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, Centre(row));
    }
    void DoubleClick(const QString& name) {
        const int row = RowOf(name);
        ASSERT_GE(row, 0) << name.toStdString();
        View()->scrollTo(View()->model()->index(row, 0));
        QWidget* vp = View()->viewport();
        // The events of a whole double click are sent, starting with a plain click, so that the
        // row is highlighted before it is opened. The point is worked out again for each event,
        // because opening a folder may build other rows under the same number.
        QTest::mouseClick(vp, Qt::LeftButton, {}, Centre(row));
        QTest::mousePress(vp, Qt::LeftButton, {}, Centre(row));
        QTest::mouseDClick(vp, Qt::LeftButton, {}, Centre(row));
        QTest::mouseRelease(vp, Qt::LeftButton, {}, Centre(row));
    }
    // Rows as "<depth>:<kind><name>", kind o (open), * (current), + (closed).
    Strings RowTexts() const {
        Strings out;
        // For T = /tmp/x/T the texts begin "0:o/", "1:otmp", "2:ox", "3:*T" and "4:+a".
        for (const auto& r : dir->Rows()) {
            const char kind = r.kind == TDirectoryListBox::rkOpen      ? 'o'
                              : r.kind == TDirectoryListBox::rkCurrent ? '*'
                                                                       : '+';
            out.push_back(std::to_string(r.depth) + ":" + kind + r.name.toStdString());
        }
        return out;
    }
    // Empties the log as it hands it over, so the next check sees just what was logged since this
    // one.
    std::vector<std::string> TakeLog() { return std::exchange(log, {}); }
    // Both lists and the current directory stand at `folder`.
    void ExpectAt(const QString& folder, const std::string& what) {
        // The three are compared separately because each could move without the others: the
        // directory list, the file list it drives, and the process itself.
        EXPECT_EQ(dir->Directory(), folder) << what;
        EXPECT_EQ(files->Directory(), folder) << what;
        EXPECT_EQ(QDir::currentPath(), folder) << what;
        // The highlight has to be on the current folder's own row, so this check suits the moment
        // after a folder was opened or refused, not after a click that only highlighted a
        // subfolder. The index is tested before it is used as a subscript.
        const int current = dir->ItemIndex;
        ASSERT_GE(current, 0) << what;
        EXPECT_EQ(dir->Rows()[current].kind, TDirectoryListBox::rkCurrent) << what;
    }

    QTemporaryDir tmp;
    QString T;
    QString saved;
    std::unique_ptr<TFileListBox> files;
    std::unique_ptr<TDirectoryListBox> dir;
    std::unique_ptr<TDriveComboBox> box;
    Strings log;
};

TEST_F(DirListTest, RowsAreThePathTheFolderAndItsSubfoldersWithTheFolderSelected) {
    Make();
    Strings expected = {"0:o/"};
    const QStringList parts = T.split(u'/', Qt::SkipEmptyParts);
    // The root has depth 0, so part k has depth k + 1, and the last part is T itself, marked as
    // current.
    for (int k = 0; k < parts.size(); ++k) {
        expected.push_back(std::to_string(k + 1) + (k + 1 == parts.size() ? ":*" : ":o") +
                           parts[k].toStdString());
    }
    const std::string below = std::to_string(parts.size() + 1);
    // Directories after following links, natural order ignoring case; no
    // hidden folder, no dangling link, no FIFO, no file.
    for (const char* n : {"a", "B", "c9", "c10", "lnk", "loop", "m-cd", "m-data", "m-usb"}) {
        expected.push_back(below + ":+" + n);
    }
    EXPECT_EQ(RowTexts(), expected);
    // Row 0 is the root and each part of the path adds one row, so T stands at the index equal to
    // the number of parts: 3 for /tmp/x/T.
    EXPECT_EQ(dir->ItemIndex, static_cast<int>(parts.size()));
    EXPECT_EQ(View()->visualRect(View()->model()->index(0, 0)).height(), 16);

    // Assigning Directory in code has to move the file list and the process just as opening a row
    // does; ExpectAt checks that at the end.
    dir->Directory = QStringLiteral("/");
    const Strings atRoot = RowTexts();
    ASSERT_FALSE(atRoot.empty());
    EXPECT_EQ(atRoot[0], "0:*/") << "at the root, the root is the current folder";
    // What else lies under the root depends on the machine, so one known folder is looked for
    // instead of comparing all the rows.
    EXPECT_NE(std::find(atRoot.begin(), atRoot.end(), "1:+tmp"), atRoot.end());
    EXPECT_EQ(dir->ItemIndex, 0);
    ExpectAt(QStringLiteral("/"), "root");
}

TEST_F(DirListTest, OpeningARowMovesBothListsAndTheCurrentDirectory) {
    Make();
    // The parent of T has a random name, so the row to open is found by asking for the last part
    // of its path.
    const QString tmpRoot = QDir(T + "/..").canonicalPath();
    struct Row {
        QString name;
        bool enter; // Enter on the highlighted row instead of a double click
        QString folder;
        Strings log;
    };
    // The log column tells whether the file list moved: one notification when the folder becomes
    // another one, none when the row leads to the folder already shown, by a link or by its own
    // row.
    const std::vector<Row> rows = {
        {"a", false, T + "/a", {"change -1"}},
        {"a", true, T + "/a", {"change -1"}},
        {"lnk", false, T + "/a", {"change -1"}}, // the real folder, not the link
        {"loop", false, T, {}},                  // back to itself: nothing read
        {"T", false, T, {}},                     // the current folder's row
        {QFileInfo(tmpRoot).fileName(), false, tmpRoot, {"change -1"}},
        {"/", false, QStringLiteral("/"), {"change -1"}},
    };
    for (const Row& r : rows) {
        // Each row of the table starts from T. Coming back from the previous one may notify as
        // well, and that entry is thrown away before the action.
        dir->Directory = T;
        TakeLog();
        if (r.enter) {
            Click(r.name);
            QTest::keyClick(View(), Qt::Key_Return);
        } else {
            DoubleClick(r.name);
        }
        const std::string what = r.name.toStdString() + (r.enter ? " (Enter)" : "");
        ExpectAt(r.folder, what);
        EXPECT_EQ(TakeLog(), r.log) << what;
        // "deep" is the only subfolder of "a" and therefore the last row. T = /tmp/x/T has 3
        // slashes and depth 3, so "a" has depth 4 and "deep" has 3 + 2 = 5.
        if (r.folder == T + "/a") {
            EXPECT_EQ(files->Items(), (QStringList{"x.avi"}));
            EXPECT_EQ(RowTexts().back(), std::to_string(T.count(u'/') + 2) + ":+deep");
        }
    }
}

// A folder from an old disc, its name and its file's in a legacy code page:
// entered, listed and opened by their own bytes.
TEST_F(DirListTest, AFolderWhoseNameIsNotUtf8IsEnteredAndItsFilesLeadToThem) {
    const QByteArray folder = QFile::encodeName(T) + "/\xc2\xe8\xe4\xe5\xee"; // cp1251
    const QByteArray file = folder + "/\xf4\xe8\xeb\xfc\xec.avi";
    // The folder and its file are made with system calls on raw bytes, since these names are not
    // valid UTF-8 and would not survive the way through QFile. Make() comes after them so that its
    // first read finds the folder.
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    const int fd = ::open(file.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    Make();
    const QString name = file_names::DecodeFileName("\xc2\xe8\xe4\xe5\xee");
    DoubleClick(name);
    const QString entered = file_names::DecodeFileName(folder);
    EXPECT_EQ(dir->Directory(), entered);
    EXPECT_EQ(files->Directory(), entered);
    // The bytes are taken from getcwd itself, because QDir::currentPath() would decode them and
    // the comparison could not tell one undecodable name from another.
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(QByteArray(cwd), folder) << "the process is in the folder itself";
    ASSERT_EQ(files->Count(), 1);
    files->ItemIndex = 0;
    EXPECT_EQ(file_names::EncodeFileName(files->FileName()), file);
    // The name kept in the row and the text shown differ: the row is found by the decoded name,
    // which turns back into the same bytes, while the view shows one replacement character for
    // each of the 5 bytes.
    EXPECT_EQ(View()->model()->index(RowOf(name), 0).data().toString(),
              QString(5, QChar::ReplacementCharacter));
    // The process steps out of the folder before the folder is removed.
    ASSERT_EQ(::chdir(QFile::encodeName(T).constData()), 0);
    // QTemporaryDir cannot remove names it cannot encode.
    ::unlink(file.constData());
    ::rmdir(folder.constData());
}

TEST_F(DirListTest, ClicksArrowsAndTypeAheadOnlyMoveTheHighlight) {
    Make();
    qint64 now = 0;
    // Type-ahead measures the pause between keys on this clock, so the test sets the pauses itself
    // and does not depend on how fast it runs.
    dir->Clock() = [&] { return now; };
    Click("B");
    EXPECT_EQ(dir->ItemIndex, RowOf("B"));
    QTest::keyClick(View(), Qt::Key_Down);
    EXPECT_EQ(dir->ItemIndex, RowOf("c9"));
    QTest::keyClick(View(), 'l');
    EXPECT_EQ(dir->ItemIndex, RowOf("lnk"));
    // A key 100 later extends the prefix to "lo", which moves the highlight on from "lnk" to
    // "loop".
    now = 100;
    QTest::keyClick(View(), 'o');
    EXPECT_EQ(dir->ItemIndex, RowOf("loop"));
    // After a pause of 600 the prefix starts afresh. "C" and "1" come at the same moment and make
    // "C1", which fits "c10" whatever the case and passes over "c9", the row before it.
    now = 700;
    QTest::keyClick(View(), 'C');
    QTest::keyClick(View(), '1');
    EXPECT_EQ(dir->ItemIndex, RowOf("c10"));
    EXPECT_EQ(dir->Directory(), T);
    EXPECT_EQ(files->Directory(), T);
    EXPECT_TRUE(TakeLog().empty());
    // Enter is the first key here that opens anything, and it opens the row the typing left
    // highlighted. The folder holds no matching file, yet the file list still notifies once.
    QTest::keyClick(View(), Qt::Key_Enter);
    EXPECT_EQ(dir->Directory(), T + "/c10");
    EXPECT_EQ(TakeLog(), (Strings{"change -1"}));
}

TEST_F(DirListTest, AFolderThatCannotBeEnteredLeavesBothListsWhereTheyWere) {
    // Tests run as root, for whom a folder without permissions opens all
    // the same; a folder removed after the rows were built cannot be
    // entered by anyone.
    Make();
    // The row has to be there before the folder goes, or the check at the end for its absence
    // would prove nothing.
    ASSERT_GE(RowOf("c9"), 0);
    ASSERT_TRUE(QDir(T).rmdir("c9"));
    DoubleClick("c9");
    ExpectAt(T, "vanished");
    EXPECT_TRUE(TakeLog().empty()) << "the file list is not read again";
    EXPECT_EQ(RowOf("c9"), -1) << "the rows are built again from the folder";
}

class DriveBoxTest : public DirListTest {
protected:
    void SetUp() override {
        // The base goes first, because the mount points below are built from T.
        DirListTest::SetUp();
        // The volumes are fed out of order and with one mount point twice, so that sorting and
        // merging have something to do. Only m-data, m-usb and m-cd exist as folders; the others
        // are there for their row texts.
        volumes = {
            {"/", "ext4", "System", "/dev/sda1", false},
            {T + "/m-data", "ext4", "Old", "/dev/sdc1", false}, // mounted over below
            {T + "/m-usb", "vfat", "STICK", "/dev/sdb1", true},
            {"/proc", "proc", "", "proc", false},
            {T + "/m-net", "nfs", "", "Server:/Export", false},
            {T + "/m-share", "cifs", "Share", "", false},
            {T + "/m-cd", "iso9660", "DVD_Video", "/dev/sr0", true},
            {T + "/m-ram", "tmpfs", "", "tmpfs", false},
            {T + "/m-data", "ext4", "Data", "/dev/sdc1", false},
            {"/sys/fs/cgroup", "cgroup2", "", "cgroup2", false},
        };
    }
    void MakeBox() {
        Make();
        // The box gets a function and not a list, and it returns volumes as they are when it is
        // called. Showing the box at the end of this method is what builds the rows.
        box = std::make_unique<TDriveComboBox>(nullptr, [this] { return volumes; });
        box->DirList = dir.get();
        box->SetBounds(0, 560, 313, 19);
        Combo()->show();
    }
    QComboBox* Combo() const { return static_cast<QComboBox*>(box->Handle()); }
    int DriveRow(const QString& mountPoint) const {
        for (int i = 0; i < box->Count(); ++i) {
            // The space after the mount point matters: every row starts with "/", but only the
            // root's row starts with "/ ". A row without a label is the bare mount point and is
            // matched whole.
            if (box->RowText(i) == mountPoint || box->RowText(i).startsWith(mountPoint + u' ')) {
                return i;
            }
        }
        return -1;
    }
    // What the box does when the user picks a row from its list.
    void Choose(const QString& mountPoint) {
        const int row = DriveRow(mountPoint);
        ASSERT_GE(row, 0) << mountPoint.toStdString();
        // Qt sends activated for a choice by the user and not for an index set by code, so the
        // signal is emitted by hand, after the index already names the new row.
        Combo()->setCurrentIndex(row);
        emit Combo()->activated(row);
    }
    std::vector<TVolume> volumes;
};

TEST_F(DriveBoxTest, RowsOneVolumeEachOrderedByMountPointBuiltOnceWhenShown) {
    MakeBox();
    const std::vector<QString> rows = {
        "/ [system]",
        T + "/m-cd [dvd_video]",
        T + "/m-data [data]", // the volume mounted last is the one seen there
        T + "/m-net server:/export",
        T + "/m-ram []",
        T + "/m-share [share]", // no network source known: the label
        T + "/m-usb",           // removable: no label asked for
    };
    // Ten volumes give seven rows: proc and cgroup2 are left out, and the two on m-data become
    // one.
    ASSERT_EQ(box->Count(), static_cast<int>(rows.size()));
    for (int i = 0; i < box->Count(); ++i) {
        EXPECT_EQ(box->RowText(i), rows[i]) << i;
        EXPECT_FALSE(Combo()->itemIcon(i).isNull()) << i;
    }
    EXPECT_EQ(box->ItemIndex(), 0) << "the volume that holds the current folder";
    EXPECT_EQ(box->Drive(), QStringLiteral("/"));

    // One more volume is fed and the box is hidden and shown, which would add a row if showing
    // built the list a second time.
    volumes.push_back({T + "/m-late", "ext4", "Late", "/dev/sdd1", false});
    Combo()->hide();
    Combo()->show();
    EXPECT_EQ(box->Count(), static_cast<int>(rows.size())) << "never built again";
}

TEST(DriveType, FromTheFileSystemAndTheRemovableFlag) {
    struct Row {
        TVolume v;
        TDriveType type;
    };
    // The file system is asked before the flag: udf marked removable is still a CD, while vfat
    // marked removable is a removable disk. "CIFS" in capitals shows that case does not matter.
    const std::vector<Row> rows = {
        {{"/", "ext4", "", "", false}, dtFixed},
        {{"/m", "btrfs", "", "", false}, dtFixed},
        {{"/m", "vfat", "", "", true}, dtRemovable},
        {{"/m", "nfs4", "", "", false}, dtNetwork},
        {{"/m", "CIFS", "", "", false}, dtNetwork},
        {{"/m", "fuse.sshfs", "", "", false}, dtNetwork},
        {{"/m", "udf", "", "", true}, dtCDROM},
        {{"/m", "iso9660", "", "", false}, dtCDROM},
        {{"/m", "ramfs", "", "", false}, dtRAMDisk},
        {{"/m", "tmpfs", "", "", false}, dtRAMDisk},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(DriveTypeOf(r.v), r.type) << r.v.fsType.toStdString();
    }
}

TEST_F(DriveBoxTest, ChoosingADriveMovesBothListsToThatVolumesOwnCurrentFolder) {
    MakeBox();
    struct Step {
        const char* what;
        std::function<void()> act;
        QString folder;
        QString drive; // the row the box shows
        Strings log;
    };
    // The steps are one continuous run and cannot be reordered. The box keeps a folder for each
    // volume: leaving m-data while in "sub" is what brings "sub" back later, and "/" returns to T
    // and not to the root.
    const std::vector<Step> steps = {
        {"the same drive", [&] { Choose("/"); }, T, "/", {}},
        // The arrow key on the closed box picks the next row at once.
        {"down to the CD",
         [&] { QTest::keyClick(Combo(), Qt::Key_Down); },
         T + "/m-cd",
         T + "/m-cd",
         {"change -1"}},
        {"a drive never shown: its mount point",
         [&] { Choose(T + "/m-data"); },
         T + "/m-data",
         T + "/m-data",
         {"change -1"}},
        {"a subfolder on it",
         [&] { DoubleClick("sub"); },
         T + "/m-data/sub",
         T + "/m-data",
         {"change -1"}},
        {"back to / : the folder last shown there", [&] { Choose("/"); }, T, "/", {"change -1"}},
        {"and again: its own folder",
         [&] { Choose(T + "/m-data"); },
         T + "/m-data/sub",
         T + "/m-data",
         {"change -1"}},
        {"up the path leaves the volume: the box follows",
         [&] { DoubleClick("T"); },
         T,
         "/",
         {"change -1"}},
    };
    for (const Step& s : steps) {
        s.act();
        ExpectAt(s.folder, s.what);
        EXPECT_EQ(box->ItemIndex(), DriveRow(s.drive)) << s.what;
        EXPECT_EQ(box->Drive(), s.drive) << s.what;
        // A move to another folder leaves no file selected, even where the folder holds a matching
        // one.
        EXPECT_EQ(files->ItemIndex, -1) << s.what;
        EXPECT_EQ(TakeLog(), s.log) << s.what;
    }
}

TEST_F(DriveBoxTest, AFailedDriveChangeShowsTheNewDriveWhileTheListsStay) {
    MakeBox();
    // The box still lists the volume, but its mount point can no longer be entered, so the change
    // fails after the box has already moved to the new row.
    ASSERT_TRUE(QDir(T).rmdir("m-usb")); // gone after the rows were built
    Choose(T + "/m-usb");
    EXPECT_EQ(box->ItemIndex(), DriveRow(T + "/m-usb"));
    ExpectAt(T, "failed change");
    EXPECT_TRUE(TakeLog().empty());
    // Choosing the old drive puts the box back in line and moves nothing.
    Choose("/");
    EXPECT_EQ(box->ItemIndex(), 0);
    ExpectAt(T, "old drive again");
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(DriveBoxTest, RightButtonAndMenuKeyOpenThePopupMenuOnBothControls) {
    MakeBox();
    TPopupMenu menu(nullptr);
    TMenuItem item(nullptr);
    item.Caption = QStringLiteral("Выбор каталога");
    menu.Add(&item);
    dir->PopupMenu = &menu;
    box->PopupMenu = &menu;
    // Where the window system sends each request: the right button to the
    // widget under the mouse (the rows live in the list's viewport), the
    // menu key to the focused widget.
    auto opensOn = [&](QWidget* target, QEvent* e) {
        bool open = false;
        // The look at the popup is queued before the event is sent, because the menu holds
        // sendEvent until it closes. The popup is closed whichever it is, but only the test's own
        // menu counts as opened.
        QTimer::singleShot(0, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                open = popup == menu.Menu();
                popup->close();
            }
        });
        QApplication::sendEvent(target, e);
        return open;
    };
    auto opens = [&](QWidget* target, QContextMenuEvent::Reason reason) {
        QContextMenuEvent e(reason, QPoint(2, 2), target->mapToGlobal(QPoint(2, 2)));
        return opensOn(target, &e);
    };
    // Shift+F10, which Qt does not turn into a context menu request.
    auto opensByShiftF10 = [&](QWidget* target) {
        QKeyEvent e(QEvent::KeyPress, Qt::Key_F10, Qt::ShiftModifier);
        return opensOn(target, &e);
    };
    EXPECT_TRUE(opens(View()->viewport(), QContextMenuEvent::Mouse));
    EXPECT_TRUE(opens(View(), QContextMenuEvent::Keyboard));
    EXPECT_TRUE(opensByShiftF10(View()));
    EXPECT_TRUE(opens(Combo(), QContextMenuEvent::Mouse));
    EXPECT_TRUE(opens(Combo(), QContextMenuEvent::Keyboard));
    EXPECT_TRUE(opensByShiftF10(Combo()));
    ExpectAt(T, "a menu changes no folder");
    // The menu is a local and goes before the controls do, so both let go of it here.
    dir->PopupMenu = nullptr;
    box->PopupMenu = nullptr;
}

} // namespace
