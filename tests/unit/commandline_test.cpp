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

TEST(CommandLine, PathsAndOptions) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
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
    ASSERT_TRUE(QDir::setCurrent(root));

    struct Row {
        QStringList args;
        bool exit;
        int status;
        QString folder;
        QString file;
        QString message; // a part of it
    };
    const QString films = root + QStringLiteral("/films");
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
    };
    for (const Row& row : rows) {
        const auto c = ParseCommandLine(row.args);
        const std::string name = row.args.join(' ').toStdString();
        EXPECT_EQ(c.exit, row.exit) << name;
        EXPECT_EQ(c.status, row.status) << name;
        EXPECT_EQ(c.folder, row.folder) << name;
        EXPECT_EQ(c.file, row.file) << name;
        EXPECT_TRUE(c.message.contains(row.message)) << name << ": " << c.message.toStdString();
        if (row.status == 2) {
            EXPECT_TRUE(c.message.startsWith("videoplayer: ")) << name;
            EXPECT_FALSE(c.message.contains('\n')) << "one line: " << name;
        }
    }
    ::unlink(legacy.constData());
}

TEST(CommandLine, AFolderThatCannotBeEnteredIsAUsageError) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root enters any folder";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString locked = dir.filePath(QStringLiteral("locked"));
    QDir().mkpath(locked);
    ::chmod(QFile::encodeName(locked).constData(), 0);
    const auto c = ParseCommandLine({locked});
    ::chmod(QFile::encodeName(locked).constData(), 0700);
    EXPECT_TRUE(c.exit);
    EXPECT_EQ(c.status, 2);
    EXPECT_TRUE(c.message.contains(QStringLiteral("cannot enter"))) << c.message.toStdString();
}
