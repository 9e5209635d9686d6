// What the command line asks of the program.
#include "common/FileNames.h"
#include "program/CommandLine.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using program::ParseCommandLine;

// Feeds argument lists to ParseCommandLine and compares the result, field by field, with what the
// program is to do next: go on with a folder and file, or exit with a status and a message. The
// paths are mostly real entries in temporary folders, because the outcome depends on what the disk
// holds, on permissions and on symbolic links. Relative arguments count from the process's current
// directory, so a test sets that before it parses them. FileTypeError is tested apart, on text
// alone.
TEST(CommandLine, PathsAndOptions) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The canonical form, because a temporary folder may be reached through a symbolic link while
    // the current directory is reported with links resolved; the folders expected below would then
    // not compare equal.
    const QString root = QDir(dir.path()).canonicalPath();
    QDir(root).mkpath(QStringLiteral("films/-odd"));
    QFile clip(root + QStringLiteral("/films/clip one.avi"));
    ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
    clip.close();
    QFile dashed(root + QStringLiteral("/films/-odd/-x.mpg"));
    ASSERT_TRUE(dashed.open(QIODevice::WriteOnly));
    dashed.close();
    // A name from an old disc, not UTF-8.
    const QByteArray legacy = QFile::encodeName(root) + "/films/\xf4\xe8\xeb\xfc\xec.avi";
    ::close(::open(legacy.constData(), O_CREAT | O_WRONLY, 0644));
    // The rows name both films and state files relative to root, so this has to come before any
    // row is parsed.
    ASSERT_TRUE(QDir::setCurrent(root));
    // State files as the show writes them, and some it never writes.
    const auto state = [&root](const char* name, const QByteArray& content) {
        QFile f(root + u'/' + QLatin1String(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    };
    const QByteArray odd = "a\nb\xff\\.avi"; // gone: a newline, a byte not UTF-8, a backslash
    // In the file this stands as a\x0ab\xff\\.avi, plain characters on one line with a real
    // newline at its end; reading the escapes back gives the bytes of odd.
    state("state-odd", QFile::encodeName(root) + "/films/a\\x0ab\\xff\\\\.avi\n");
    state("state-relative", "films/clip one.avi\n");
    // The path is right and the film exists; what is wanting is the final newline, the mark of a
    // line written to its end.
    state("state-cut", QFile::encodeName(root) + "/films/clip one.avi");
    state("state-two", QFile::encodeName(root) + "/films/clip one.avi\n/films/x.avi\n");
    // \q is no escape that EscapeForLine writes, so the line stands for no name.
    state("state-bad", QFile::encodeName(root) + "/films/a\\qb.avi\n");

    struct Row {
        QStringList args;
        bool exit;
        int status;
        QString folder;
        QString file;
        QString message; // a part of it
        bool show = false;
        bool after = false;
    };
    const QString films = root + QStringLiteral("/films");
    // Status 2 marks a usage error and goes before help and version: --help followed by --bogus
    // gives the error, not the help. Where --version stands before --help, the version is what
    // comes. The file given to --after counts as a path too, so films beside it makes two and is
    // refused with "not 2".
    const std::vector<Row> rows = {
        {{}, false, 0, "", "", ""},
        {{films + "/clip one.avi"}, false, 0, films, "clip one.avi", ""},
        {{"films/clip one.avi"}, false, 0, films, "clip one.avi", ""},
        {{films}, false, 0, films, "", ""},
        {{"films/"}, false, 0, films, "", ""},
        {{"--", "films/-odd/-x.mpg"}, false, 0, films + "/-odd", "-x.mpg", ""},
        {{"--help"}, true, 0, "", "", "Usage: videoplayer [FILE | FOLDER]"},
        {{"films", "--version"}, true, 0, "", "", "videoplayer 0."},
        {{"-reverse"}, true, 2, "", "", "unknown option '-reverse'"},
        {{"--bogus", "films"}, true, 2, "", "", "unknown option '--bogus'"},
        {{"films", "films/clip one.avi"}, true, 2, "", "", "one file or folder, not 2"},
        {{"films/gone.avi"}, true, 2, "", "", "no such file or folder: films/gone.avi"},
        {{file_names::DecodeFileName(legacy)},
         false,
         0,
         films,
         file_names::DecodeFileName("\xf4\xe8\xeb\xfc\xec.avi"),
         ""},
        {{"--show"}, false, 0, "", "", "", true},
        {{"--show", "films"}, false, 0, films, "", "", true},
        {{"films/clip one.avi", "--show"}, false, 0, films, "clip one.avi", "", true},
        {{"--help", "--show"}, true, 0, "", "", "--show --after FILE"},
        {{"--help", "--bogus"}, true, 2, "", "", "unknown option '--bogus'"},
        {{"--version", "--after"}, true, 2, "", "", "--after needs a file"},
        {{"--version", "--help"}, true, 0, "", "", "videoplayer 0."},
        // The file a show resumes after may be gone; its folder may not.
        {{"--show", "--after", "films/clip one.avi"},
         false,
         0,
         films,
         "clip one.avi",
         "",
         true,
         true},
        {{"--after", "films/gone.avi", "--show"}, false, 0, films, "gone.avi", "", true, true},
        {{"--show", "--after", "-x.mpg"}, false, 0, root, "-x.mpg", "", true, true},
        {{"--show", "--after", "gone/gone.avi"}, true, 2, "", "", "cannot enter the folder"},
        {{"--after", "films/clip one.avi"}, true, 2, "", "", "--after and --after-state go with"},
        // The state file names the file exactly, whatever its bytes.
        {{"--show", "--after-state", "state-odd"},
         false,
         0,
         films,
         file_names::DecodeFileName(odd),
         "",
         true,
         true},
        {{"--after-state", "state-odd"}, true, 2, "", "", "go with --show"},
        {{"--show", "--after-state"}, true, 2, "", "", "--after-state needs a state file"},
        {{"--show", "--after-state", "missing"}, true, 2, "", "", "state file missing names no"},
        {{"--show", "--after-state", "state-relative"}, true, 2, "", "", "names no file"},
        {{"--show", "--after-state", "state-cut"}, true, 2, "", "", "names no file"},
        {{"--show", "--after-state", "state-two"}, true, 2, "", "", "names no file"},
        {{"--show", "--after-state", "state-bad"}, true, 2, "", "", "names no file"},
        {{"--show", "--after"}, true, 2, "", "", "--after needs a file"},
        {{"--show", "--after", ""}, true, 2, "", "", "--after needs a file"},
        {{"--show", "--after", "films"}, true, 2, "", "", "--after takes a file, not a folder"},
        {{"--show", "--after", "films/gone.avi", "films"}, true, 2, "", "", "not 2"},
        {{"--show", "films/gone.avi"}, true, 2, "", "", "no such file or folder"},
        {{"--show=films"}, true, 2, "", "", "unknown option '--show=films'"},
    };
    for (const Row& row : rows) {
        const auto c = ParseCommandLine(row.args);
        const std::string name = row.args.join(' ').toStdString();
        EXPECT_EQ(c.exit, row.exit) << name;
        EXPECT_EQ(c.status, row.status) << name;
        EXPECT_EQ(c.folder, row.folder) << name;
        EXPECT_EQ(c.file, row.file) << name;
        EXPECT_EQ(c.show, row.show) << name;
        EXPECT_EQ(c.after, row.after) << name;
        EXPECT_TRUE(c.message.contains(row.message)) << name << ": " << c.message.toStdString();
        if (row.status == 2) {
            EXPECT_TRUE(c.message.startsWith("videoplayer: ")) << name;
            EXPECT_FALSE(c.message.contains('\n')) << "one line: " << name;
        }
    }
    ::unlink(legacy.constData());
}

// Mode 0 shuts the folder even to its owner. The three arguments must give the same message, which
// names the locked folder and not the argument: locked/sub/clip.avi was never made, yet the answer
// is the closed folder, since nothing behind it can be looked up.
TEST(CommandLine, AFolderThatCannotBeEnteredIsAUsageError) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root enters any folder";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString locked = dir.filePath(QStringLiteral("locked"));
    QDir().mkpath(locked);
    ::chmod(QFile::encodeName(locked).constData(), 0);
    // The folder itself, and a file or folder inside it, which the closed
    // folder hides: each says which folder is closed, and why.
    for (const QString& given : {locked, locked + "/clip.avi", locked + "/sub/clip.avi"}) {
        const auto c = ParseCommandLine({given});
        EXPECT_TRUE(c.exit) << given.toStdString();
        EXPECT_EQ(c.status, 2) << given.toStdString();
        EXPECT_EQ(c.message,
                  "videoplayer: cannot enter the folder " + locked + ": permission denied")
            << c.message.toStdString();
    }
    ::chmod(QFile::encodeName(locked).constData(), 0700);
}

// An empty result means that the type is accepted. The path is judged as text; none of these files
// is made here.
TEST(CommandLine, AFileOfAnotherTypeIsRefusedAsTheListWouldNotShowIt) {
    const QStringList types = {"mpg", "avi"};
    EXPECT_EQ(program::FileTypeError("/films/a.avi", types), "");
    EXPECT_EQ(program::FileTypeError("/films/A.AVI", types), "");
    // The message gives the name without its folder, and the types in the order of the list with a
    // dot put before each: mpg, avi becomes .mpg, .avi.
    EXPECT_EQ(program::FileTypeError("/films/notes.txt", types),
              "videoplayer: notes.txt is not one of the list's types (.mpg, .avi; see --help)");
    // A type needs a dot within the name itself: avi alone has none, and the dot in films.avi
    // belongs to the folder.
    EXPECT_NE(program::FileTypeError("/films/avi", types), "");
    EXPECT_NE(program::FileTypeError("/films.avi/readme", types), "");
}

// ".." goes up from where the file system has arrived: after a symbolic
// link to a folder elsewhere, to that folder's parent, not back to the
// folder the link stands in. A link that no ".." follows stays as given.
TEST(CommandLine, DotDotAfterASymbolicLinkIsResolvedByTheFileSystem) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = QDir(dir.path()).canonicalPath();
    // linkdir in work will lead to elsewhere/deep, so its parent on disk is elsewhere. Dropping
    // linkdir/.. as text would look for work/film.mpg, which is not there.
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("elsewhere/deep")));
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("work")));
    QFile film(root + QStringLiteral("/elsewhere/film.mpg"));
    ASSERT_TRUE(film.open(QIODevice::WriteOnly));
    film.close();
    ASSERT_EQ(::symlink("../elsewhere/deep", QFile::encodeName(root + "/work/linkdir").constData()),
              0);
    // The current directory belongs to the whole process and the new one goes away with dir, so
    // the old one is kept to be put back at the end.
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(root + QStringLiteral("/work")));

    struct Row {
        QStringList args;
        QString folder;
        QString file;
    };
    const QString elsewhere = root + QStringLiteral("/elsewhere");
    // linkdir/../.. goes from elsewhere/deep to elsewhere to root. With --after only the folder
    // has to exist, so gone.avi is kept as a name under the resolved folder. In ../work/linkdir/
    // the .. stands before the link, which therefore stays unresolved.
    const std::vector<Row> rows = {
        {{"linkdir/../film.mpg"}, elsewhere, "film.mpg"},
        {{root + "/work/linkdir/../film.mpg"}, elsewhere, "film.mpg"},
        {{"linkdir/./../film.mpg"}, elsewhere, "film.mpg"},
        {{"linkdir/.."}, elsewhere, ""},
        {{"linkdir/../"}, elsewhere, ""},
        {{"linkdir/../.."}, root, ""},
        {{"--show", "--after", "linkdir/../gone.avi"}, elsewhere, "gone.avi"},
        {{"linkdir"}, root + "/work/linkdir", ""},
        {{"../work/linkdir/"}, root + "/work/linkdir", ""},
    };
    for (const Row& row : rows) {
        const auto c = ParseCommandLine(row.args);
        const std::string name = row.args.join(' ').toStdString();
        EXPECT_FALSE(c.exit) << name << ": " << c.message.toStdString();
        EXPECT_EQ(c.folder, row.folder) << name;
        EXPECT_EQ(c.file, row.file) << name;
    }
    QDir::setCurrent(saved);
}

// The parser sets a flag and leaves exit false, so the listing itself is left to its caller. An
// unknown option beside it still gives status 2.
TEST(CommandLine, TheSoundDevicesAreListedWithoutStartingThePlayer) {
    const auto c = ParseCommandLine({"--list-audio-devices"});
    EXPECT_TRUE(c.listAudioDevices);
    EXPECT_FALSE(c.exit);
    EXPECT_FALSE(ParseCommandLine({}).listAudioDevices);
    EXPECT_TRUE(ParseCommandLine({"--help"}).message.contains("--list-audio-devices"));
    EXPECT_EQ(ParseCommandLine({"--list-audio-devices", "--bogus"}).status, 2);
}
