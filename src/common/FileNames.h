#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>

#include <cctype>
#include <cerrno>
#include <unistd.h>
#include <vector>

// File names as the file system holds them: bytes, most often UTF-8 but not
// always (a folder from an old disc may be in a legacy code page). A name is
// carried as a QString that turns back into exactly its bytes: valid UTF-8
// is decoded as such, and every byte that is not part of valid UTF-8 stands
// as one unpaired low surrogate, U+DC80 to U+DCFF (as Python's
// "surrogateescape" does). Such a string must reach the file system through
// EncodeFileName, never through Qt's own file classes, which would turn the
// surrogates into other bytes; it is shown through DisplayFileName.
namespace file_names {

inline bool IsEscapedByte(char16_t c) {
    return c >= 0xDC80 && c <= 0xDCFF;
}

inline QString DecodeFileName(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = b[i];
        int len = 0;
        char32_t cp = 0;
        char32_t least = 0;
        if (c < 0x80) {
            out.append(QChar(c));
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            len = 2, cp = c & 0x1F, least = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3, cp = c & 0x0F, least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4, cp = c & 0x07, least = 0x10000;
        }
        bool valid = len != 0 && i + len <= n;
        for (int k = 1; valid && k < len; ++k) {
            valid = (b[i + k] & 0xC0) == 0x80;
            cp = (cp << 6) | (b[i + k] & 0x3F);
        }
        // Overlong forms, UTF-16 surrogates and code points past Unicode's
        // end are not UTF-8 either.
        valid = valid && cp >= least && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (!valid) {
            out.append(QChar(static_cast<char16_t>(0xDC00 + c)));
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            out.append(QChar(QChar::highSurrogate(cp)));
            out.append(QChar(QChar::lowSurrogate(cp)));
        } else {
            out.append(QChar(static_cast<char16_t>(cp)));
        }
        i += len;
    }
    return out;
}

inline QByteArray EncodeFileName(const QString& name) {
    QByteArray out;
    out.reserve(name.size());
    qsizetype start = 0; // of the run of ordinary characters not written yet
    const auto flush = [&](qsizetype end) {
        if (end > start) {
            out.append(QStringView(name).mid(start, end - start).toUtf8());
        }
    };
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        const bool paired = i > 0 && QChar::isHighSurrogate(name.at(i - 1).unicode());
        if (IsEscapedByte(c) && !paired) {
            flush(i);
            out.append(static_cast<char>(c - 0xDC00));
            start = i + 1;
        }
    }
    flush(name.size());
    return out;
}

// The name as a person sees it: every byte that is not UTF-8 shows as the
// replacement character.
inline QString DisplayFileName(const QString& name) {
    QString out = name;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const bool paired = i > 0 && QChar::isHighSurrogate(out.at(i - 1).unicode());
        if (IsEscapedByte(out.at(i).unicode()) && !paired) {
            out[i] = QChar::ReplacementCharacter;
        }
    }
    return out;
}

// The name as one line of text carries it (the operator's log, the show's
// state file), so that it reads back as exactly its bytes: a backslash is
// written "\\"; each byte of a control character (U+0000 to U+001F, U+007F
// to U+009F), of the line and paragraph separators U+2028 and U+2029, and
// each byte that is not part of valid UTF-8 is written "\xHH" (two
// lower-case hexadecimal digits); the rest stands as it is. The text is
// valid UTF-8 with no line break in it, so any tool splits lines where the
// writer did.
inline QString EscapeForLine(const QString& name) {
    QByteArray out;
    out.reserve(name.size());
    const auto hex = [&out](unsigned char byte) {
        static const char digits[] = "0123456789abcdef";
        out.append("\\x").append(digits[byte >> 4]).append(digits[byte & 0xF]);
    };
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        const bool paired = i > 0 && QChar::isHighSurrogate(name.at(i - 1).unicode());
        if (IsEscapedByte(c) && !paired) {
            hex(static_cast<unsigned char>(c - 0xDC00));
        } else if (c == u'\\') {
            out.append("\\\\");
        } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) {
            for (const char byte : QString(QChar(c)).toUtf8()) {
                hex(static_cast<unsigned char>(byte));
            }
        } else if (QChar::isHighSurrogate(c) && i + 1 < name.size() &&
                   QChar::isLowSurrogate(name.at(i + 1).unicode())) {
            out.append(QStringView(name).mid(i, 2).toUtf8());
            ++i;
        } else {
            out.append(QStringView(name).mid(i, 1).toUtf8());
        }
    }
    return QString::fromUtf8(out);
}

// The name a line's text stands for (see EscapeForLine), as file_names
// carries it; false in `ok` (and an empty name) when a backslash is followed
// by neither a backslash nor "x" and two hexadecimal digits.
inline QString UnescapeLine(const QByteArray& text, bool* ok = nullptr) {
    QByteArray bytes;
    bytes.reserve(text.size());
    bool good = true;
    for (qsizetype i = 0; i < text.size() && good; ++i) {
        if (text[i] != '\\') {
            bytes.append(text[i]);
        } else if (i + 1 < text.size() && text[i + 1] == '\\') {
            bytes.append('\\');
            ++i;
        } else if (i + 3 < text.size() && text[i + 1] == 'x' &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
            bytes.append(static_cast<char>(text.mid(i + 2, 2).toInt(nullptr, 16)));
            i += 3;
        } else {
            good = false;
        }
    }
    if (ok) {
        *ok = good;
    }
    return good ? DecodeFileName(bytes) : QString();
}

// The process's current directory; empty when it has been removed.
inline QString CurrentDirectory() {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
    return DecodeFileName(QByteArray(buffer.data()));
}

// `path` made absolute against the current directory, with "." and ".."
// resolved as text (cleanPath only looks at the slashes and dots).
inline QString AbsolutePath(const QString& path) {
    if (path.startsWith(u'/')) {
        return QDir::cleanPath(path);
    }
    return QDir::cleanPath(CurrentDirectory() + u'/' + path);
}

} // namespace file_names
