// The file list on a folder of 100,000 matching files: the time from the
// change of folder until the list is filled and drawn, against `ls -v` on
// the same folder (the target is at most 1.5 times as long), and the time
// of 100 page-downs through the filled list.
//
//   filelist_bench [--files N] [--runs R] [--folder PATH] [--keep]
//
// The folder is made under /tmp (and removed afterwards unless --keep).
// Runs offscreen unless QT_QPA_PLATFORM says otherwise.
#include "forms/FileCtrl.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QListView>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace forms;

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Names as a video folder has them: several styles, both cases, digits of
// different lengths, Cyrillic, all matching the program's mask.
QByteArray NameFor(int i) {
    switch (i % 5) {
    case 0:
        return QString::asprintf("Clip %d - take %d.avi", i, i % 13).toUtf8();
    case 1:
        return QString::asprintf("episode%d.MPG", i).toUtf8();
    case 2:
        return (QStringLiteral("Фильм ") + QString::number(i) + QStringLiteral(" часть 2.mpeg"))
            .toUtf8();
    case 3:
        return QString::asprintf("REC_%08d.dat", i).toUtf8();
    default:
        return QString::asprintf("show.s%02de%d.asf", i % 40, i).toUtf8();
    }
}

bool MakeFolder(const QString& folder, int count) {
    if (!QDir().mkpath(folder)) {
        return false;
    }
    const QByteArray base = QFile::encodeName(folder) + '/';
    for (int i = 0; i < count; ++i) {
        const QByteArray path = base + NameFor(i);
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
        if (fd < 0) {
            return false;
        }
        ::close(fd);
    }
    return true;
}

double TimeLs(const QString& folder) {
    QProcess ls;
    ls.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    ls.start(QStringLiteral("ls"),
             {QStringLiteral("-v"), QStringLiteral("-1"), QStringLiteral("--color=never"), folder});
    ls.waitForFinished(-1);
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    int count = 100000;
    int runs = 5;
    bool keep = false;
    QString folder;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--files" && i + 1 < args.size()) {
            count = args[++i].toInt();
        } else if (args[i] == "--runs" && i + 1 < args.size()) {
            runs = std::max(1, args[++i].toInt());
        } else if (args[i] == "--folder" && i + 1 < args.size()) {
            folder = args[++i];
        } else if (args[i] == "--keep") {
            keep = true;
        }
    }
    const bool made = folder.isEmpty();
    if (made) {
        folder = QStringLiteral("/tmp/vp-filelist-bench-%1").arg(count);
    }
    const QString empty = folder + QStringLiteral("-empty");
    QDir().mkpath(empty);
    if (made && QDir(folder).entryList(QDir::Files).size() != count) {
        std::printf("making %d files in %s ...\n", count, qPrintable(folder));
        QDir(folder).removeRecursively();
        if (!MakeFolder(folder, count)) {
            std::fprintf(stderr, "cannot make the folder\n");
            return 1;
        }
    }
    folder = QDir(folder).canonicalPath();

    TFileListBox list(nullptr);
    list.Mask = QStringLiteral("*.mpg;*.mpeg;*.dat;*.avi;*.asf");
    list.Directory = empty;
    list.SetBounds(0, 0, 311, 519);
    list.Handle()->show();
    QApplication::processEvents();
    auto* view = static_cast<QListView*>(list.Handle());

    // Warm the folder into the page cache once for both sides.
    TimeLs(folder);
    std::vector<double> fill, drawn, ls;
    for (int r = 0; r < runs; ++r) {
        list.Directory = empty;
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        list.Directory = folder; // read, sort, fill
        fill.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        view->viewport()->repaint(); // lay out and draw the first page
        QApplication::processEvents();
        drawn.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        ls.push_back(TimeLs(folder));
    }
    if (list.Count() != count) {
        std::fprintf(stderr, "listed %d of %d files\n", list.Count(), count);
        return 1;
    }

    // Scrolling: 100 page-downs from the top, each drawn before the next.
    list.ItemIndex = 0;
    view->setFocus();
    QApplication::processEvents();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 100; ++i) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        QApplication::sendEvent(view, &down);
        view->viewport()->repaint();
    }
    const double pages = static_cast<double>(t.nsecsElapsed()) / 1e6;
    const int reached = list.ItemIndex;
    t.restart();
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
    QApplication::sendEvent(view, &end);
    view->viewport()->repaint();
    const double toEnd = static_cast<double>(t.nsecsElapsed()) / 1e6;

    const double ours = Median(drawn);
    const double theirs = Median(ls);
    std::printf("folder: %s, %d files, %d runs (medians)\n", qPrintable(folder), count, runs);
    std::printf("file list: read+sort+fill %.1f ms, until drawn %.1f ms\n", Median(fill), ours);
    std::printf("ls -v:     %.1f ms\n", theirs);
    std::printf("ratio file list / ls -v: %.2f (target <= 1.5)\n", ours / theirs);
    std::printf("100 page-downs: %.1f ms (%.2f ms each), reached entry %d; End: %.1f ms\n", pages,
                pages / 100.0, reached, toEnd);

    if (made && !keep) {
        QDir(folder).removeRecursively();
    }
    QDir(empty).removeRecursively();
    return ours / theirs <= 1.5 ? 0 : 2;
}
