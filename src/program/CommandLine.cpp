#include "program/CommandLine.h"

#include "common/FileNames.h"

#include <sys/stat.h>
#include <unistd.h>

namespace program {

namespace {

const char kUsage[] = "Usage: videoplayer [FILE | FOLDER]\n"
                      "Plays the video files of a folder (.mpg, .mpeg, .dat, .avi, .asf).\n"
                      "\n"
                      "  FILE       open the folder that holds FILE, select FILE and play it\n"
                      "  FOLDER     open FOLDER\n"
                      "             with neither, the player opens the working folder\n"
                      "  --help     show this help and exit\n"
                      "  --version  show the version and exit\n";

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

} // namespace

QString Version() {
    return QStringLiteral(VIDEOPLAYER_VERSION);
}

CommandLine ParseCommandLine(const QStringList& arguments) {
    QStringList paths;
    bool options = true;
    for (const QString& a : arguments) {
        if (options && a == QLatin1String("--")) {
            options = false;
        } else if (options && (a == QLatin1String("--help") || a == QLatin1String("-h"))) {
            return Done(QString::fromLatin1(kUsage).trimmed());
        } else if (options && a == QLatin1String("--version")) {
            return Done(QStringLiteral("videoplayer ") + Version());
        } else if (options && a.startsWith(u'-') && a.size() > 1) {
            return Fail(QStringLiteral("unknown option '%1' (see --help)").arg(a));
        } else {
            paths << a;
        }
    }
    if (paths.size() > 1) {
        return Fail(
            QStringLiteral("give one file or folder, not %1 (see --help)").arg(paths.size()));
    }
    CommandLine c;
    if (paths.isEmpty()) {
        return c;
    }
    // The path as the file system holds it: its bytes need not be UTF-8.
    const QString given = paths.front();
    struct stat st {};
    if (::stat(file_names::EncodeFileName(given).constData(), &st) != 0) {
        return Fail(
            QStringLiteral("no such file or folder: %1").arg(file_names::DisplayFileName(given)));
    }
    const bool isFolder = S_ISDIR(st.st_mode);
    const QString path = file_names::AbsolutePath(given);
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString folder = isFolder ? path : slash <= 0 ? QStringLiteral("/") : path.left(slash);
    if (::access(file_names::EncodeFileName(folder).constData(), X_OK) != 0) {
        return Fail(
            QStringLiteral("cannot enter the folder %1").arg(file_names::DisplayFileName(folder)));
    }
    c.folder = folder;
    if (!isFolder) {
        c.file = path.mid(slash + 1);
    }
    return c;
}

} // namespace program
