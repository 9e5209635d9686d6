// Files as they really come, each played on the libmpv device as the
// full-screen show plays it: from Play to the first picture drawn, and
// whether the show's rule (move on once the length is no longer 5 ms ahead
// of the position) holds the file to its real end.
//
//   real_media_bench DIR
//
// DIR holds the files and manifest.tsv (made by tools/make-real-media.sh):
// one line per file, "name<TAB>real length in ms<TAB>play|fail<TAB>what".
// Prints one line per file and the totals; exits 1 when a file did not do
// what the manifest says.
#include "BenchLoop.h"
#include "common/FileNames.h"
#include "forms/WaitRepaint.h"
#include "media/MediaPlayer.h"
#include "media/mpv/MpvDevice.h"
#include "media/mpv/MpvDeviceProbe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace {

struct Row {
    QByteArray name;
    int realMs = 0;
    bool plays = true;
    QString what;
};

std::vector<Row> ReadManifest(const QByteArray& dir) {
    std::vector<Row> rows;
    QFile f(QString::fromLocal8Bit(dir + "/manifest.tsv"));
    if (!f.open(QIODevice::ReadOnly)) {
        return rows;
    }
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        const QList<QByteArray> cells = line.split('\t');
        if (line.startsWith('#') || cells.size() < 4) {
            continue;
        }
        rows.push_back({QByteArray::fromPercentEncoding(cells[0]), cells[1].toInt(),
                        cells[2] == "play", QString::fromUtf8(cells[3])});
    }
    return rows;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: real_media_bench DIR\n");
        return 2;
    }
    const QByteArray dir(argv[1]);
    const std::vector<Row> rows = ReadManifest(dir);
    if (rows.empty()) {
        std::fprintf(stderr, "real_media_bench: no manifest.tsv in %s\n", argv[1]);
        return 2;
    }

    QWidget window;
    bench::ShowBlackWindow(window, QSize(368, 268));

    media::MpvDeviceOptions options;
    options.audioOutput = QStringLiteral("null");
    options.repaint = forms::RepaintWindows;
    auto owned = std::make_unique<media::MpvDevice>(options);
    media::MpvDevice& device = *owned;
    media::TMediaPlayer player(std::move(owned));

    int wrong = 0;
    int held = 0;
    int played = 0;
    std::vector<double> firsts;
    std::printf("%-28s %7s %9s %9s %9s %7s  %s\n", "file", "real", "picture", "left at", "length",
                "verdict", "what");
    for (const Row& row : rows) {
        const QString path = file_names::DecodeFileName(dir + '/' + row.name);
        player.FileName = path;
        const std::int64_t drawn0 = media::MpvDeviceProbe(device).framesRendered();
        QElapsedTimer clock;
        clock.start();
        QString error;
        try {
            player.Open();
            player.Display = &window;
            player.DisplayRect = window.rect();
            player.Play();
        } catch (const media::EMCIDeviceError& e) {
            error = e.Message();
        }
        double picture = -1;
        std::int32_t leftAt = -1;
        if (error.isEmpty()) {
            ++played;
            // The show's own tick: every 50 ms, the position and the length.
            bench::Loop(
                [&] {
                    if (picture < 0 && media::MpvDeviceProbe(device).framesRendered() > drawn0) {
                        picture = clock.nsecsElapsed() / 1e6;
                    }
                    const std::int32_t p = player.Position;
                    const std::int32_t length = player.Length;
                    if (length < p + 5) {
                        leftAt = p;
                        return true;
                    }
                    return false;
                },
                row.realMs + 10000, 50);
        }
        const std::int32_t length = error.isEmpty() ? player.Length() : 0;
        player.Close();
        // Held to its end: left at the last frame's time or after it.
        const bool heldToEnd = error.isEmpty() && leftAt >= row.realMs - 80;
        const bool asExpected = row.plays ? heldToEnd : !error.isEmpty();
        held += heldToEnd ? 1 : 0;
        wrong += asExpected ? 0 : 1;
        if (picture >= 0) {
            firsts.push_back(picture);
        }
        const QString verdict = !error.isEmpty() ? QStringLiteral("box")
                                : heldToEnd      ? QStringLiteral("held")
                                                 : QStringLiteral("CUT");
        std::printf(
            "%-28s %5d ms %6.0f ms %6d ms %6d ms %7s  %s%s%s\n",
            file_names::DisplayFileName(file_names::DecodeFileName(row.name)).toUtf8().constData(),
            row.realMs, picture, leftAt, length, verdict.toUtf8().constData(),
            row.what.toUtf8().constData(), error.isEmpty() ? "" : ": ", error.toUtf8().constData());
        std::fflush(stdout);
    }
    std::printf("files %zu: played %d, held to their end %d, failed with a box %zu, "
                "not as expected %d; Play to the first picture: median %.0f ms, slowest %.0f ms\n",
                rows.size(), played, held, rows.size() - played, wrong, bench::Median(firsts),
                firsts.empty() ? NAN : *std::max_element(firsts.begin(), firsts.end()));
    return wrong == 0 ? 0 : 1;
}
