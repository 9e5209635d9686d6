#include "settings/Settings.h"

#include <QRegularExpression>
#include <QSettings>

#include <memory>
#include <optional>

namespace settings {

namespace {

// Every key the player reads, as the file spells it.
const char* const kKeys[] = {"return-after", "input",        "types",  "hours",
                             "volume",       "audio-device", "rotate", "metrics-dir"};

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

std::optional<int> WholeNumber(const QString& text, int least, int most) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok || n < least || n > most) {
        return std::nullopt;
    }
    return n;
}

std::optional<QStringList> Extensions(const QString& text) {
    static const QRegularExpression kExtension(QStringLiteral("^[a-z0-9]{1,16}$"));
    QStringList out;
    for (QString word : text.split(u' ', Qt::SkipEmptyParts)) {
        word = word.toLower();
        if (word.startsWith(u'.')) {
            word.remove(0, 1);
        }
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

// On Linux Qt's native format is the INI form, kept in files ending in
// .conf (its IniFormat would look for .ini).
std::unique_ptr<QSettings> OpenFiles() {
    const QString named = qEnvironmentVariable("VIDEOPLAYER_CONFIG");
    if (!named.isEmpty()) {
        return std::make_unique<QSettings>(named, QSettings::IniFormat);
    }
    // The user's file, then the machine's beneath it key by key.
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("videoplayer"),
                                       QStringLiteral("videoplayer"));
}

// Takes one key's value into `into`, or logs why not.
void Take(const QString& key, const QString& value, Settings& into, const LogLine& log) {
    const auto bad = [&](const QString& why) {
        log(QStringLiteral("settings: %1=%2 is not %3; the default stands").arg(key, value, why));
    };
    if (key == QLatin1String("return-after")) {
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
        if (n && *n % 90 == 0) {
            into.rotate = *n;
        } else {
            bad(QStringLiteral("0, 90, 180 or 270"));
        }
    } else if (key == QLatin1String("metrics-dir")) {
        into.metricsDir = value.trimmed();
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
    const QString named = qEnvironmentVariable("VIDEOPLAYER_CONFIG");
    if (!named.isEmpty()) {
        return {named};
    }
    const QSettings user(QSettings::NativeFormat, QSettings::UserScope,
                         QStringLiteral("videoplayer"), QStringLiteral("videoplayer"));
    const QSettings machine(QSettings::NativeFormat, QSettings::SystemScope,
                            QStringLiteral("videoplayer"), QStringLiteral("videoplayer"));
    return {user.fileName(), machine.fileName()};
}

Settings Load(bool kiosk, const LogLine& log) {
    Settings s = Defaults(kiosk);
    const std::unique_ptr<QSettings> files = OpenFiles();
    if (files->status() == QSettings::FormatError) {
        log(QStringLiteral("settings: %1 could not be read as key=value lines; the defaults stand")
                .arg(files->fileName()));
        return s;
    }
    for (const QString& key : files->allKeys()) {
        bool known = false;
        for (const char* k : kKeys) {
            known = known || key == QLatin1String(k);
        }
        if (!known) {
            log(QStringLiteral("settings: unknown key %1 (in %2)")
                    .arg(key, SettingsFiles().join(QStringLiteral(" or "))));
            continue;
        }
        Take(key, Text(files->value(key)), s, log);
    }
    return s;
}

const Settings& Current() {
    return Stored();
}

void SetCurrent(const Settings& settings) {
    Stored() = settings;
}

} // namespace settings
