// File names carried as text and given back as the very bytes they were.
#include "common/FileNames.h"

#include <gtest/gtest.h>

using namespace file_names;

TEST(FileNames, EveryNameTurnsBackIntoItsBytes) {
    const struct {
        QByteArray bytes;
        QString shown;
    } cases[] = {
        {"plain.avi", "plain.avi"},
        {"\xd0\xa4\xd0\xb8\xd0\xbb\xd1\x8c\xd0\xbc.avi", QString::fromUtf8("Фильм.avi")},
        {"\xf0\x9f\x8e\xac", QString::fromUtf8("\xf0\x9f\x8e\xac")}, // outside the BMP
        // U+10080: its UTF-16 form ends in a surrogate that looks like an
        // escaped byte.
        {"\xf0\x90\x82\x80", QString::fromUcs4(U"\U00010080")},
        {"\xc2\xe8\xe4\xe5\xee", QString(5, QChar::ReplacementCharacter)}, // cp1251
        {"\xc0\xaf", QString(2, QChar::ReplacementCharacter)},             // overlong "/"
        {"\xed\xa0\x80", QString(3, QChar::ReplacementCharacter)},         // a UTF-16 surrogate
        {"a\xe2\x82", "a" + QString(2, QChar::ReplacementCharacter)},      // cut short
        {"\xf4\x90\x80\x80", QString(4, QChar::ReplacementCharacter)},     // past U+10FFFF
    };
    for (const auto& c : cases) {
        const QString name = DecodeFileName(c.bytes);
        EXPECT_EQ(EncodeFileName(name), c.bytes) << c.bytes.toHex().toStdString();
        EXPECT_EQ(DisplayFileName(name), c.shown) << c.bytes.toHex().toStdString();
    }
    // Two names that differ only in bytes that are not UTF-8 stay apart.
    EXPECT_NE(DecodeFileName("\xff.avi"), DecodeFileName("\xfe.avi"));
}

TEST(FileNames, AbsolutePathsAreCleanedAsText) {
    const QString odd = DecodeFileName("/media/\xc2\xe8/../\xe4\xe5/./x.avi");
    EXPECT_EQ(EncodeFileName(AbsolutePath(odd)), QByteArray("/media/\xe4\xe5/x.avi"));
    EXPECT_EQ(AbsolutePath("clip.avi"), CurrentDirectory() + "/clip.avi");
}

TEST(FileNames, ALineCarriesEveryNameAndReadsBackAsItsBytes) {
    const struct {
        QByteArray bytes;
        QByteArray line;
    } cases[] = {
        {"/films/plain name.avi", "/films/plain name.avi"},
        {"\xd0\xa4\xd0\xb8\xd0\xbb\xd1\x8c\xd0\xbc.avi",
         "\xd0\xa4\xd0\xb8\xd0\xbb\xd1\x8c\xd0\xbc.avi"},
        {"\xf0\x9f\x8e\xac.avi", "\xf0\x9f\x8e\xac.avi"},  // outside the BMP
        {"\xf0\x90\x82\x80", "\xf0\x90\x82\x80"},          // U+10080, see above
        {"one\ntwo\r\t.avi", "one\\x0atwo\\x0d\\x09.avi"}, // C0 controls
        {"a\x7f"
         "b",
         "a\\x7fb"}, // DEL
        {"a\xc2\x85"
         "b",
         "a\\xc2\\x85b"}, // NEL, a C1 control
        {"a\xe2\x80\xa8"
         "b\xe2\x80\xa9",
         "a\\xe2\\x80\\xa8b\\xe2\\x80\\xa9"},                  // U+2028, U+2029
        {"\xc2\xe8\xe4\xe5\xee", "\\xc2\\xe8\\xe4\\xe5\\xee"}, // cp1251
        {"a\\b\\x41", "a\\\\b\\\\x41"},                        // backslashes of its own
        {"a\xe2\x82", "a\\xe2\\x82"},                          // cut short
    };
    for (const auto& c : cases) {
        const QString line = EscapeForLine(DecodeFileName(c.bytes));
        EXPECT_EQ(line.toUtf8(), c.line) << c.bytes.toHex().toStdString();
        bool ok = false;
        EXPECT_EQ(EncodeFileName(UnescapeLine(line.toUtf8(), &ok)), c.bytes)
            << c.bytes.toHex().toStdString();
        EXPECT_TRUE(ok);
    }
    // A backslash that starts no escape: the text names nothing.
    for (const QByteArray& bad :
         {QByteArray("a\\qb"), QByteArray("a\\"), QByteArray("a\\x4"), QByteArray("a\\xg0")}) {
        bool ok = true;
        EXPECT_EQ(UnescapeLine(bad, &ok), QString()) << bad.toStdString();
        EXPECT_FALSE(ok) << bad.toStdString();
    }
}
