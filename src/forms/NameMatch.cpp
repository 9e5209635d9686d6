#include "forms/NameMatch.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdint>
#include <string_view>

namespace forms {

namespace {

// Length in code units of the character at i: a surrogate pair is one
// character, so that "?" and the retry after a "*" never split it.
qsizetype CharLength(QStringView s, qsizetype i) {
    return (i + 1 < s.size() && s[i].isHighSurrogate() && s[i + 1].isLowSurrogate()) ? 2 : 1;
}

bool IsAsciiDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

} // namespace

bool WildcardMatchFolded(QStringView pattern, QStringView name) {
    // A literal tail after the last "*" (the ".avi" of "*.avi") can only
    // match the end of the name: check it there, and leave the star to
    // match whatever precedes it.
    const qsizetype lastStar = pattern.lastIndexOf(u'*');
    if (lastStar >= 0 && !pattern.sliced(lastStar + 1).contains(u'?')) {
        const QStringView tail = pattern.sliced(lastStar + 1);
        if (!name.endsWith(tail)) {
            return false;
        }
        name.chop(tail.size());
        pattern.truncate(lastStar + 1);
    }
    // Greedy matching with one retry point: the last "*" seen. When a
    // literal fails, that star takes one more character of the name and the
    // rest of the pattern is tried again from there. This is linear in
    // practice and never exponential, whatever the pattern.
    qsizetype p = 0;
    qsizetype n = 0;
    qsizetype starP = -1;
    qsizetype starN = 0;
    while (n < name.size()) {
        if (p < pattern.size()) {
            const QChar pc = pattern[p];
            if (pc == u'*') {
                starP = ++p;
                starN = n;
                continue;
            }
            if (pc == u'?') {
                ++p;
                n += CharLength(name, n);
                continue;
            }
            if (pc == name[n]) {
                ++p;
                ++n;
                continue;
            }
        }
        if (starP < 0) {
            return false;
        }
        starN += CharLength(name, starN);
        n = starN;
        p = starP;
    }
    while (p < pattern.size() && pattern[p] == u'*') {
        ++p;
    }
    return p == pattern.size();
}

bool WildcardMatch(const QString& pattern, const QString& name) {
    return WildcardMatchFolded(FoldCase(pattern), FoldCase(name));
}

QStringList SplitMask(const QString& mask) {
    return mask.split(u';', Qt::KeepEmptyParts);
}

int NaturalCompareFolded(QStringView a, QStringView b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsAsciiDigit(a[i]) && IsAsciiDigit(b[j])) {
            // Compare the two runs of digits by value: without their leading
            // zeros, the longer run is the larger number; runs of the same
            // length compare digit by digit.
            qsizetype si = i;
            while (si < a.size() && a[si] == u'0') {
                ++si;
            }
            qsizetype ei = si;
            while (ei < a.size() && IsAsciiDigit(a[ei])) {
                ++ei;
            }
            qsizetype sj = j;
            while (sj < b.size() && b[sj] == u'0') {
                ++sj;
            }
            qsizetype ej = sj;
            while (ej < b.size() && IsAsciiDigit(b[ej])) {
                ++ej;
            }
            if (ei - si != ej - sj) {
                return ei - si < ej - sj ? -1 : 1;
            }
            for (qsizetype k = 0; k < ei - si; ++k) {
                if (a[si + k] != b[sj + k]) {
                    return a[si + k].unicode() < b[sj + k].unicode() ? -1 : 1;
                }
            }
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j]) {
            return a[i].unicode() < b[j].unicode() ? -1 : 1;
        }
        ++i;
        ++j;
    }
    if (i == a.size()) {
        return j == b.size() ? 0 : -1;
    }
    return 1;
}

namespace {

// Appends the natural key of a folded name. Every digit lies in '0'..'9',
// and every other character either below or above that range, so a digit
// run compares with any other character as each of its digits would: the
// run can stand as '0', its length without leading zeros, then those
// digits. Two keys then differ first where the names differ first, and
// there a longer run (a larger number) gives the larger length unit.
void AppendNaturalKey(std::vector<char16_t>& out, QStringView folded) {
    qsizetype i = 0;
    while (i < folded.size()) {
        if (!IsAsciiDigit(folded[i])) {
            out.push_back(folded[i++].unicode());
            continue;
        }
        while (i < folded.size() && folded[i] == u'0') {
            ++i;
        }
        const qsizetype start = i;
        while (i < folded.size() && IsAsciiDigit(folded[i])) {
            ++i;
        }
        out.push_back(u'0');
        out.push_back(static_cast<char16_t>(std::min<qsizetype>(i - start, 0xffff)));
        for (qsizetype k = start; k < i; ++k) {
            out.push_back(folded[k].unicode());
        }
    }
}

} // namespace

QString NaturalKey(QStringView folded) {
    std::vector<char16_t> key;
    AppendNaturalKey(key, folded);
    return QString(reinterpret_cast<const QChar*>(key.data()), static_cast<qsizetype>(key.size()));
}

void NaturalSort(std::vector<int>& order, const std::vector<QString>& names,
                 const std::vector<QString>& folded) {
    // The keys of all names in one buffer, and the first eight units of
    // each packed into two integers kept with its index: most comparisons
    // of the sort are decided there, the rest on the buffer. Missing units
    // count as 0, so a prefix that compares equal only sends the comparison
    // on to the whole keys.
    struct Item {
        std::uint64_t hi;
        std::uint64_t lo;
        std::uint32_t offset;
        std::uint32_t length;
        int index;
    };
    std::vector<char16_t> buffer;
    std::vector<Item> items;
    items.reserve(order.size());
    std::vector<std::int64_t> keyAt(names.size(), -1); // item holding a name's key
    for (int i : order) {
        const auto n = static_cast<std::size_t>(i);
        Item item{0, 0, 0, 0, i};
        if (keyAt[n] >= 0) {
            item = items[static_cast<std::size_t>(keyAt[n])];
        } else {
            keyAt[n] = static_cast<std::int64_t>(items.size());
            item.offset = static_cast<std::uint32_t>(buffer.size());
            AppendNaturalKey(buffer, folded[n]);
            item.length = static_cast<std::uint32_t>(buffer.size() - item.offset);
            std::uint64_t packed[2] = {0, 0};
            for (std::uint32_t u = 0; u < 8 && u < item.length; ++u) {
                packed[u / 4] |= std::uint64_t{buffer[item.offset + u]} << (16 * (3 - u % 4));
            }
            item.hi = packed[0];
            item.lo = packed[1];
        }
        items.push_back(item);
    }
    std::stable_sort(items.begin(), items.end(), [&](const Item& x, const Item& y) {
        if (x.hi != y.hi) {
            return x.hi < y.hi;
        }
        if (x.lo != y.lo) {
            return x.lo < y.lo;
        }
        const std::u16string_view a(buffer.data() + x.offset, x.length);
        const std::u16string_view b(buffer.data() + y.offset, y.length);
        if (const int c = a.compare(b); c != 0) {
            return c < 0;
        }
        return QString::compare(names[static_cast<std::size_t>(x.index)],
                                names[static_cast<std::size_t>(y.index)], Qt::CaseSensitive) < 0;
    });
    for (std::size_t k = 0; k < items.size(); ++k) {
        order[k] = items[k].index;
    }
}

QStringList NaturalSorted(const QStringList& names) {
    std::vector<QString> plain(names.begin(), names.end());
    std::vector<QString> folded;
    folded.reserve(plain.size());
    for (const QString& n : plain) {
        folded.push_back(FoldCase(n));
    }
    std::vector<int> order(plain.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = static_cast<int>(i);
    }
    NaturalSort(order, plain, folded);
    QStringList out;
    out.reserve(names.size());
    for (int i : order) {
        out.push_back(plain[static_cast<std::size_t>(i)]);
    }
    return out;
}

int FindPrefix(const QStringList& names, const QString& prefix) {
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names[i].startsWith(prefix, Qt::CaseInsensitive)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

TypeAhead::TypeAhead() {
    Clock = [] {
        static QElapsedTimer timer = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return timer.elapsed();
    };
}

TypeAhead::Action TypeAhead::Key(int key, const QString& text, Qt::KeyboardModifiers modifiers) {
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        return None;
    }
    if (key == Qt::Key_Backspace) {
        if (!text_.isEmpty()) {
            const bool pair = text_.size() >= 2 && text_.back().isLowSurrogate() &&
                              text_[text_.size() - 2].isHighSurrogate();
            text_.chop(pair ? 2 : 1);
        }
        return text_.isEmpty() ? First : Search;
    }
    if (text.isEmpty()) {
        return None;
    }
    for (QChar c : text) {
        // Enter, Tab, Esc and the like produce control characters.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return None;
        }
    }
    const qint64 now = Clock();
    if (typed_ && now - last_ >= ResetAfterMs) {
        text_.clear();
    }
    typed_ = true;
    last_ = now;
    text_ += text;
    return Search;
}

} // namespace forms
