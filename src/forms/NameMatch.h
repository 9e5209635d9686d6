#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtGlobal>
#include <functional>
#include <vector>

// Pure helpers of the file controls: which names a mask matches, the order
// the lists keep their names in, and the type-ahead text. No widgets, no
// file system.
namespace forms {

// The form of a name that comparisons ignoring case work on.
inline QString FoldCase(const QString& s) {
    return s.toCaseFolded();
}

// Whether a whole name matches a wildcard pattern: "*" stands for any run of
// characters (also none), "?" for exactly one; every other character stands
// for itself. Both arguments must already be folded (FoldCase), so that the
// match ignores case.
bool WildcardMatchFolded(QStringView pattern, QStringView name);
// The same on unfolded text.
bool WildcardMatch(const QString& pattern, const QString& name);

// The patterns of a mask: split at every ";", taken as they stand. Empty
// patterns stay in the list; they match no name.
QStringList SplitMask(const QString& mask);

// The lists' natural order ignoring case, on folded names: runs of ASCII
// digits compare by their value ("ep2" < "ep10"), everything else by
// character code. Gives <0, 0 or >0. Names whose digit runs differ only in
// leading zeros compare equal here.
int NaturalCompareFolded(QStringView a, QStringView b);

// A key whose plain code-unit order is NaturalCompareFolded's order (for
// digit runs shorter than 65,536 digits).
QString NaturalKey(QStringView folded);

// Sorts `order` (indices into `names`) into natural order ignoring case.
// `folded` holds FoldCase of each name. Names equal ignoring case stand in
// the order of their exact text (character codes), so the result never
// depends on the order a folder hands its names out in, and identical names
// (one file matched by two patterns) stand side by side in their original
// order.
void NaturalSort(std::vector<int>& order, const std::vector<QString>& names,
                 const std::vector<QString>& folded);
// Convenience for plain lists.
QStringList NaturalSorted(const QStringList& names);

// The first index whose name begins with `prefix`, ignoring case; -1 if none.
int FindPrefix(const QStringList& names, const QString& prefix);

// The type-ahead text of a list. Each character is added to the text, which
// is emptied first when 500 ms or more have passed since the previous
// character; Backspace removes the last character instead (and does not
// count as a character for the timing).
class TypeAhead {
public:
    enum Action {
        None,   // the key is not type-ahead
        Search, // select the first entry beginning with Text(), if any
        First   // the text is empty after a Backspace: select the first entry
    };
    static constexpr qint64 ResetAfterMs = 500;

    // Milliseconds on a monotonic clock; tests put their own clock here.
    std::function<qint64()> Clock;

    TypeAhead();
    // Takes a key press: the Qt key code, the text it produces and its
    // modifiers (a key with Ctrl, Alt or Meta is not type-ahead).
    Action Key(int key, const QString& text, Qt::KeyboardModifiers modifiers);
    const QString& Text() const { return text_; }

private:
    QString text_;
    qint64 last_ = 0;
    bool typed_ = false;
};

} // namespace forms
