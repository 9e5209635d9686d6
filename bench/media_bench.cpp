// Measures the libmpv device as the program uses it: one top-level window,
// the media component over the device, the picture filling the window.
//
//   media_bench play CLIP WxH SECONDS
//       plays SECONDS of CLIP and prints the CPU time spent per second of
//       playback, the frames drawn and dropped, and the peak memory;
//   media_bench first-frame CLIP WxH RUNS
//       opens and plays CLIP RUNS times and prints how long each took from
//       Open to the first frame painted;
//   media_bench idle CLIP WxH SECONDS
//       with two 50 ms timers reading the position and the mode, as the
//       player's do, prints the CPU time and the wake-ups (voluntary context
//       switches of all threads) per second, first with nothing open, then
//       with CLIP open and paused;
//   media_bench idle-floor - - SECONDS
//       the same two timers in a bare Qt application (no window, no
//       engine), and a plain loop that sleeps 50 ms at a time: what 20
//       wake-ups a second cost on this machine before any code of ours runs;
//   media_bench still CLIP WxH SECONDS
//       shows CLIP's first frames, pauses, prints "ready" and keeps the
//       picture on screen for SECONDS, for a grab of the screen to compare
//       with the reference player's picture.
//
// Output is one "key=value ..." line per figure, for bench/media-bench.sh.
// Sound goes to the engine's null output, as in the reference runs.

#include "BenchLoop.h"
#include "forms/WaitRepaint.h"
#include "media/MediaPlayer.h"
#include "media/mpv/MpvDevice.h"
#include "media/mpv/MpvDeviceFactory.h"
#include "media/mpv/MpvDeviceProbe.h"
#include "media/picture/VideoSurface.h"
#include "program/ProcessLimits.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <poll.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long Wakeups() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

long MaxRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

template <typename Done> bool Loop(Done done, int ms, int everyMs = 50) {
    return bench::Loop(done, ms, everyMs);
}

int Usage() {
    std::fprintf(
        stderr,
        "usage: media_bench play|first-frame|idle|idle-floor|still CLIP WxH SECONDS|RUNS\n");
    return 2;
}

// CPU milliseconds per second and wake-ups per second over `run()`.
template <typename Run> void PrintCost(const char* name, Run run) {
    const double cpu0 = CpuSeconds();
    const long wake0 = Wakeups();
    QElapsedTimer wall;
    wall.start();
    run();
    const double s = wall.elapsed() / 1000.0;
    std::printf("%s_cpu_ms_per_s=%.3f %s_wakeups_per_s=%.1f ", name,
                (CpuSeconds() - cpu0) * 1000 / s, name, (Wakeups() - wake0) / s);
}

// The floor under the idle figures: two empty 50 ms timers in the event loop
// of a bare application, then a plain loop of 50 ms sleeps.
int IdleFloor(int seconds) {
    QTimer first;
    QTimer second;
    QObject::connect(&first, &QTimer::timeout, [] {});
    QObject::connect(&second, &QTimer::timeout, [] {});
    first.start(50);
    second.start(50);
    Loop([] { return false; }, 500); // settle
    PrintCost("qt_timers", [&] { Loop([] { return false; }, seconds * 1000, 1000); });
    first.stop();
    second.stop();
    PrintCost("plain_sleeps", [&] {
        for (int i = 0; i < seconds * 20; ++i) {
            poll(nullptr, 0, 50);
        }
    });
    std::printf("\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // As the player starts: its memory and its picture are what is
    // measured.
    program::BoundProcess();
    // The picture as the player chooses it (VIDEOPLAYER_RENDER).
    media::PrepareVideoOutput();
    QApplication app(argc, argv);
    if (argc != 5) {
        return Usage();
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    if (mode == "idle-floor" && std::atoi(argv[4]) > 0) {
        return IdleFloor(std::atoi(argv[4]));
    }
    const QString clip = QString::fromLocal8Bit(argv[2]);
    const QStringList size = QString::fromLatin1(argv[3]).split(QLatin1Char('x'));
    const int count = std::atoi(argv[4]);
    if (size.size() != 2 || count <= 0 ||
        (mode != "play" && mode != "first-frame" && mode != "idle" && mode != "still")) {
        return Usage();
    }

    QWidget window;
    bench::ShowBlackWindow(window, QSize(size[0].toInt(), size[1].toInt()));

    media::MpvDeviceOptions options;
    // The first-frame runs take the engine's outputs as the player does, so
    // that a machine without sound pays for its probing as the player would.
    if (mode == "play" || mode == "still") {
        options.audioOutput = QStringLiteral("null");
    }
    if (const char* extra = std::getenv("MEDIA_BENCH_ENGINE")) {
        // name=value,name=value: engine options over the device's own.
        for (const QString& item : QString::fromLocal8Bit(extra).split(QLatin1Char(','))) {
            const auto eq = item.indexOf(QLatin1Char('='));
            if (eq > 0) {
                options.engineOverrides.emplace_back(item.left(eq).toStdString(),
                                                     item.mid(eq + 1).toStdString());
            }
        }
    }
    if (const char* filter = std::getenv("MEDIA_BENCH_LOOP_FILTER")) {
        // "keep": the decoder's loop filter on at every size.
        options.skipLoopFilterWhenSmall = std::string(filter) != "keep";
    }
    options.repaint = forms::RepaintWindows;
    auto owned = std::make_unique<media::MpvDevice>(options);
    media::MpvDevice& device = *owned;
    media::TMediaPlayer player(std::move(owned));
    player.Display = &window;
    player.FileName = clip;

    const auto start = [&] {
        player.Open();
        player.Display = &window;
        player.DisplayRect = window.rect();
        player.Play();
    };

    try {
        if (mode == "play") {
            const double cpu0 = CpuSeconds();
            QElapsedTimer wall;
            wall.start();
            start();
            // How long each frame's render holds the UI thread (the software
            // renderer's, which renders as its surface paints; the OpenGL one
            // has no surface, and its frames are counted as drawn).
            std::vector<double> renders;
            media::VideoSurface* surface = media::MpvDeviceProbe(device).surface();
            if (surface != nullptr) {
                media::VideoSurface::DrawFrame inner = surface->drawFrame;
                surface->drawFrame = [&renders, inner](uchar* p, qsizetype stride, QSize sz,
                                                       qsizetype room) {
                    QElapsedTimer t;
                    t.start();
                    const bool drawn = inner && inner(p, stride, sz, room);
                    renders.push_back(t.nsecsElapsed() / 1e6);
                    return drawn;
                };
            }
            const auto painted = [&] {
                return surface != nullptr ? surface->framesPainted()
                                          : media::MpvDeviceProbe(device).framesRendered();
            };
            const std::int64_t painted0 = painted();
            const std::int64_t rendered0 = media::MpvDeviceProbe(device).framesRendered();
            const int target = std::min<int>(count * 1000, player.Length);
            Loop([&] { return player.Position() >= target || player.Mode() != media::Playing; },
                 count * 1000 + 10000);
            const double played = player.Position() / 1000.0;
            const double cpu = CpuSeconds() - cpu0;
            const double fps =
                media::MpvDeviceProbe(device).engineProperty("container-fps").toDouble();
            std::printf(
                "played_s=%.3f wall_s=%.3f cpu_s=%.3f cpu_per_s=%.4f fps=%.3f "
                "expected_frames=%.0f rendered=%lld painted=%lld dropped=%lld "
                "decoder_dropped=%lld direct_paints=%lld render_median_ms=%.2f render_max_ms=%.2f "
                "maxrss_kb=%ld skips_loop_filter=%d decoder_restarts=%d\n",
                played, wall.elapsed() / 1000.0, cpu, played > 0 ? cpu / played : 0.0, fps,
                played * fps,
                static_cast<long long>(media::MpvDeviceProbe(device).framesRendered() - rendered0),
                static_cast<long long>(painted() - painted0),
                static_cast<long long>(media::MpvDeviceProbe(device).droppedFrames()),
                media::MpvDeviceProbe(device)
                    .engineProperty("decoder-frame-drop-count")
                    .toLongLong(),
                static_cast<long long>(surface != nullptr ? surface->directPaints() : 0),
                bench::Median(renders, 0),
                renders.empty() ? 0 : *std::max_element(renders.begin(), renders.end()), MaxRssKb(),
                media::MpvDeviceProbe(device).skipsLoopFilter() ? 1 : 0,
                media::MpvDeviceProbe(device).decoderRestarts());
        } else if (mode == "still") {
            start();
            if (!Loop(
                    [&] {
                        return media::MpvDeviceProbe(device).surface()->framesPainted() > 0 &&
                               player.Position() > 200;
                    },
                    5000)) {
                std::printf("still=timeout\n");
                return 1;
            }
            player.Pause();
            // The paint of the last frame, and the X server's copy of it.
            Loop([] { return false; }, 500);
            std::printf("ready\n");
            std::fflush(stdout);
            Loop([] { return false; }, count * 1000);
        } else if (mode == "idle") {
            QTimer position;
            QTimer modes;
            QObject::connect(&position, &QTimer::timeout, [&] { (void)player.Position(); });
            QObject::connect(&modes, &QTimer::timeout, [&] { (void)player.Mode(); });
            position.start(50);
            modes.start(50);
            const auto measure = [&](const char* name) {
                Loop([] { return false; }, 500); // settle
                PrintCost(name, [&] { Loop([] { return false; }, count * 1000, 1000); });
            };
            measure("idle");
            start();
            Loop([&] { return player.Position() > 500; }, 5000);
            player.Pause();
            measure("paused");
            std::printf("\n");
        } else {
            std::vector<double> times;
            for (int run = 0; run < count; ++run) {
                const std::int64_t before =
                    media::MpvDeviceProbe(device).surface()->framesPainted();
                QElapsedTimer t;
                t.start();
                start();
                if (!Loop(
                        [&] {
                            return media::MpvDeviceProbe(device).surface()->framesPainted() >
                                   before;
                        },
                        5000, 1)) {
                    std::printf("first_frame_ms=timeout\n");
                    return 1;
                }
                times.push_back(t.nsecsElapsed() / 1e6);
                player.Close();
                Loop([] { return false; }, 100);
            }
            std::vector<double> sorted = times;
            std::sort(sorted.begin(), sorted.end());
            std::printf("runs=%zu first_frame_median_ms=%.1f first_frame_min_ms=%.1f "
                        "first_frame_max_ms=%.1f first_run_ms=%.1f\n",
                        sorted.size(), sorted[sorted.size() / 2], sorted.front(), sorted.back(),
                        times.front());
        }
    } catch (const media::EMCIDeviceError& e) {
        std::fprintf(stderr, "media_bench: %s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}
