// The file list on real temporary folders: what a folder read lists and in
// which order, FileName and ItemIndex, the change notification under real
// mouse and key events, type-ahead, a refused entry, the rows' look and the
// context menu.
#include "common/FileNames.h"
#include "forms/Application.h"
#include "forms/FileCtrl.h"
#include "forms/Menu.h"
#include "forms/StdCtrls.h"
#include "support/TestApp.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QListView>
#include <QMenu>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace forms;
using testing_support::App;

namespace {

// Patterns are split at the semicolons and matched without regard to case: the first test expects
// "CLIP.AVI" and "a.MPG" to be listed under these lower-case patterns.
const QString kVideoMask = QStringLiteral("*.mpg;*.mpeg;*.dat;*.avi;*.asf");

// Gives each test an empty folder of its own and the helpers that act on one list there. The
// handlers set by Open append to log, and a test takes the log after each step to see exactly what
// that step caused. The list moves the process's current directory, so the fixture must put it
// back.
class FileListTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        ASSERT_TRUE(tmp.isValid());
        // QDir::currentPath() reports the directory with links resolved. Were the temporary folder
        // reached through a link, an unresolved root would not equal it, and the first test
        // compares the two.
        root = QDir(tmp.path()).canonicalPath();
        saved = QDir::currentPath();
    }
    void TearDown() override {
        // The list goes before the directory is restored and before the members are destroyed. log
        // is declared after list and so dies first; dropping the list here keeps its handlers from
        // outliving the vector they write to.
        list.reset();
        ASSERT_EQ(::chdir(QFile::encodeName(saved).constData()), 0);
    }

    // An empty file; the name is taken as raw bytes.
    void Touch(const QByteArray& name, const QString& in = QString()) {
        // The folder is encoded and the name appended as bytes, so a name that is not valid UTF-8
        // reaches the disk unchanged. An empty folder argument stands for root.
        const QByteArray path = QFile::encodeName(in.isEmpty() ? root : in) + '/' + name;
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0) << path.constData();
        ::close(fd);
    }
    void TouchAll(const std::vector<const char*>& names) {
        for (const char* n : names) {
            Touch(n);
        }
    }

    // A list on the folder, shown at the size the main window gives it.
    void Open(const QString& mask = kVideoMask, const QString& folder = QString()) {
        // Mask, handlers and folder are set while the list is still hidden. The first read happens
        // in the show, so that read already uses this mask and its notification is already logged.
        list = std::make_unique<TFileListBox>(nullptr);
        list->Mask = mask;
        list->OnChange = [this](TObject* sender) {
            EXPECT_EQ(sender, list.get());
            log.push_back("change " + std::to_string(list->ItemIndex));
            // FileName already names the entry the notification is about.
            const int i = list->ItemIndex;
            // The expected path is built from root, not from the list's folder. A test that opens
            // another folder therefore has to set root as well, or keep the notified index at -1,
            // where the expected name is empty.
            EXPECT_EQ(list->FileName(), i < 0 ? QString() : root + u'/' + list->Items()[i]);
        };
        list->OnDblClick = [this](TObject*) {
            log.push_back("dbl " + std::to_string(list->ItemIndex));
        };
        list->Directory = folder.isEmpty() ? root : folder;
        EXPECT_EQ(list->Count(), 0) << "no read before the list is shown";
        EXPECT_TRUE(log.empty());
        list->SetBounds(0, 0, 311, 367);
        list->Handle()->show();
        // Row rectangles and simulated mouse events need a window that is laid out and on screen,
        // so nothing may click before this wait has succeeded.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list->Handle()));
    }

    QListView* View() const { return static_cast<QListView*>(list->Handle()); }
    QPoint RowCentre(int row) const {
        // The rectangle is in viewport coordinates, which is why the mouse helpers send their
        // events to the viewport and not to the list view itself. The row must be scrolled into
        // view for the point to hit it.
        return View()->visualRect(View()->model()->index(row, 0)).center();
    }
    void Click(int row, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(View()->viewport(), button, {}, RowCentre(row));
    }
    // What the window system sends for a double click: press, release,
    // press, double click, release.
    void DoubleClick(int row) {
        QWidget* vp = View()->viewport();
        const QPoint at = RowCentre(row);
        QTest::mousePress(vp, Qt::LeftButton, {}, at);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, at);
        QTest::mousePress(vp, Qt::LeftButton, {}, at);
        // For a widget this sends the double-click event alone, so the presses and releases around
        // it have to be sent separately. The selection and its notification come from the first
        // press.
        QTest::mouseDClick(vp, Qt::LeftButton, {}, at);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, at);
    }
    void Key(Qt::Key key) { QTest::keyClick(View(), key); }
    // Hands over the entries and leaves log empty, so that the next step's expectation holds just
    // what came after this call.
    std::vector<std::string> TakeLog() { return std::exchange(log, {}); }

    QTemporaryDir tmp;
    QString root;
    QString saved;
    std::unique_ptr<TFileListBox> list;
    std::vector<std::string> log;
};

using Strings = std::vector<std::string>;

// The folder holds one entry for each reason to be listed or left out. Of the ten plain files,
// "readme.txt" and "notes.avi.txt" fail the mask and ".hidden.avi" is hidden; the seven others and
// "link.avi" make the eight expected rows. The order folds case, so "CLIP.AVI" stands between
// "b.avi" and "ep2.avi", and compares digits as numbers, so 2 comes before 10.
TEST_F(FileListTest, ReadsWhenFirstShownListingMatchingRegularFilesInNaturalOrder) {
    TouchAll({"a.MPG", "a.avi", "b.avi", "CLIP.AVI", "ep10.avi", "ep2.avi", "ro.avi", "readme.txt",
              ".hidden.avi", "notes.avi.txt"});
    // Lacking write permission must not keep a file off the list.
    ASSERT_EQ(::chmod(QFile::encodeName(root + "/ro.avi").constData(), 0444), 0);
    ASSERT_TRUE(QDir(root).mkdir("x.avi"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/pipe.avi").constData(), 0644), 0);
    // A link is judged by what it leads to. This one leads nowhere and "dirlink.avi" leads to a
    // folder, so both are left out, while "link.avi" reaches a regular file. The targets are
    // relative and resolve inside root.
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(root + "/dead.avi").constData()), 0);
    ASSERT_EQ(::symlink("b.avi", QFile::encodeName(root + "/link.avi").constData()), 0);
    ASSERT_EQ(::symlink("x.avi", QFile::encodeName(root + "/dirlink.avi").constData()), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray sockPath = QFile::encodeName(root + "/sock.avi");
    // Strictly less, because the path needs a terminating zero in the fixed array; that zero comes
    // from addr being zero-initialised.
    ASSERT_LT(sockPath.size(), static_cast<qsizetype>(sizeof(addr.sun_path)));
    std::copy(sockPath.begin(), sockPath.end(), addr.sun_path);
    // Binding is what creates the socket's entry in the folder, so it has to come before the list
    // is opened.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);

    Open();
    ::close(sock);
    // a.avi before a.MPG although the mask names *.mpg first.
    EXPECT_EQ(list->Items(), (QStringList{"a.avi", "a.MPG", "b.avi", "CLIP.AVI", "ep2.avi",
                                          "ep10.avi", "link.avi", "ro.avi"}));
    // A read leaves nothing selected and reports that once, with index -1, even though nothing was
    // selected before it either.
    EXPECT_EQ(TakeLog(), (Strings{"change -1"}));
    EXPECT_EQ(list->ItemIndex, -1);
    EXPECT_EQ(list->FileName(), QString());
    EXPECT_EQ(QDir::currentPath(), root) << "the current directory follows the list";
}

TEST_F(FileListTest, MaskPatternsAreTakenAsTheyStandAndDuplicatesStandSideBySide) {
    TouchAll({"clip.avi", "cat.mpg", "dog.avi", " sp.avi", "noext"});
    Open(QStringLiteral("*.avi"));
    TakeLog();
    struct Row {
        const char* mask;
        QStringList items;
    };
    // "clip.avi" matches both "*.avi" and "c*" and is listed twice. Empty patterns between
    // semicolons match nothing, and an empty mask lists nothing. A blank belongs to its pattern,
    // so " *.avi" takes just " sp.avi". "*.*" demands a dot and leaves out "noext", which "*"
    // takes.
    const std::vector<Row> rows = {
        {"*.avi;c*", {" sp.avi", "cat.mpg", "clip.avi", "clip.avi", "dog.avi"}},
        {"*.avi;*.AVI", {" sp.avi", " sp.avi", "clip.avi", "clip.avi", "dog.avi", "dog.avi"}},
        {";;*.mpg;", {"cat.mpg"}},
        {" *.avi", {" sp.avi"}},
        {"*.*", {" sp.avi", "cat.mpg", "clip.avi", "dog.avi"}},
        {"*", {" sp.avi", "cat.mpg", "clip.avi", "dog.avi", "noext"}},
        {"c?t.MPG", {"cat.mpg"}},
        {"", {}},
    };
    for (const Row& r : rows) {
        // Each row's mask differs from the one before it, the first included since Open used
        // "*.avi" alone, so each write is a real change.
        list->Mask = QString::fromUtf8(r.mask);
        EXPECT_EQ(list->Items(), r.items) << "mask '" << r.mask << "'";
        EXPECT_EQ(TakeLog(), (Strings{"change -1"})) << "a new mask is read at once";
    }
}

TEST_F(FileListTest, FileNameAtTheRootHasASingleSlash) {
    // The file is made directly in the root folder, with the X's replaced by a unique part, and
    // removed when the object goes out of scope.
    QTemporaryFile file(QStringLiteral("/vp-filelist-XXXXXX.avi"));
    if (!file.open()) {
        GTEST_SKIP() << "the root folder is not writable here";
    }
    const QString name = QFileInfo(file.fileName()).fileName();
    root = QStringLiteral("/"); // for the handler's check
    // The mask is the file's full name without wildcards, so exactly one entry matches whatever
    // else lies in the root folder. The handler sees index -1 alone here, as the read selects
    // nothing and the later index write does not notify.
    Open(name, QStringLiteral("/"));
    ASSERT_EQ(list->Count(), 1);
    list->ItemIndex = 0;
    EXPECT_EQ(list->FileName(), u'/' + name);
    EXPECT_EQ(list->Directory(), QStringLiteral("/"));
}

// Two values are at work: the selected index and the index last notified. A user's action notifies
// when the new selection differs from the second, not from the first. Code writes move the
// selection alone, and a read sets both to -1.
TEST_F(FileListTest, UserSelectionNotifiesOnlyWhenItDiffersFromTheLastNotified) {
    TouchAll({"a.avi", "b.avi", "c.avi", "d.avi", "e.avi"});
    Open();
    TakeLog();
    struct Step {
        const char* what;
        std::function<void()> act;
        int selected;
        Strings log;
    };
    // The steps build on each other. After "left" the last notified index is 2; code writes 0
    // silently, so the click on 0 still notifies. Code then writes 3, and a click on 0 is silent
    // because 0 was notified last. Five rows of 13 pixels end at 65, so the click at y = 300 falls
    // below them but inside the list, and a page covers all five.
    const std::vector<Step> steps = {
        {"click b", [&] { Click(1); }, 1, {"change 1"}},
        {"click b again", [&] { Click(1); }, 1, {}},
        {"click d", [&] { Click(3); }, 3, {"change 3"}},
        {"right click a", [&] { Click(0, Qt::RightButton); }, 3, {}},
        {"click below the last row",
         [&] { QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, QPoint(20, 300)); },
         3,
         {}},
        {"down", [&] { Key(Qt::Key_Down); }, 4, {"change 4"}},
        {"down at the end", [&] { Key(Qt::Key_Down); }, 4, {}},
        {"home", [&] { Key(Qt::Key_Home); }, 0, {"change 0"}},
        {"end", [&] { Key(Qt::Key_End); }, 4, {"change 4"}},
        {"page up", [&] { Key(Qt::Key_PageUp); }, 0, {"change 0"}},
        {"page down", [&] { Key(Qt::Key_PageDown); }, 4, {"change 4"}},
        {"up", [&] { Key(Qt::Key_Up); }, 3, {"change 3"}},
        {"left moves like up", [&] { Key(Qt::Key_Left); }, 2, {"change 2"}},
        {"written from code", [&] { list->ItemIndex = 0; }, 0, {}},
        {"click the entry code selected", [&] { Click(0); }, 0, {"change 0"}},
        {"written again", [&] { list->ItemIndex = 3; }, 3, {}},
        {"click the last notified entry", [&] { Click(0); }, 0, {}},
        {"a folder read", [&] { list->Update(); }, -1, {"change -1"}},
        {"first click after a read", [&] { Click(0); }, 0, {"change 0"}},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(list->ItemIndex, s.selected) << s.what;
        EXPECT_EQ(TakeLog(), s.log) << s.what;
    }
}

TEST_F(FileListTest, DoubleClickSelectsWithItsFirstPressThenNotifiesOnce) {
    TouchAll({"a.avi", "b.avi", "c.avi", "d.avi", "e.avi"});
    Open();
    TakeLog();
    DoubleClick(2);
    EXPECT_EQ(TakeLog(), (Strings{"change 2", "dbl 2"}));
    // Row 2 is both selected and last notified, so the first press adds no change and the double
    // click is reported alone.
    DoubleClick(2);
    EXPECT_EQ(TakeLog(), (Strings{"dbl 2"}));
    // A bare double-click event (no press before it) selects the row under
    // the mouse but notifies no change.
    QTest::mouseDClick(View()->viewport(), Qt::LeftButton, {}, RowCentre(4));
    EXPECT_EQ(TakeLog(), (Strings{"dbl 4"}));
    // The bare event moved the selection to 4 but left 2 as the last notified index, so an
    // ordinary click on the row already selected still reports a change.
    Click(4);
    EXPECT_EQ(TakeLog(), (Strings{"change 4"}));
}

TEST_F(FileListTest, ItemIndexWritesSelectWithoutNotifyingAndPastTheEndClears) {
    TouchAll({"a.avi", "b.avi", "c.avi"});
    Open();
    TakeLog();
    struct Row {
        std::int32_t write;
        std::int32_t reads;
        const char* file;
    };
    // Three entries make 0 to 2 the valid range. Writing 3, one past the end, clears the selection
    // just as 100 does, and a negative value below -1 reads back as -1. Writing 2 twice checks
    // that a repeated write changes nothing.
    const std::vector<Row> rows = {
        {-1, -1, nullptr}, {0, 0, "a.avi"},  {2, 2, "c.avi"},
        {2, 2, "c.avi"},   {3, -1, nullptr}, {-1 + 1, 0, "a.avi"},
        {-7, -1, nullptr}, {1, 1, "b.avi"},  {100, -1, nullptr},
    };
    for (const Row& r : rows) {
        list->ItemIndex = r.write;
        EXPECT_EQ(list->ItemIndex, r.reads) << "write " << r.write;
        EXPECT_EQ(list->FileName(), r.file ? root + u'/' + r.file : QString()) << r.write;
    }
    // Checked once after the nine writes, so a notification from any of them would show here.
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(FileListTest, ItemIndexWriteScrollsTheEntryIntoView) {
    // At 13 pixels a row, 300 entries take 3900 pixels against a list 367 high, so row 250 starts
    // far outside the visible part.
    for (int i = 0; i < 300; ++i) {
        Touch(QByteArray("clip") + QByteArray::number(i) + ".avi");
    }
    Open();
    ASSERT_EQ(list->Count(), 300);
    list->ItemIndex = 250;
    // Lets pending layout and scrolling finish before the row's rectangle is measured.
    QApplication::processEvents();
    const QRect row = View()->visualRect(View()->model()->index(250, 0));
    EXPECT_TRUE(View()->viewport()->rect().contains(row))
        << row.x() << "," << row.y() << " " << row.width() << "x" << row.height() << " in "
        << View()->viewport()->width() << "x" << View()->viewport()->height();
    // Row number and number in the name agree only because digits are compared by value; in plain
    // character order "clip10.avi" would come before "clip2.avi" and shift the rows.
    EXPECT_EQ(list->Items()[250], QStringLiteral("clip250.avi"));
}

TEST_F(FileListTest, TypeAheadSelectsTheFirstEntryBeginningWithTheText) {
    TouchAll({"alpha.avi", "beta.avi", "bravo.avi", "Bz.avi", "charlie.avi"});
    Open();
    TakeLog();
    qint64 now = 0;
    // The list takes its time from this function, so the gaps between keys are exact and do not
    // depend on how fast the test runs.
    list->Clock() = [&] { return now; };
    struct Step {
        qint64 at;
        char key; // '\b' for Backspace
        int selected;
        Strings log;
    };
    // The text typed so far is kept even when it matches nothing: after "brx" the first Backspace
    // leaves "br", whose match is already selected, so nothing is logged. Case is ignored, so "B"
    // finds "beta.avi" and "BZ" finds "Bz.avi". The gap from 400 to 900 is exactly 500 ms and
    // already starts a new text.
    const std::vector<Step> steps = {
        {0, 'b', 1, {"change 1"}},
        {100, 'r', 2, {"change 2"}},
        {200, 'x', 2, {}},            // "brx" begins no entry
        {300, '\b', 2, {}},           // "br"
        {310, '\b', 1, {"change 1"}}, // "b"
        {320, '\b', 0, {"change 0"}}, // empty: the first entry
        {330, 'B', 1, {"change 1"}},
        {400, 'Z', 3, {"change 3"}},
        {900, 'c', 4, {"change 4"}}, // 500 ms after "Z": a new search
        {1000, 'c', 4, {}},          // "cc"
    };
    for (const Step& s : steps) {
        now = s.at;
        if (s.key == '\b') {
            Key(Qt::Key_Backspace);
        } else {
            QTest::keyClick(View(), s.key);
        }
        EXPECT_EQ(list->ItemIndex, s.selected) << "at " << s.at;
        EXPECT_EQ(TakeLog(), s.log) << "at " << s.at;
    }
}

TEST_F(FileListTest, RefusedEntryStopsTheReadKeepsWhatWasAddedAndRestoresTheCursor) {
    TouchAll({"a.avi", "b.avi", "c.avi", "d.avi"});
    // A failure inside an event, with no caller to catch it, is reported through the application
    // object, so one must exist before the list is shown.
    TApplication app(QStringLiteral("videoplayer"));
    std::vector<QString> boxes;
    app.FailureBox = [&](const QString& text, const QString&) { boxes.push_back(text); };

    list = std::make_unique<TFileListBox>(nullptr);
    list->Mask = kVideoMask;
    list->Directory = root;
    // Two of the four files fit; the third insertion is the one refused.
    list->Capacity = 2;
    list->OnChange = [&](TObject*) { log.push_back("change"); };
    // The busy cursor shows while the entries go in.
    std::vector<int> cursorAtFill;
    // The model's reset is the moment the rows change, so the cursor is sampled there. Using the
    // view as context ends the connection with the view.
    QObject::connect(View()->model(), &QAbstractItemModel::modelReset, View(), [&] {
        // The pointer is null when no override cursor is set; -1 records that case, so a missing
        // busy cursor fails the comparison below.
        const QCursor* c = QGuiApplication::overrideCursor();
        cursorAtFill.push_back(c ? c->shape() : -1);
    });
    list->SetBounds(0, 0, 311, 367);
    list->Handle()->show(); // the first read fails inside the show

    EXPECT_EQ(boxes, (std::vector<QString>{"Unable to insert a line."}));
    EXPECT_EQ(list->Count(), 2);
    // Which two files went in depends on the order in which the folder gives its names, so the
    // test asks just that both rows are sorted and the first is one of the four.
    EXPECT_TRUE(QStringList({"a.avi", "b.avi", "c.avi", "d.avi"}).contains(list->Items()[0]));
    EXPECT_LT(NaturalCompareFolded(list->Items()[0], list->Items()[1]), 0);
    EXPECT_TRUE(log.empty()) << "no notification for a read that failed";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // back() on an empty vector is undefined, so the test must stop here if the model was never
    // reset.
    ASSERT_FALSE(cursorAtFill.empty());
    EXPECT_EQ(cursorAtFill.back(), Qt::WaitCursor);

    // Raised to the caller when the read runs under the program's code.
    ASSERT_TRUE(QDir(root).mkdir("sub"));
    for (const char* n : {"x.avi", "y.avi"}) {
        Touch(n, root + "/sub");
    }
    list->Capacity = 1;
    // The list is already visible, so assigning the folder reads it at once and the exception
    // reaches this caller instead of the failure box. Its message lacks the full stop that the
    // box's text had.
    try {
        list->Directory = root + "/sub";
        ADD_FAILURE() << "no failure";
    } catch (const EOutOfResources& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unable to insert a line"));
    }
    EXPECT_EQ(list->Count(), 1);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    list->Capacity = INT32_MAX;
    // An explicit re-read is needed, since assigning the folder the list already has would read
    // nothing. The single log entry afterwards shows that neither failed read notified.
    list->Update();
    EXPECT_EQ(list->Items(), (QStringList{"x.avi", "y.avi"}));
    EXPECT_EQ(log, (Strings{"change"}));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(FileListTest, AwkwardNamesAreListedAndTheirPathsLeadToTheFiles) {
    const std::vector<const char*> names = {"with blank.avi", " leading.avi",  "trailing .avi",
                                            "Фильм №1.avi",   "quote'\"s.avi", "100%.avi",
                                            "semi;colon.avi", "comma,.avi",    "-dash.avi",
                                            "new\nline.avi",  "star*q?.avi",   "back\\slash.avi"};
    TouchAll(names);
    // These two bytes cannot occur in UTF-8, so an ordinary conversion to QString and back would
    // lose them. The list has to carry them in a form that file_names can turn back into the same
    // bytes.
    const QByteArray latin1 = "\xff\xfe-latin1.avi"; // not UTF-8
    Touch(latin1);
    Open(QStringLiteral("*.avi"));
    EXPECT_EQ(list->Count(), static_cast<int>(names.size()) + 1);
    for (const char* n : names) {
        // Rows are looked up by name, because the place of each name in the sorted list is not
        // what is tested here.
        const int i = static_cast<int>(list->Items().indexOf(QString::fromUtf8(n)));
        ASSERT_GE(i, 0) << n;
        list->ItemIndex = i;
        EXPECT_TRUE(QFileInfo(list->FileName()).isFile()) << n;
    }
    // Shown with replacement characters; the path is the name's own bytes.
    const int i = static_cast<int>(list->Items().indexOf(file_names::DecodeFileName(latin1)));
    ASSERT_GE(i, 0);
    // The model's text and the entry in Items() differ for this name: the first is for display,
    // the second keeps the bytes that FileName() needs.
    EXPECT_EQ(View()->model()->index(i, 0).data().toString(),
              QStringLiteral("\uFFFD\uFFFD-latin1.avi"));
    list->ItemIndex = i;
    EXPECT_EQ(file_names::EncodeFileName(list->FileName()),
              QFile::encodeName(root + u'/') + latin1);
    struct stat st {};
    EXPECT_EQ(::stat(file_names::EncodeFileName(list->FileName()).constData(), &st), 0);
    // QTemporaryDir cannot remove a name it cannot encode.
    ::unlink(QFile::encodeName(root + u'/').append(latin1).constData());
}

TEST_F(FileListTest, AFolderThatDiffersOnlyInCaseIsAnotherFolder) {
    // Both calls succeed only on a file system that tells case apart, which the test therefore
    // requires.
    ASSERT_TRUE(QDir(root).mkdir("sub"));
    ASSERT_TRUE(QDir(root).mkdir("SUB"));
    Touch("x.avi", root + "/SUB");
    Open(kVideoMask, root + "/sub");
    // root is still the parent folder here. The handler's path check holds all the same, because
    // both reads in this test notify with index -1.
    EXPECT_EQ(list->Count(), 0);
    TakeLog();
    list->Directory = root + "/SUB";
    EXPECT_EQ(list->Directory(), root + "/SUB");
    EXPECT_EQ(list->Items(), QStringList{"x.avi"});
    EXPECT_EQ(TakeLog(), (Strings{"change -1"}));
    list->Directory = root + "/SUB";
    EXPECT_TRUE(TakeLog().empty()) << "the same folder is not read again";
}

TEST_F(FileListTest, RowsAreBlackWithLimeTextTheSelectedOneHighlighted) {
    TouchAll({"aaaaaaaa.avi", "bbbbbbbb.avi", "cccccccc.avi"});
    Open();
    EXPECT_EQ(View()->visualRect(View()->model()->index(0, 0)).height(), 13);
    EXPECT_EQ(View()->font().family(), DefaultFont().family());
    list->ItemIndex = 1;
    // Lets the pending repaint after the selection run before the picture is taken.
    QApplication::processEvents();
    const QImage img = View()->viewport()->grab().toImage();
    const QRect r0 = View()->visualRect(View()->model()->index(0, 0));
    const QRect r1 = View()->visualRect(View()->model()->index(1, 0));
    const QRect r2 = View()->visualRect(View()->model()->index(2, 0));
    // Collects the colours in the first 80 pixels of a row, one pixel in from its edges so that a
    // neighbouring row cannot add its own. The alpha byte is masked off. Smoothed text brings in
    // mixed shades, so the checks ask whether a colour is present and do not compare whole sets.
    auto colours = [&](const QRect& r) {
        std::set<QRgb> seen;
        for (int y = r.top() + 1; y < r.bottom(); ++y) {
            for (int x = r.left() + 1; x < r.left() + 80; ++x) {
                seen.insert(img.pixel(x, y) & 0xffffff);
            }
        }
        return seen;
    };
    const std::set<QRgb> plain = colours(r0);
    EXPECT_TRUE(plain.count(qRgb(0, 0, 0) & 0xffffff)) << "black ground";
    EXPECT_TRUE(plain.count(qRgb(0, 255, 0) & 0xffffff)) << "lime text";
    const QRgb highlight = QApplication::palette().color(QPalette::Highlight).rgb() & 0xffffff;
    EXPECT_TRUE(colours(r1).count(highlight)) << "the selected row";
    EXPECT_FALSE(colours(r2).count(highlight));
    // Below the rows the ground is black too.
    EXPECT_EQ(img.pixel(5, r2.bottom() + 20) & 0xffffff, 0u);
}

TEST_F(FileListTest, RightButtonAndMenuKeyOpenThePopupMenu) {
    TouchAll({"a.avi", "b.avi"});
    Open();
    TPopupMenu menu(nullptr);
    TMenuItem item(nullptr);
    item.Caption = QStringLiteral("Выбор каталога");
    menu.Add(&item);
    list->PopupMenu = &menu;
    // Away from the screen's corner, local and global coordinates differ, so a menu opened at the
    // wrong kind of position would fail the comparison.
    list->Handle()->move(10, 10);
    QApplication::processEvents();

    // Runs a request and returns where the menu came up, or (-1, -1) if none did. The timer is
    // queued first and fires in the event loop that runs while the menu is open; it notes the
    // position and closes the menu so that request() can return. The timer's function refers to
    // the local point, so it has to run before this returns.
    auto opened = [&](const std::function<void()>& request) {
        QPoint at(-1, -1);
        QTimer::singleShot(0, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                at = popup->pos();
                popup->close();
            }
        });
        request();
        return at;
    };
    // The window system sends the right button's request to the widget
    // under the mouse: the viewport.
    QWidget* vp = View()->viewport();
    const QPoint local = RowCentre(1);
    const QPoint mouse = opened([&] {
        QContextMenuEvent e(QContextMenuEvent::Mouse, local, vp->mapToGlobal(local));
        QApplication::sendEvent(vp, &e);
    });
    EXPECT_EQ(mouse, vp->mapToGlobal(local));
    // The menu key's request goes to the focused widget: the list.
    const QPoint key = opened([&] {
        QContextMenuEvent e(QContextMenuEvent::Keyboard, QPoint(0, 0),
                            list->Handle()->mapToGlobal(QPoint(0, 0)));
        QApplication::sendEvent(list->Handle(), &e);
    });
    EXPECT_EQ(key, list->Handle()->mapToGlobal(QPoint(0, 0)));
    EXPECT_EQ(list->ItemIndex, -1) << "the request selects nothing";
    // The menu is local and is destroyed at the end of the test, while the list lives until
    // TearDown, so the link is cut first.
    list->PopupMenu = nullptr;
}

} // namespace
