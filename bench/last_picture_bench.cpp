// The last picture of a tiny clip reaches the window, run after run: a real
// play of a clip of two pictures a second apart (red, then green due at
// 1 s), repeated, the window read from the screen at the clip's end. A
// loaded machine once missed the second picture in one run of four; the
// tests play it once, and catch the cause deterministically (a picture
// handed over while the window's thread is held). This repeats the real
// play, to show on a given machine that no run misses it.
//
//   last_picture_bench CLIP RUNS     (CLIP: build/testmedia/real/two-frames.avi)
//
// Prints "runs=N missed=M ratio=M/N" (the reference is 0) and exits 1 when
// a run missed the picture. Runs on Qt's offscreen platform unless
// QT_QPA_PLATFORM says otherwise; sound goes to the engine's null output.

#include "BenchLoop.h"
#include "forms/WaitRepaint.h"
#include "media/MediaPlayer.h"
#include "media/mpv/MpvDevice.h"
#include "media/mpv/MpvDeviceFactory.h"

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    media::PrepareVideoOutput();
    QApplication app(argc, argv);
    const int runs = argc == 3 ? std::atoi(argv[2]) : 0;
    if (runs <= 0) {
        std::fprintf(stderr, "usage: last_picture_bench CLIP RUNS\n");
        return 2;
    }
    const QString clip = QString::fromLocal8Bit(argv[1]);

    media::MpvDeviceOptions options;
    options.audioOutput = QStringLiteral("null");
    options.repaint = forms::RepaintWindows;
    media::TMediaPlayer player(std::make_unique<media::MpvDevice>(options));
    QWidget window;
    window.resize(320, 240);
    window.show();
    player.Display = &window;

    const auto green = [&] {
        const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
        if (shown.isNull()) {
            return false;
        }
        const QRgb c = shown.pixel(shown.width() / 2, shown.height() / 2);
        return qGreen(c) > 100 && qRed(c) < 60;
    };
    int missed = 0;
    try {
        for (int run = 0; run < runs; ++run) {
            player.FileName = clip;
            player.Open();
            player.DisplayRect = window.rect();
            player.Play();
            bool shown = false;
            const bool ended = bench::Loop(
                [&] {
                    shown = shown || green();
                    return player.Mode() != media::Playing;
                },
                5000, 5);
            // What the window still shows a moment after the end.
            bench::Loop([] { return false; }, 300, 50);
            if (!ended || !shown || !green()) {
                ++missed;
            }
            player.Close();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "last_picture_bench: %s\n", e.what());
        return 2;
    }
    std::printf("runs=%d missed=%d ratio=%.2f\n", runs, missed, double(missed) / runs);
    return missed == 0 ? 0 : 1;
}
