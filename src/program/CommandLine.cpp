#include "program/CommandLine.h"

#include <QDir>
#include <QFileInfo>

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
    const QFileInfo path(paths.front());
    if (!path.exists()) {
        return Fail(QStringLiteral("no such file or folder: %1").arg(paths.front()));
    }
    const QFileInfo folder = path.isDir() ? path : QFileInfo(path.absolutePath());
    if (!folder.isExecutable()) {
        return Fail(QStringLiteral("cannot enter the folder %1").arg(folder.absoluteFilePath()));
    }
    c.folder = QDir::cleanPath(folder.absoluteFilePath());
    if (!path.isDir()) {
        c.file = path.fileName();
    }
    return c;
}

} // namespace program
