#include "program/CommandLine.h"

#include "common/FileNames.h"
#include "program/ShowState.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace program {

namespace {

const char kUsage[] = "Usage: videoplayer [FILE | FOLDER]\n"
                      "       videoplayer --show [FILE | FOLDER]\n"
                      "       videoplayer --show --after FILE\n"
                      "       videoplayer --show --after-state STATE\n"
                      "Plays the video files of a folder (.mpg, .mpeg, .dat, .avi, .asf, or the\n"
                      "extensions of the setting types).\n"
                      "\n"
                      "  FILE          open the folder that holds FILE, select FILE and play it\n"
                      "  FOLDER        open FOLDER\n"
                      "                with neither, the player opens the working folder\n"
                      "  --show        go straight into the full-screen show, at FILE or at the\n"
                      "                folder's first file; in a folder with no video file the\n"
                      "                show starts as soon as one appears\n"
                      "  --after FILE  with --show: open FILE's folder and start at the file that\n"
                      "                follows FILE in the list (FILE need not exist any more)\n"
                      "  --after-state STATE\n"
                      "                with --show: as --after, for the file that the show's\n"
                      "                state file STATE names (see VIDEOPLAYER_SHOW_STATE)\n"
                      "  --kiosk       a kiosk's player: the settings take the kiosk's defaults\n"
                      "  --status [FILE]  print the running player's status (or FILE's) and\n"
                      "                exit 0 (OK), 2 (stale, or no pictures drawn) or 3 (none)\n"
                      "  --list-audio-devices\n"
                      "                print the sound devices the setting audio-device may name\n"
                      "  --help        show this help and exit\n"
                      "  --version     show the version and exit\n";

CommandLine Fail(const QString& message) {
    CommandLine c;
    c.exit = true;
    c.status = 2;
    c.message = QStringLiteral("videoplayer: ") + message;
    return c;
}

CommandLine Done(const QString& message) {
    CommandLine c;
    c.exit = true;
    c.message = message;
    return c;
}

// The folder `path` names as the file system resolves it; empty when it
// cannot be resolved.
QString RealFolder(const QString& path) {
    char* real = ::realpath(file_names::EncodeFileName(path).constData(), nullptr);
    if (real == nullptr) {
        return {};
    }
    const QString folder = file_names::DecodeFileName(QByteArray(real));
    std::free(real);
    return folder;
}

// `path` made absolute against the working folder. "." and empty steps are
// dropped; ".." goes up from the folder reached so far as the system would
// go: after a symbolic link to a folder elsewhere, to that folder's parent,
// not back to where the link stands. A link that no ".." follows stays as
// given (the list shows the folder by the name the user gave it). A ".."
// that cannot be resolved stays as text, for the checks after it to refuse.
QString ResolvedPath(const QString& path) {
    QString out = path.startsWith(u'/') ? QString() : file_names::CurrentDirectory();
    if (out == QLatin1String("/")) {
        out.clear();
    }
    for (const QString& step : path.split(u'/', Qt::SkipEmptyParts)) {
        if (step == QLatin1String(".")) {
            continue;
        }
        if (step != QLatin1String("..")) {
            out += u'/' + step;
            continue;
        }
        const QString real = RealFolder(out.isEmpty() ? QStringLiteral("/") : out);
        if (real.isEmpty()) {
            out += QStringLiteral("/..");
        } else {
            out = real.left(real.lastIndexOf(u'/'));
        }
    }
    return out.isEmpty() ? QStringLiteral("/") : out;
}

// The first folder on the way to `folder` (itself included) that may not
// be entered; `folder` where each may be.
QString NearestClosedFolder(const QString& folder) {
    QString path;
    for (const QString& step : folder.split(u'/', Qt::SkipEmptyParts)) {
        path += u'/' + step;
        if (::access(file_names::EncodeFileName(path).constData(), X_OK) != 0 && errno == EACCES) {
            return path;
        }
    }
    return folder;
}

} // namespace

QString FileTypeError(const QString& file, const QStringList& types) {
    const QString name = file.mid(file.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toCaseFolded();
    for (const QString& type : types) {
        if (extension == type.toCaseFolded()) {
            return {};
        }
    }
    QStringList dotted;
    for (const QString& type : types) {
        dotted << u'.' + type;
    }
    return QStringLiteral("videoplayer: %1 is not one of the list's types (%2; see --help)")
        .arg(file_names::DisplayFileName(name), dotted.join(QStringLiteral(", ")));
}

QString Version() {
    return QStringLiteral(VIDEOPLAYER_VERSION);
}

CommandLine ParseCommandLine(const QStringList& arguments) {
    QStringList paths;
    bool options = true;
    bool show = false;
    bool after = false;
    bool kiosk = false;
    bool listAudioDevices = false;
    // --help and --version answer once every option has been judged, so that
    // an option after them fails as one before them does; the first wins.
    QString answer;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (options && a == QLatin1String("--")) {
            options = false;
        } else if (options && (a == QLatin1String("--help") || a == QLatin1String("-h"))) {
            if (answer.isNull()) {
                answer = QString::fromLatin1(kUsage).trimmed();
            }
        } else if (options && a == QLatin1String("--version")) {
            if (answer.isNull()) {
                answer = QStringLiteral("videoplayer ") + Version();
            }
        } else if (options && a == QLatin1String("--show")) {
            show = true;
        } else if (options && a == QLatin1String("--status")) {
            // A check: nothing else on the line counts, and its file need
            // not exist (that is the check's "unknown").
            CommandLine c;
            c.statusCheck = true;
            if (i + 1 < arguments.size()) {
                c.statusFile = arguments[i + 1];
            }
            return c;
        } else if (options && a == QLatin1String("--kiosk")) {
            kiosk = true;
        } else if (options && a == QLatin1String("--list-audio-devices")) {
            listAudioDevices = true;
        } else if (options && a == QLatin1String("--after")) {
            // Its file is the next argument whatever it looks like: the
            // session hands over a name as the file system has it.
            if (i + 1 == arguments.size() || arguments[i + 1].isEmpty()) {
                return Fail(QStringLiteral("--after needs a file (see --help)"));
            }
            after = true;
            paths << arguments[++i];
        } else if (options && a == QLatin1String("--after-state")) {
            // The kiosk session hands over the state file itself, so that
            // the name reaches the player exactly, whatever bytes it holds.
            if (i + 1 == arguments.size() || arguments[i + 1].isEmpty()) {
                return Fail(QStringLiteral("--after-state needs a state file (see --help)"));
            }
            const QString state = arguments[++i];
            const QString file = ReadStateFile(file_names::EncodeFileName(state));
            if (file.isEmpty()) {
                return Fail(QStringLiteral("the state file %1 names no file")
                                .arg(file_names::DisplayFileName(state)));
            }
            after = true;
            paths << file;
        } else if (options && a.startsWith(u'-') && a.size() > 1) {
            return Fail(QStringLiteral("unknown option '%1' (see --help)").arg(a));
        } else {
            paths << a;
        }
    }
    if (!answer.isNull()) {
        return Done(answer);
    }
    // An answer too, from the engine, which the program asks.
    if (listAudioDevices) {
        CommandLine c;
        c.listAudioDevices = true;
        return c;
    }
    if (paths.size() > 1) {
        return Fail(
            QStringLiteral("give one file or folder, not %1 (see --help)").arg(paths.size()));
    }
    if (after && !show) {
        return Fail(QStringLiteral("--after and --after-state go with --show (see --help)"));
    }
    CommandLine c;
    c.show = show;
    c.after = after;
    c.kiosk = kiosk;
    if (paths.isEmpty()) {
        return c;
    }
    // The path as the file system holds it: its bytes need not be UTF-8.
    const QString given = paths.front();
    const QString path = ResolvedPath(given);
    struct stat st {};
    const bool exists = ::stat(file_names::EncodeFileName(given).constData(), &st) == 0;
    const int statError = exists ? 0 : errno;
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString parent = slash <= 0 ? QStringLiteral("/") : path.left(slash);
    // A folder on the way that may not be entered hides whether the file is
    // there: that is what the user has to mend.
    if (statError == EACCES) {
        return Fail(QStringLiteral("cannot enter the folder %1: permission denied")
                        .arg(file_names::DisplayFileName(NearestClosedFolder(parent))));
    }
    // The file a show resumes after may have gone since; its folder may not.
    if (!exists && !after) {
        return Fail(
            QStringLiteral("no such file or folder: %1").arg(file_names::DisplayFileName(given)));
    }
    const bool isFolder = exists && S_ISDIR(st.st_mode);
    if (isFolder && after) {
        return Fail(QStringLiteral("--after takes a file, not a folder: %1")
                        .arg(file_names::DisplayFileName(given)));
    }
    const QString folder = isFolder ? path : parent;
    if (::access(file_names::EncodeFileName(folder).constData(), X_OK) != 0) {
        const bool denied = errno == EACCES;
        return Fail(
            QStringLiteral("cannot enter the folder %1%2")
                .arg(file_names::DisplayFileName(denied ? NearestClosedFolder(folder) : folder),
                     denied ? QStringLiteral(": permission denied") : QString()));
    }
    c.folder = folder;
    if (!isFolder) {
        c.file = path.mid(slash + 1);
    }
    return c;
}

} // namespace program
