/*
 * Turns the player's INI files into one Settings value and holds the copy the process runs with.
 * Load starts from Defaults, walks the files from strongest to weakest, gathers the first value
 * found for each key, and only then lets Take check and store them. A refused value or unknown key
 * costs a log line and leaves the default in place. Load does not touch the held copy: its result
 * reaches readers of Current through SetCurrent.
 */
#include "settings/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSettings>

#include <optional>

namespace settings {

namespace {

// Every key the player reads, as the file spells it.
const char* const kKeys[] = {"return-after", "input",        "types",  "hours",
                             "volume",       "audio-device", "rotate", "metrics-dir"};

// Built on the first call, so code that asks before SetCurrent gets the desktop defaults.
Settings& Stored() {
    static Settings current = Defaults(false);
    return current;
}

// QSettings hands a quoted value back as it was, and an unquoted one with
// a comma as a list of its parts; either way one text.
QString Text(const QVariant& value) {
    if (value.userType() == QMetaType::QStringList) {
        return value.toStringList().join(u',');
    }
    return value.toString();
}

// Both bounds are inclusive. Empty text, a fraction or a number too large for int fails in toInt
// and gives nullopt, just as a number out of range does.
std::optional<int> WholeNumber(const QString& text, int least, int most) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok || n < least || n > most) {
        return std::nullopt;
    }
    return n;
}

// All or nothing: one bad word refuses the whole list, as does a list with no words. ".MP4 mkv
// mp4" gives mp4, mkv: the dot and the capitals go before the check for duplicates.
std::optional<QStringList> Extensions(const QString& text) {
    static const QRegularExpression kExtension(QStringLiteral("^[a-z0-9]{1,16}$"));
    QStringList out;
    for (QString word : text.split(u' ', Qt::SkipEmptyParts)) {
        word = word.toLower();
        if (word.startsWith(u'.')) {
            word.remove(0, 1);
        }
        // A lone "." is empty by now and fails here, as "*.mp4" does.
        if (!kExtension.match(word).hasMatch()) {
            return std::nullopt;
        }
        if (!out.contains(word)) {
            out << word;
        }
    }
    if (out.isEmpty()) {
        return std::nullopt;
    }
    return out;
}

// The files in the order they win: VIDEOPLAYER_CONFIG's alone, or the
// user's (XDG_CONFIG_HOME) over the machine's (each folder of
// XDG_CONFIG_DIRS, /etc/xdg by default). Named in full: QSettings' own
// search would also read an organisation's file (videoplayer.conf beside
// the folder), which nobody is told of.
QStringList FilesByPrecedence() {
    const QString named = qEnvironmentVariable("VIDEOPLAYER_CONFIG");
    // Returned even if no such file exists; Load then passes over it and the defaults stand.
    if (!named.isEmpty()) {
        return {named};
    }
    const QString name = QStringLiteral("/videoplayer/videoplayer.conf");
    QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset variable fails this test as a relative path does, so both fall back to .config in
    // the home folder.
    if (!home.startsWith(u'/')) {
        home = QDir::homePath() + QStringLiteral("/.config");
    }
    QStringList files = {home + name};
    QStringList machine = qEnvironmentVariable("XDG_CONFIG_DIRS").split(u':', Qt::SkipEmptyParts);
    if (machine.isEmpty()) {
        machine = {QStringLiteral("/etc/xdg")};
    }
    for (const QString& folder : machine) {
        if (folder.startsWith(u'/')) {
            files << folder + name;
        }
    }
    return files;
}

// Takes one key's value into `into`, or logs why not.
void Take(const QString& key, const QString& value, Settings& into, const LogLine& log) {
    const auto bad = [&](const QString& why) {
        log(QStringLiteral("settings: %1=%2 is not %3; the default stands").arg(key, value, why));
    };
    if (key == QLatin1String("return-after")) {
        // This tests whether there is a number, not its value, so 0 is accepted.
        if (const auto n = WholeNumber(value, 0, 24 * 3600)) {
            into.returnAfter = *n;
        } else {
            bad(QStringLiteral("a number of seconds (0 to 86400)"));
        }
    } else if (key == QLatin1String("input")) {
        const QString v = value.trimmed();
        if (v == QLatin1String("normal")) {
            into.input = Input::Normal;
        } else if (v == QLatin1String("ignore")) {
            into.input = Input::Ignore;
        } else {
            bad(QStringLiteral("normal or ignore"));
        }
    } else if (key == QLatin1String("types")) {
        if (const auto list = Extensions(value)) {
            // Replaces the default extensions rather than adding to them.
            into.types = *list;
        } else {
            bad(QStringLiteral("a list of extensions separated by spaces"));
        }
    } else if (key == QLatin1String("hours")) {
        into.hours = value.trimmed();
    } else if (key == QLatin1String("volume")) {
        if (const auto n = WholeNumber(value, 0, 100)) {
            into.volume = *n;
        } else {
            bad(QStringLiteral("a volume from 0 to 100"));
        }
    } else if (key == QLatin1String("audio-device")) {
        into.audioDevice = value.trimmed();
    } else if (key == QLatin1String("rotate")) {
        const auto n = WholeNumber(value, 0, 270);
        // 180 passes; 45 is in range but leaves a remainder and is refused.
        if (n && *n % 90 == 0) {
            into.rotate = *n;
        } else {
            bad(QStringLiteral("0, 90, 180 or 270"));
        }
    } else if (key == QLatin1String("metrics-dir")) {
        into.metricsDir = value.trimmed();
        // Tells an empty value written in a file from a key that is absent.
        into.metricsDirSet = true;
    }
}

} // namespace

QStringList DesktopTypes() {
    return {QStringLiteral("mpg"), QStringLiteral("mpeg"), QStringLiteral("dat"),
            QStringLiteral("avi"), QStringLiteral("asf")};
}

Settings Defaults(bool kiosk) {
    Settings s;
    s.types = DesktopTypes();
    if (kiosk) {
        s.returnAfter = 60;
        for (const char* type : {"mp4", "m4v", "mkv", "mov", "webm", "ts", "wmv"}) {
            s.types << QString::fromLatin1(type);
        }
    }
    return s;
}

QStringList SettingsFiles() {
    return FilesByPrecedence();
}

// With volume=150 in the user's file and volume=40 in the machine's, 150 wins, is refused, and the
// volume stays at 100.
Settings Load(bool kiosk, const LogLine& log) {
    Settings s = Defaults(kiosk);
    // Key by key the first file that has it wins; its value alone is judged.
    QStringList keys;
    QHash<QString, QString> values;
    const QStringList files = FilesByPrecedence();
    for (const QString& path : files) {
        if (!QFileInfo::exists(path)) {
            continue;
        }
        // Qt's native format on Linux is this INI form.
        const QSettings file(path, QSettings::IniFormat);
        if (file.status() == QSettings::FormatError) {
            log(QStringLiteral("settings: %1 could not be read as key=value lines; it is left out")
                    .arg(path));
            continue;
        }
        for (const QString& key : file.allKeys()) {
            if (!values.contains(key)) {
                // The hash has no order of its own; this list keeps the log lines in the order the
                // keys were found.
                keys << key;
                values.insert(key, Text(file.value(key)));
            }
        }
    }
    for (const QString& key : keys) {
        // Matching is exact. A key under a section arrives with its prefix, such as audio/volume,
        // and so counts as unknown.
        bool known = false;
        for (const char* k : kKeys) {
            known = known || key == QLatin1String(k);
        }
        if (!known) {
            log(QStringLiteral("settings: unknown key %1 (in %2)")
                    .arg(key, files.join(QStringLiteral(" or "))));
            continue;
        }
        Take(key, values.value(key), s, log);
    }
    return s;
}

const Settings& Current() {
    return Stored();
}

// Overwrites the object that references from Current point to, without a lock, so it must come
// before other threads read.
void SetCurrent(const Settings& settings) {
    Stored() = settings;
}

} // namespace settings
