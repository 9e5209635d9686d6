// The file controls' pure rules: which names a pattern matches, the order
// the lists keep, and the type-ahead text.
#include "forms/NameMatch.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <cstdint>
#include <vector>

using namespace forms;

TEST(WildcardMatch, StarQuestionMarkWholeNameIgnoringCase) {
    struct Row {
        const char* pattern;
        const char* name;
        bool match;
    };
    const std::vector<Row> rows = {
        {"*.avi", "clip.avi", true},
        {"*.avi", "CLIP.AVI", true},
        {"*.AVI", "clip.avi", true},
        {"*.avi", "clip.avi.txt", false}, // the whole name, not a part
        {"*.avi", "clip.avix", false},
        {"*.avi", "avi", false},
        {"*.avi", ".avi", true}, // leaving hidden files out is the list's business
        {"c?ip.avi", "clip.avi", true},
        {"c?ip.avi", "cip.avi", false}, // "?" is exactly one character
        {"c?ip.avi", "cllip.avi", false},
        {"*", "anything at all", true},
        {"*", "", true},
        {"", "x", false}, // an empty pattern matches no name
        {"*.*", "noextension", false},
        {"*.*", "a.b", true},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYYcZ", false},
        {"*b*", "abba", true},
        {" *.avi", "clip.avi", false}, // taken as it stands: the blank counts
        {" *.avi", " clip.avi", true},
        {"[ab].avi", "a.avi", false}, // no character classes
        {"[ab].avi", "[ab].avi", true},
        {"*.ави", "ФИЛЬМ.АВИ", true},
        {"?.avi", "\xF0\x9F\x98\x80.avi", true}, // one character outside the BMP
        {"??.avi", "\xF0\x9F\x98\x80.avi", false},
        {"*x", "\xF0\x9F\x98\x80x", true},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(WildcardMatch(QString::fromUtf8(r.pattern), QString::fromUtf8(r.name)), r.match)
            << "pattern '" << r.pattern << "' name '" << r.name << "'";
    }
}

TEST(WildcardMatch, ManyStarsDoNotTakeExponentialTime) {
    const QString name(2000, u'a');
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(WildcardMatch(QStringLiteral("*a*a*a*a*a*a*a*a*b"), name));
    EXPECT_LT(t.elapsed(), 200);
}

TEST(SplitMask, SplitsAtEverySemicolonKeepingEmptyAndBlankPatterns) {
    EXPECT_EQ(SplitMask(QStringLiteral("*.mpg;*.mpeg;*.dat;*.avi;*.asf")),
              (QStringList{"*.mpg", "*.mpeg", "*.dat", "*.avi", "*.asf"}));
    EXPECT_EQ(SplitMask(QStringLiteral("*.avi;;c*; *.mpg;")),
              (QStringList{"*.avi", "", "c*", " *.mpg", ""}));
    EXPECT_EQ(SplitMask(QString()), (QStringList{""}));
}

TEST(NaturalOrder, DigitsByValueLettersIgnoringCase) {
    struct Row {
        QStringList in;
        QStringList sorted;
    };
    const std::vector<Row> rows = {
        {{"ep10", "ep2", "EP1", "ep100", "Ep11"}, {"EP1", "ep2", "ep10", "Ep11", "ep100"}},
        {{"b", "a10", "a", "A2", "a1"}, {"a", "a1", "A2", "a10", "b"}},
        // an .avi can stand before an .mpg, whatever the mask's order
        {{"b.mpg", "a.mpg", "b.avi"}, {"a.mpg", "b.avi", "b.mpg"}},
        // equal ignoring case: upper case (lower code) first, whatever came first
        {{"clip.avi", "CLIP.avi", "Clip.avi"}, {"CLIP.avi", "Clip.avi", "clip.avi"}},
        // leading zeros: the same value, the text decides
        {{"ep1", "ep01", "ep001"}, {"ep001", "ep01", "ep1"}},
        // numbers far beyond 64 bits compare without overflow
        {{"x100000000000000000000", "x99999999999999999999"},
         {"x99999999999999999999", "x100000000000000000000"}},
        {{"Яблоко", "арбуз", "Банан"}, {"арбуз", "Банан", "Яблоко"}},
        {{"a b", "ab", "a-b"}, {"a b", "a-b", "ab"}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(NaturalSorted(r.in), r.sorted) << r.in.join(u',').toStdString();
    }
}

TEST(NaturalOrder, IdenticalNamesStandSideBySideInTheirOrder) {
    // One file taken by two patterns: the second copy comes after the
    // names of the first pass, and sorting puts it next to its twin.
    const std::vector<QString> names = {"clip.avi", "dog.avi", "Cat.avi", "clip.avi", "Cat.avi"};
    std::vector<QString> folded;
    for (const QString& n : names) {
        folded.push_back(FoldCase(n));
    }
    std::vector<int> order = {0, 1, 2, 3, 4};
    NaturalSort(order, names, folded);
    EXPECT_EQ(order, (std::vector<int>{2, 4, 0, 3, 1}));
}

TEST(FindPrefix, FirstEntryBeginningWithTheTextIgnoringCase) {
    const QStringList names = {"alpha.avi", "Beta.avi", "bravo.avi", "Фильм.avi"};
    EXPECT_EQ(FindPrefix(names, "b"), 1);
    EXPECT_EQ(FindPrefix(names, "BR"), 2);
    EXPECT_EQ(FindPrefix(names, "фИ"), 3);
    EXPECT_EQ(FindPrefix(names, "x"), -1);
    EXPECT_EQ(FindPrefix(names, "alpha.avi2"), -1);
}

TEST(TypeAhead, TextGrowsWithinHalfASecondAndBackspaceShortensIt) {
    qint64 now = 0;
    TypeAhead ta;
    ta.Clock = [&] { return now; };
    struct Step {
        qint64 at;
        int key;
        const char* text;
        Qt::KeyboardModifiers mods;
        TypeAhead::Action action;
        const char* after;
    };
    const auto B = Qt::Key_Backspace;
    const std::vector<Step> steps = {
        {0, Qt::Key_C, "c", {}, TypeAhead::Search, "c"},
        {499, Qt::Key_L, "l", {}, TypeAhead::Search, "cl"},
        {998, Qt::Key_I, "i", {}, TypeAhead::Search, "cli"}, // 499 since the previous one
        {1498, Qt::Key_P, "P", Qt::ShiftModifier, TypeAhead::Search, "P"}, // 500: starts anew
        {1500, Qt::Key_Space, " ", {}, TypeAhead::Search, "P "},
        {1510, B, "\b", {}, TypeAhead::Search, "P"},
        {1520, B, "\b", {}, TypeAhead::First, ""},
        {1530, B, "\b", {}, TypeAhead::First, ""},
        {1540, Qt::Key_A, "a", Qt::ControlModifier, TypeAhead::None, ""},
        {1550, Qt::Key_Return, "\r", {}, TypeAhead::None, ""},
        {1560, Qt::Key_Down, "", {}, TypeAhead::None, ""},
        {1570, Qt::Key_D, "д", {}, TypeAhead::Search, "д"},
        // a Backspace does not restart the clock: the next character more
        // than 500 ms after the last character starts anew
        {2100, Qt::Key_F, "f", {}, TypeAhead::Search, "f"},
        {2200, Qt::Key_G, "g", {}, TypeAhead::Search, "fg"},
        {2650, B, "\b", {}, TypeAhead::Search, "f"},
        {2750, Qt::Key_H, "h", {}, TypeAhead::Search, "h"},
    };
    for (const Step& s : steps) {
        now = s.at;
        EXPECT_EQ(ta.Key(s.key, QString::fromUtf8(s.text), s.mods), s.action) << "at " << s.at;
        EXPECT_EQ(ta.Text(), QString::fromUtf8(s.after)) << "at " << s.at;
    }
}

TEST(NaturalOrder, SortKeysOrderNamesAsTheComparisonDoes) {
    // The lists sort by keys; the keys must agree with the comparison on
    // names mixing digit runs (with leading zeros), letters, and
    // characters just below and above the digits.
    const QString alphabet = QStringLiteral("0019a/:-Я");
    std::uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    auto name = [&] {
        QString s;
        const int n = static_cast<int>(next() % 7);
        for (int i = 0; i < n; ++i) {
            s += alphabet[static_cast<qsizetype>(next() % alphabet.size())];
        }
        return s;
    };
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (int k = 0; k < 20000; ++k) {
        const QString a = name();
        const QString b = name();
        ASSERT_EQ(sign(QString::compare(NaturalKey(a), NaturalKey(b), Qt::CaseSensitive)),
                  sign(NaturalCompareFolded(a, b)))
            << a.toStdString() << " | " << b.toStdString();
    }
}
