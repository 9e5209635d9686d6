// The show's state file, and where a resumed show starts.
#include "common/FileNames.h"
#include "program/ShowState.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <unistd.h>

using program::EntryAfter;

namespace {
QByteArray Content(const QByteArray& path) {
    QFile f(QString::fromLocal8Bit(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}
} // namespace

TEST(ShowState, EntryAfter) {
    const QStringList items = {"1-red.mpg", "2-green.mpeg", "Clip 9.avi", "clip 10.avi", "z.asf"};
    struct Row {
        QString name;
        std::int32_t index;
    };
    const std::vector<Row> rows = {
        {"1-red.mpg", 1},
        {"clip 10.avi", 4},
        {"z.asf", 0}, // round again after the last
        // Gone: the first entry that sorts after it, naturally, ignoring case.
        {"2-blue.avi", 1},
        {"CLIP 9.avi", 2}, // equal ignoring case: the exact text decides ("C" < "c")
        {"clip 9.avi", 3},
        {"clip 11.avi", 4}, // 11 after 10, by value
        {"0.avi", 0},
        {"zz.avi", 0}, // after every entry: the first
    };
    for (const Row& row : rows) {
        EXPECT_EQ(EntryAfter(items, row.name), row.index) << row.name.toStdString();
    }
    EXPECT_EQ(EntryAfter({"only.avi"}, "only.avi"), 0);
    EXPECT_EQ(EntryAfter({}, "any.avi"), -1);
}

TEST(ShowState, TheFileNamesTheLastFileNotedInOneLineThatReadsBackExactly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray path = QFile::encodeName(dir.path()) + "/state";
    program::ShowStateFile state(path);
    // Every name the file system allows: one line, read back as its bytes.
    const struct {
        QByteArray name;
        QByteArray line;
    } rows[] = {
        {"/films/a b.avi", "/films/a b.avi"},
        {"/films/\xd0\xa4\xd0\xb8\xd0\xbb\xd1\x8c\xd0\xbc.avi",
         "/films/\xd0\xa4\xd0\xb8\xd0\xbb\xd1\x8c\xd0\xbc.avi"},
        {"/films/one\ntwo.avi", "/films/one\\x0atwo.avi"},
        {"/films/\xf4\xe8\xeb\xfc\xec.avi", "/films/\\xf4\\xe8\\xeb\\xfc\\xec.avi"}, // cp1251
        {"/films/back\\x0a.avi", "/films/back\\\\x0a.avi"}, // a backslash of its own
    };
    for (const auto& row : rows) {
        state.Note(file_names::DecodeFileName(row.name));
        EXPECT_EQ(Content(path), row.line + '\n') << row.name.toStdString();
        EXPECT_EQ(file_names::EncodeFileName(program::ReadStateFile(path)), row.name)
            << row.name.toStdString();
    }
    // Renamed into place: nothing is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"state"});

    // Unset, nothing is written anywhere.
    program::ShowStateFile unset{QByteArray()};
    unset.Note(QStringLiteral("/films/a b.avi"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"state"});
}

TEST(ShowState, AFileThatIsNotOneLineOfAnAbsoluteNameNamesNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray path = QFile::encodeName(dir.path()) + "/state";
    for (const QByteArray& content : {QByteArray("films/a.avi\n"), QByteArray("/films/a.avi"),
                                      QByteArray("/films/a.avi\n/films/b.avi\n"),
                                      QByteArray("/films/a\\q.avi\n"), QByteArray("\n")}) {
        ASSERT_TRUE(program::ReplaceFileContent(path, content));
        EXPECT_EQ(program::ReadStateFile(path), QString()) << content.toStdString();
    }
    EXPECT_EQ(program::ReadStateFile(path + ".missing"), QString());
}

TEST(ShowState, AFailedWriteLeavesTheOldContentAndNoTemporaryFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray path = QFile::encodeName(dir.path()) + "/state";
    ASSERT_TRUE(program::ReplaceFileContent(path, "/films/old.avi\n"));
    // The temporary file cannot be made (a folder stands in its place).
    const QByteArray temporary = path + ".tmp." + QByteArray::number(::getpid());
    ASSERT_TRUE(QDir().mkdir(QString::fromLocal8Bit(temporary)));
    EXPECT_FALSE(program::ReplaceFileContent(path, "/films/new.avi\n"));
    EXPECT_EQ(Content(path), "/films/old.avi\n");
    ASSERT_TRUE(QDir().rmdir(QString::fromLocal8Bit(temporary)));
    // The rename fails (the state's name is a folder's): the written
    // temporary file goes again.
    const QByteArray folder = QFile::encodeName(dir.path()) + "/taken";
    ASSERT_TRUE(QDir().mkpath(QString::fromLocal8Bit(folder) + "/inside"));
    EXPECT_FALSE(program::ReplaceFileContent(folder, "/films/new.avi\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"state"});
}
