// The lists following their folder. With the watch driven by the test
// (support/ScriptedWatch.h): what a file come or gone does to the rows, the
// selection and the notifications, when a new file counts as arrived, and
// the directory list's subfolders. With the system's watch on real folders:
// files as they come, are written and go, and a mount that stops answering.
#include "forms/FileCtrl.h"
#include "support/ScriptedWatch.h"
#include "support/TestApp.h"

#include <QAbstractItemView>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

using namespace forms;
using testing_support::App;
using testing_support::Pump;
using testing_support::ScriptedWatches;

namespace {

using Strings = std::vector<std::string>;

// Waits for `done`, pumping events; false when it did not come in `ms`.
bool PumpUntil(const std::function<bool()>& done, int ms) {
    // The condition is looked at before the time, so one that already holds succeeds without
    // pumping, and one that comes true during the last pump still counts.
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) {
            return false;
        }
        Pump(20);
    }
    return true;
}

// Generous: the wait is for the behaviour, not a measure of its speed.
constexpr int kArrivalBoundMs = 15000;

// The system's watch on the test's clock, which moves only when the test
// moves it: the watch looks at it every few ms of real time.
struct TestClock {
    // Atomic because the watch reads the clock from a thread of its own while the test moves it
    // on.
    std::atomic<qint64> now{0};
    FollowTimes Times() {
        FollowTimes t;
        // The function keeps a pointer to this clock, so the clock has to outlive each watch that
        // was given these times. The steady time keeps its default, which the tests read from
        // FollowTimes instead of repeating it.
        t.now = [this] { return now.load(); };
        t.lookEveryMs = 10;
        return t;
    }
};

// The fixture serves two kinds of test. With the scripted watches a test changes the folder, tells
// of it and calls Scan(); with the system's watch it changes the folder and waits in
// AdvanceUntil() for the rows to follow. The members are public because the tables hold functions
// that take a FollowTest&, and a derived test may not reach protected members through a reference
// to its base.
class FollowTest : public ::testing::Test {
public:
    void SetUp() override {
        App();
        ASSERT_TRUE(tmp.isValid());
        root = QDir(tmp.path()).canonicalPath();
        saved = QDir::currentPath();
    }
    void TearDown() override {
        // The lists end before the clock, the watches and the log that they use, and before the
        // temporary folder under them is deleted.
        files.reset();
        dirs.reset();
        ASSERT_EQ(::chdir(QFile::encodeName(saved).constData()), 0);
    }

    QString Path(const QString& name) const { return root + u'/' + name; }
    void Write(const QString& name, const QByteArray& bytes = "clip") {
        QFile f(Path(name));
        // Append lets a second write to the same name make the file grow instead of starting it
        // over. The file is closed when this method returns.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append)) << name.toStdString();
        f.write(bytes);
    }
    // A file copied in: made, written, closed, as the folder tells it.
    void Add(const QString& name) {
        // The file has to be on disk before the watch is told of it. The rows do not change yet:
        // that takes a Scan().
        Write(name);
        watches.Created(name);
        watches.Completed(name);
    }
    void Remove(const QString& name) {
        // Nothing is told to the scripted watches here; the next Scan() finds the file missing
        // from the folder.
        ASSERT_TRUE(QFile::remove(Path(name))) << name.toStdString();
    }
    void Rename(const QString& from, const QString& to) {
        ASSERT_TRUE(QFile::rename(Path(from), Path(to)));
        // Only the new name is announced, as complete, so that it is listed without waiting. That
        // the old name is gone is found by the scan.
        watches.Completed(to);
    }

    // A file list on the folder holding `names`, shown, followed by the
    // scripted watches unless `system` is given.
    void OpenFiles(const QStringList& names, bool scripted = true,
                   Reread reread = Reread::OnNetworkVolumes) {
        for (const QString& n : names) {
            Write(n);
        }
        // In a loop over cases this also ends the list of the case before, together with its
        // watch.
        files = std::make_unique<TFileListBox>(nullptr);
        files->Mask = QStringLiteral("*.mpg;*.mpeg;*.dat;*.avi;*.asf");
        // The watcher is put in place before Directory is assigned, so that the read of the test's
        // folder is already followed by the right kind of watch.
        if (scripted) {
            files->Watcher() = watches.Factory();
        } else {
            files->Watcher() = [this, reread](FollowSpec spec,
                                              std::function<void(const FolderRows&)> changed) {
                return WatchFolder(std::move(spec), std::move(changed), reread, clock.Times());
            };
        }
        files->OnChange = [this](TObject*) { log.push_back("change"); };
        files->OnItemsChange = [this](TObject* sender) {
            EXPECT_EQ(sender, files.get());
            log.push_back("items");
        };
        // Both handlers are set by now, and the assertion below holds this read to a single
        // "change" and no "items": a folder opened is one notification, a folder that changed is
        // the other.
        files->Directory = root;
        files->SetBounds(0, 0, 311, 367);
        files->Handle()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(files->Handle()));
        ASSERT_EQ(TakeLog(), Strings{"change"});
    }
    void Select(const QString& name) {
        // An empty name clears the selection. So does a name that is not listed, since indexOf
        // then gives -1 as well.
        files->ItemIndex = name.isEmpty() ? -1 : static_cast<int>(files->Items().indexOf(name));
    }
    QString SelectedName() const {
        const int i = files->ItemIndex;
        return i < 0 ? QString() : files->Items()[i];
    }
    Strings TakeLog() { return std::exchange(log, {}); }
    // Waits for `done`, moving the test's clock on by `stepMs` at each look.
    bool AdvanceUntil(const std::function<bool()>& done, qint64 stepMs = 250) {
        return PumpUntil(
            [&] {
                // The clock moves before each look. With the default step of 250, a steady time of
                // 2000 passes in 8 looks about 20 ms apart, so the test waits a fraction of a
                // second and not the full time.
                clock.now += stepMs;
                return done();
            },
            kArrivalBoundMs);
    }

    TestClock clock;
    QTemporaryDir tmp;
    QString root;
    QString saved;
    ScriptedWatches watches;
    std::unique_ptr<TFileListBox> files;
    std::unique_ptr<TDirectoryListBox> dirs;
    Strings log;
};

TEST_F(FollowTest, AFileComeOrGoneTakesItsPlaceAndTheSelectionStaysOnItsName) {
    struct Case {
        const char* what;
        QStringList before;
        QString selected;
        std::function<void(FollowTest&)> change;
        QStringList after;
        QString selectedAfter;
        int next;    // NextIndex afterwards
        int notices; // of OnItemsChange
    };
    // NextIndex is one past the selected file, or, once that file has gone, the place of the one
    // that followed it. When b.avi joins a.avi and c.avi, the selected c.avi moves from 1 to 2 and
    // next becomes 3. A selected file that is renamed counts as gone: 0.avi, a.avi and c.avi
    // remain, and next is 2, where c.avi stands.
    const std::vector<Case> cases = {
        {"a file copied in before the selected one",
         {"a.avi", "c.avi"},
         "c.avi",
         [](FollowTest& t) { t.Add("b.avi"); },
         {"a.avi", "b.avi", "c.avi"},
         "c.avi",
         3,
         1},
        {"a file copied in after the last",
         {"a.avi", "ep2.avi"},
         "a.avi",
         [](FollowTest& t) { t.Add("ep10.avi"); },
         {"a.avi", "ep2.avi", "ep10.avi"},
         "a.avi",
         1,
         1},
        {"another file taken away",
         {"a.avi", "b.avi", "c.avi"},
         "c.avi",
         [](FollowTest& t) { t.Remove("a.avi"); },
         {"b.avi", "c.avi"},
         "c.avi",
         2,
         1},
        {"the selected file taken away: next is the one that followed it",
         {"a.avi", "b.avi", "c.avi"},
         "b.avi",
         [](FollowTest& t) { t.Remove("b.avi"); },
         {"a.avi", "c.avi"},
         "",
         1,
         1},
        {"the selected last file taken away: next is past the end",
         {"a.avi", "b.avi", "c.avi"},
         "c.avi",
         [](FollowTest& t) { t.Remove("c.avi"); },
         {"a.avi", "b.avi"},
         "",
         2,
         1},
        {"the selected file taken away, then one before it",
         {"a.avi", "b.avi", "c.avi", "d.avi"},
         "c.avi",
         [](FollowTest& t) {
             t.Remove("c.avi");
             // Scanning between the two removals makes them two separate changes, hence two
             // notices. After the first, next points to d.avi at 2; when a.avi goes from above it,
             // next has to move down to 1.
             EXPECT_TRUE(t.watches.Scan());
             t.Remove("a.avi");
         },
         {"b.avi", "d.avi"},
         "",
         1,
         2},
        {"another file renamed",
         {"a.avi", "b.avi", "c.avi"},
         "b.avi",
         [](FollowTest& t) { t.Rename("a.avi", "z.avi"); },
         {"b.avi", "c.avi", "z.avi"},
         "b.avi",
         1,
         1},
        {"the selected file renamed",
         {"a.avi", "b.avi", "c.avi"},
         "b.avi",
         [](FollowTest& t) { t.Rename("b.avi", "0.avi"); },
         {"0.avi", "a.avi", "c.avi"},
         "",
         2,
         1},
        {"nothing selected",
         {"a.avi", "c.avi"},
         "",
         [](FollowTest& t) { t.Add("b.avi"); },
         {"a.avi", "b.avi", "c.avi"},
         "",
         0,
         1},
        {"a file the mask does not take",
         {"a.avi"},
         "a.avi",
         [](FollowTest& t) { t.Add("notes.txt"); },
         {"a.avi"},
         "a.avi",
         1,
         0},
        {"a hidden file",
         {"a.avi"},
         "a.avi",
         [](FollowTest& t) { t.Add(".part.avi"); },
         {"a.avi"},
         "a.avi",
         1,
         0},
        {"a folder named like a video",
         {"a.avi"},
         "a.avi",
         [](FollowTest& t) { ASSERT_TRUE(QDir(t.root).mkdir("x.avi")); },
         {"a.avi"},
         "a.avi",
         1,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty folder at the same path, so files left by one case cannot
        // show up in the next.
        ASSERT_TRUE(tmp.remove());
        ASSERT_TRUE(QDir().mkpath(root));
        OpenFiles(c.before);
        Select(c.selected);
        c.change(*this);
        watches.Scan();
        EXPECT_EQ(files->Items(), c.after);
        EXPECT_EQ(SelectedName(), c.selectedAfter);
        EXPECT_EQ(files->NextIndex(), c.next);
        // The round brackets ask for that many copies of "items", and 0 gives an empty log. An
        // entry "change" would make the logs differ, so this also proves that the selection was
        // not reported as changed.
        EXPECT_EQ(TakeLog(), Strings(c.notices, "items")) << "no OnChange";
        // A write of the selection starts afresh.
        files->ItemIndex = -1;
        // Writing -1 also forgets the place of a file that had gone, so next is the first file
        // again.
        EXPECT_EQ(files->NextIndex(), 0);
    }
}

// Files that arrive above the selected entry, or go from above it, leave it
// where it stood on screen, with the rows above it moved instead: it never
// scrolls out of view under the user.
TEST_F(FollowTest, TheSelectedEntryKeepsItsPlaceOnScreenWhenFilesComeOrGoAboveIt) {
    QStringList names;
    // Sixty names with numbers of equal length make a list far taller than its 367 pixels, so it
    // has to scroll. f40.avi stands at index 30, with thirty rows above it.
    for (int i = 10; i < 70; ++i) {
        names << QStringLiteral("f%1.avi").arg(i);
    }
    OpenFiles(names);
    auto* view = static_cast<QAbstractItemView*>(files->Handle());
    Select(QStringLiteral("f40.avi"));
    // Measured afresh at each call from the row selected at that time. The index goes from 30 to
    // 35 with the five new files and to 33 after two removals, while the pixel position has to
    // stay the same.
    const auto topOf = [&] {
        return view->visualRect(view->model()->index(files->ItemIndex, 0)).top();
    };
    const int top = topOf();
    // The entry has to be in view to begin with, or keeping its place would mean nothing.
    ASSERT_GE(top, 0);
    ASSERT_LT(top, view->viewport()->height());
    for (const char* name : {"a1.avi", "a2.avi", "a3.avi", "a4.avi", "a5.avi"}) {
        Add(QString::fromLatin1(name));
    }
    watches.Scan();
    ASSERT_EQ(SelectedName(), "f40.avi");
    EXPECT_EQ(topOf(), top) << "after five files came above it";
    Remove(QStringLiteral("f10.avi"));
    Remove(QStringLiteral("a1.avi"));
    // This file is already listed and has not changed; word of it must not add a row or shift the
    // view.
    watches.Completed(QStringLiteral("f11.avi"));
    watches.Scan();
    ASSERT_EQ(SelectedName(), "f40.avi");
    EXPECT_EQ(topOf(), top) << "after two files above it went";
}

TEST_F(FollowTest, ANewFileIsListedOnceCompleteAndAListedOneMadeAnewLeavesUntilThen) {
    OpenFiles({"a.avi", "c.avi"});
    Select("c.avi");
    struct Step {
        const char* what;
        std::function<void()> act;
        qint64 advance;
        QStringList items;
    };
    // The steps build on each other. The steady time counts from the look that first saw the file
    // as it now is: the growth is seen at 1500, so at 3499 the file has been the same for 1999 and
    // still waits, and at 3500 it is listed. Being told that a file is complete ends the wait at
    // once, with no time passing.
    const std::vector<Step> steps = {
        {"a copy begins",
         [&] {
             Write("b.avi", "part");
             watches.Created("b.avi");
         },
         0,
         {"a.avi", "c.avi"}},
        {"it grows", [&] { Write("b.avi", "more"); }, 1500, {"a.avi", "c.avi"}},
        {"the same for less than 2 s", [] {}, 1999, {"a.avi", "c.avi"}},
        {"the same for 2 s", [] {}, 1, {"a.avi", "b.avi", "c.avi"}},
        {"a listed file made anew",
         [&] {
             // The name is on disk again before the next scan, so it is the news of a new file
             // that takes the row away, not a missing name.
             Remove("a.avi");
             Write("a.avi");
             watches.Created("a.avi");
         },
         0,
         {"b.avi", "c.avi"}},
        {"closed after writing",
         [&] { watches.Completed("a.avi"); },
         0,
         {"a.avi", "b.avi", "c.avi"}},
    };
    for (const Step& s : steps) {
        s.act();
        // The time passes after the action and before the look, so each scan sees the file as the
        // step left it, at the later time.
        watches.now += s.advance;
        watches.Scan();
        EXPECT_EQ(files->Items(), s.items) << s.what;
        EXPECT_EQ(SelectedName(), "c.avi") << s.what;
    }
    // No file is left waiting for its steady time once both were listed.
    EXPECT_FALSE(watches.Waiting());
}

TEST_F(FollowTest, EachReadIsFollowedInItsOwnFolder) {
    ASSERT_TRUE(QDir(root).mkdir("sub"));
    OpenFiles({"a.avi"});
    EXPECT_EQ(watches.Folder(), root);
    // Assigning another folder has to start a watch on that folder; the names it is told of are
    // relative to it, which is why the file written as "sub/s.avi" is announced as "s.avi".
    files->Directory = root + "/sub";
    EXPECT_EQ(watches.Folder(), root + "/sub");
    Write("sub/s.avi");
    watches.Completed("s.avi");
    watches.Scan();
    EXPECT_EQ(files->Items(), QStringList{"s.avi"});
    // The folder itself taken away: its files go with it.
    ASSERT_TRUE(QDir(root + "/sub").removeRecursively());
    // No event is sent for the folder's removal. The scan alone has to notice it and empty the
    // rows.
    watches.Scan();
    EXPECT_TRUE(files->Items().isEmpty());
}

TEST_F(FollowTest, TheDirectoryListFollowsItsSubfoldersKeepingTheHighlight) {
    struct Case {
        const char* what;
        QString highlight; // a subfolder, or "" for the folder's own row
        std::function<void(const QString&)> change;
        Strings rows;
        QString highlightAfter;
    };
    auto mk = [](const char* n) { return [n](const QString& r) { QDir(r).mkdir(n); }; };
    const std::vector<Case> cases = {
        {"a folder made", "", mk("b"), {"a", "b", "c"}, ""},
        {"a folder made before the highlighted one", "c", mk("b"), {"a", "b", "c"}, "c"},
        {"the highlighted folder removed",
         "c",
         [](const QString& r) { QDir(r).rmdir("c"); },
         {"a"},
         ""},
        {"a file made",
         "a",
         [](const QString& r) { QFile(r + "/f.avi").open(QIODevice::WriteOnly); },
         {"a", "c"},
         "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(tmp.remove());
        ASSERT_TRUE(QDir().mkpath(root + "/a") && QDir().mkpath(root + "/c"));
        // The folder the process stood in was deleted with the case before, so it has to enter the
        // new one each time; the directory list starts from the current directory.
        ASSERT_EQ(::chdir(QFile::encodeName(root).constData()), 0);
        dirs = std::make_unique<TDirectoryListBox>(nullptr);
        dirs->Watcher() = watches.Factory();
        dirs->SetBounds(0, 0, 311, 152);
        dirs->Handle()->show();
        // The root is row 0 and each part of the path adds one, so the folder's own row has the
        // number of slashes in its path: /tmp/x has 2 and stands at row 2, after "/" and "tmp".
        const auto own = static_cast<std::size_t>(root.count(u'/'));
        auto rowOf = [&](const QString& name) {
            if (name.isEmpty()) {
                return static_cast<int>(own);
            }
            // The search starts below the folder's own row, so that a part of the path with the
            // same name is not taken for a subfolder.
            for (std::size_t i = own + 1; i < dirs->Rows().size(); ++i) {
                if (dirs->Rows()[i].name == name) {
                    return static_cast<int>(i);
                }
            }
            return -1;
        };
        dirs->ItemIndex = rowOf(c.highlight);
        c.change(root);
        watches.Scan();
        Strings below;
        for (std::size_t i = own + 1; i < dirs->Rows().size(); ++i) {
            below.push_back(dirs->Rows()[i].name.toStdString());
        }
        EXPECT_EQ(below, c.rows);
        // The expected row is looked up again after the change, since "c" moves down one when "b"
        // appears above it. When the highlighted folder is gone, the highlight falls back to the
        // folder's own row.
        EXPECT_EQ(dirs->ItemIndex, rowOf(c.highlightAfter));
        EXPECT_EQ(dirs->Rows()[own].kind, TDirectoryListBox::rkCurrent);
    }
}

// The system's watch: the kernel's news on a thread of its own.
TEST_F(FollowTest, TheSystemsWatchListsFilesAsTheyComeAreWrittenAndGo) {
    OpenFiles({"a.avi", "c.avi"}, /*scripted=*/false);
    Select("c.avi");
    // The clock moves: a file written before the watch began is seen by
    // its first read, and waits out the steady time.
    auto listed = [&](const QStringList& items) {
        return AdvanceUntil([&] { return files->Items() == items; });
    };
    Write("b.avi");
    EXPECT_TRUE(listed({"a.avi", "b.avi", "c.avi"})) << "closed after writing";
    EXPECT_EQ(SelectedName(), "c.avi");

    // Made beside the watched folder, so that both are on one file system and the rename below is
    // a true move: the file arrives whole under its name, without being written in the watched
    // folder.
    QTemporaryDir elsewhere(root + "/../vp-follow-XXXXXX");
    {
        QFile f(elsewhere.filePath("d.avi"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("clip");
    }
    ASSERT_TRUE(QFile::rename(elsewhere.filePath("d.avi"), Path("d.avi")));
    EXPECT_TRUE(listed({"a.avi", "b.avi", "c.avi", "d.avi"})) << "moved in";

    // A file whose writer keeps it open is not listed, however long it
    // stays the same (the kernel says it is held, where it can); once
    // closed it is.
    {
        QFile held(Path("g.avi"));
        ASSERT_TRUE(held.open(QIODevice::WriteOnly));
        held.write("frame");
        // The bytes are pushed out to the file while it stays open, so the watch sees a file with
        // contents that no longer changes, which only its being open keeps from the list.
        held.flush();
        const qint64 from = clock.now;
        // The result is not used: this just moves the clock past three steady times. The real
        // pause after it lets the watch look at the new time and lets anything it reports reach
        // the list.
        AdvanceUntil([&] { return clock.now - from > 3 * FollowTimes{}.steadyMs; });
        Pump(200);
        EXPECT_FALSE(files->Items().contains("g.avi")) << "listed while held open";
    }
    EXPECT_TRUE(listed({"a.avi", "b.avi", "c.avi", "d.avi", "g.avi"})) << "closed at last";

    Remove("c.avi");
    EXPECT_TRUE(listed({"a.avi", "b.avi", "d.avi", "g.avi"}));
    EXPECT_EQ(SelectedName(), "");
    // Before the removal c.avi stood at 2 behind a.avi and b.avi; now d.avi has that place.
    EXPECT_EQ(files->NextIndex(), 2) << "d.avi followed c.avi";
    // How many "items" notices come depends on how the kernel's news is grouped, so they are not
    // counted; only the absence of "change" is certain.
    EXPECT_FALSE(std::count(log.begin(), log.end(), "change")) << "no OnChange for a change";
}

TEST_F(FollowTest, TheSystemsWatchFollowsThePathWhateverBecomesOfTheFolder) {
    struct Case {
        const char* what;
        std::function<void(FollowTest&)> away; // the path then holds no folder
        std::function<void(FollowTest&)> back;
        QStringList after;
        bool needsRoot = false;
    };
    // Lies beside the fixture's folder, outside the path being followed, and on the same file
    // system so that the folder can be moved there and back as a whole.
    const QString aside = root + ".away";
    const std::vector<Case> cases = {
        {"removed, and made again later with another file",
         [](FollowTest& t) { ASSERT_TRUE(QDir(t.root).removeRecursively()); },
         [](FollowTest& t) {
             ASSERT_TRUE(QDir().mkpath(t.root));
             t.Write("n.avi");
         },
         {"n.avi"}},
        {"moved away and back",
         [&](FollowTest& t) { ASSERT_TRUE(QDir().rename(t.root, aside)); },
         [&](FollowTest& t) { ASSERT_TRUE(QDir().rename(aside, t.root)); },
         {"a.avi", "b.avi"}},
        {"a parent removed, and the path made again",
         [](FollowTest& t) { ASSERT_TRUE(QDir(t.root + "/..").removeRecursively()); },
         [](FollowTest& t) {
             ASSERT_TRUE(QDir().mkpath(t.root));
             t.Write("n.avi");
         },
         {"n.avi"}},
        {"a volume mounted over it, then lazily unmounted",
         [](FollowTest& t) {
             // The empty volume hides the files without removing them, so they are expected back
             // once it is taken off.
             ASSERT_EQ(::mount("vp-test", t.root.toLocal8Bit().constData(), "tmpfs", 0, nullptr),
                       0);
         },
         [](FollowTest& t) {
             // A lazy unmount takes the volume off the path at once even if something still has it
             // in use, where a plain one would fail as busy.
             ASSERT_EQ(::umount2(t.root.toLocal8Bit().constData(), MNT_DETACH), 0);
         },
         {"a.avi", "b.avi"},
         true},
    };
    // The helpers write under root, which each case points at a folder of its own two levels down,
    // so that a parent can be removed too. The fixture's own value is kept here and put back at
    // the end.
    const QString top = root;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && ::geteuid() != 0) {
            // A message and not GTEST_SKIP, which would end the whole test and the remaining rows
            // with it.
            std::cout << "row left out, it mounts a volume, which needs root: " << c.what << '\n';
            continue;
        }
        root = top + "/p/folder";
        ASSERT_TRUE(QDir().mkpath(root));
        OpenFiles({"a.avi", "b.avi"}, /*scripted=*/false);
        c.away(*this);
        const bool mounted = c.needsRoot;
        EXPECT_TRUE(AdvanceUntil([&] {
            // The rows are empty in each case, but the reason differs: removed or moved away, the
            // folder is missing; under a mounted volume the path still holds a folder, just an
            // empty one.
            return files->Items().isEmpty() && files->FolderMissing() != mounted;
        })) << "the rows stay "
            << files->Items().join(u' ').toStdString();
        c.back(*this);
        EXPECT_TRUE(AdvanceUntil([&] { return files->Items() == c.after; }))
            << "the rows are " << files->Items().join(u' ').toStdString();
        EXPECT_FALSE(files->FolderMissing());
        // The list ends before its folder is deleted, and the log is emptied because OpenFiles
        // expects to find exactly one "change" in it.
        files.reset();
        TakeLog();
        ASSERT_TRUE(QDir(top + "/p").removeRecursively());
    }
    root = top;
}

TEST_F(FollowTest, TheSystemsWatchShowsAFolderMadeOrRemovedInTheDirectoryList) {
    ASSERT_TRUE(QDir(root).mkdir("a"));
    ASSERT_EQ(::chdir(QFile::encodeName(root).constData()), 0);
    // The watcher is left as the list has it, so this runs on the system's watch and real time;
    // the waits below therefore pump events and do not move the test's clock.
    dirs = std::make_unique<TDirectoryListBox>(nullptr);
    dirs->SetBounds(0, 0, 311, 152);
    dirs->Handle()->show();
    auto below = [&] {
        QStringList names;
        for (const auto& row : dirs->Rows()) {
            // The parts of the path are open or current rows, so the closed ones are the
            // subfolders.
            if (row.kind == TDirectoryListBox::rkClosed) {
                names << row.name;
            }
        }
        return names;
    };
    ASSERT_EQ(below(), QStringList{"a"});
    ASSERT_TRUE(QDir(root).mkdir("b"));
    EXPECT_TRUE(PumpUntil([&] { return below() == QStringList({"a", "b"}); }, kArrivalBoundMs));
    ASSERT_TRUE(QDir(root).rmdir("a"));
    EXPECT_TRUE(PumpUntil([&] { return below() == QStringList{"b"}; }, kArrivalBoundMs));
}

TEST_F(FollowTest, AFolderNobodyAnnouncesIsReadAgainAndANewFileWaitsUntilSteady) {
    // In this mode the folder is only read again from time to time, as for a volume that sends no
    // news of its changes.
    OpenFiles({"a.avi"}, /*scripted=*/false, Reread::Only);
    Write("b.avi");
    // The clock stands still between the waits, so this is exactly the time at which the file was
    // written.
    const qint64 written = clock.now;
    EXPECT_TRUE(AdvanceUntil([&] { return files->Items() == QStringList{"a.avi", "b.avi"}; }));
    // Seen by a re-read, the file counts as complete only once it stayed
    // the same for the steady time: it cannot have come sooner.
    EXPECT_GE(clock.now - written, FollowTimes{}.steadyMs);
    Remove("a.avi");
    EXPECT_TRUE(AdvanceUntil([&] { return files->Items() == QStringList{"b.avi"}; }));
}

// A mount of tests/support/stallfs.py, whose look-up of a listed name never
// comes back; ending it fails what it left hanging.
class StallMount {
public:
    // Ends the mount on each way out of a test, also after a failed assertion, before the fixture
    // deletes the folder it lies on.
    ~StallMount() { Stop(); }
    // Empty when it mounted, else why it cannot here.
    QString Start(const QString& at, const QString& file) {
        // Both conditions are checked up front, so that a machine that cannot mount gives a reason
        // to skip and not a failure.
        if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0) {
            return QStringLiteral("mounting a test file system needs root and /dev/fuse");
        }
        // The script's errors go to the test's own output, while its standard output stays
        // readable here for the "ready" line.
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_.start(QStringLiteral("python3"),
                      {QStringLiteral(SOURCE_DIR "/tests/support/stallfs.py"), at, file});
        // The mount is not usable until the script has said "ready", so this waits up to 10
        // seconds; a script that ends early or says something else counts as not mounted and is
        // stopped.
        if (!server_.waitForReadyRead(10000) || !server_.readLine().startsWith("ready")) {
            Stop();
            return QStringLiteral("stallfs.py did not mount");
        }
        return {};
    }
    void Stop() {
        // May be called twice, by the test and then by the destructor; the second call finds the
        // process gone and does nothing.
        if (server_.state() != QProcess::NotRunning) {
            // Closing its input is what asks the script to end. If it has not done so within 5
            // seconds it is killed.
            server_.closeWriteChannel();
            if (!server_.waitForFinished(5000)) {
                server_.kill();
                server_.waitForFinished(5000);
            }
        }
    }

private:
    QProcess server_;
};

// How many of this process's threads wait for an answer from a FUSE server.
int ThreadsWaitingOnFuse() {
    int n = 0;
    for (const QString& task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // wchan names the kernel function a thread sleeps in, and request_wait_answer is where a
        // FUSE request waits for its reply. A thread that ends between the listing and this line
        // has no file left to open and is not counted.
        QFile wchan(QStringLiteral("/proc/self/task/%1/wchan").arg(task));
        if (wchan.open(QIODevice::ReadOnly) && wchan.readAll().startsWith("request_wait_answer")) {
            ++n;
        }
    }
    return n;
}

TEST_F(FollowTest, AFolderOnAMountThatStopsAnsweringHoldsUpOnlyItsOwnWatch) {
    const QString top = root;
    Write("source.avi");
    root = top + "/F";
    ASSERT_TRUE(QDir().mkpath(root) && QDir().mkpath(top + "/G"));
    // The list opens the plain folder first and the mount is laid over it afterwards, so that it
    // is the watch's re-read that meets the file that hangs, not the first read made for the
    // window.
    OpenFiles({"a.avi"}, /*scripted=*/false, Reread::Only);
    // The folder's next re-read finds the mount's file and looks at it.
    StallMount mount;
    const QString problem = mount.Start(root, "stuck.avi=" + top + "/source.avi:stat");
    if (!problem.isEmpty()) {
        GTEST_SKIP() << problem.toStdString();
    }
    // Waits until a thread really hangs on the mount; without this the checks below could pass
    // before the trouble had begun.
    ASSERT_TRUE(AdvanceUntil([] { return ThreadsWaitingOnFuse() > 0; }))
        << "the re-read did not reach the mount";
    // The re-read did not finish, so the rows from the last complete read stay.
    EXPECT_EQ(files->Items(), QStringList{"a.avi"});

    // Meanwhile the window goes on, and the list follows another folder.
    root = top + "/G";
    // This has to return although the old folder's watch is still stuck: waiting for its thread
    // here would freeze the window.
    files->Directory = root;
    Write("g.avi");
    EXPECT_TRUE(AdvanceUntil([&] { return files->Items() == QStringList{"g.avi"}; }));

    // Once the mount is gone the stuck look fails, and its thread ends.
    mount.Stop();
    // The thread is seen off before the test ends. No clock has to move for it, so events alone
    // are pumped.
    EXPECT_TRUE(PumpUntil([] { return ThreadsWaitingOnFuse() == 0; }, kArrivalBoundMs));
}

} // namespace
