// Continuous play as a long soak: the real program around the libmpv device,
// in a folder of very short clips, full-screen mode entered once, and from
// then on only the full-screen window's timer moving from file to file, round
// and round the folder.
//
//   soak_bench FOLDER [TRANSITIONS [WARMUP]]
//   soak_bench --seconds N FOLDER
//
// A transition is a successful open made by continuous play; TRANSITIONS
// (default 1000) of them are run. Resident memory (VmRSS), the open file
// descriptors and the threads are read after WARMUP transitions (default
// 150, or half of a shorter run) and at the end; the growth between the two
// is what the run leaks. The warm-up should last well over 30 s: Qt's thread
// pool ends its idle threads, and closes their descriptors, 30 s after they
// last worked. Sound goes to the engine's null output. Needs a display.
//
// With --seconds, the show runs for N seconds as a kiosk runs it (failure
// boxes shown and left to go by themselves) and memory, descriptors and
// threads are sampled every 15 s: it prints resident memory at the start,
// after the first round of the folder, its peak (sampled, and the kernel's
// high-water mark), the least-squares growth over the last hour (the last
// half of a shorter run), the peak virtual size, and the ranges of
// descriptors and threads; "key=value" lines, for the script.

#include "BenchLoop.h"
#include "forms/Dispatch.h"
#include "forms/WaitRepaint.h"
#include "media/mpv/MpvDevice.h"
#include "media/mpv/MpvDeviceProbe.h"
#include "program/ProcessLimits.h"
#include "program/Program.h"
#include "program/Unit2.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QWindow>

#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The libmpv device, with every successful open reported: how the bench
// counts transitions without touching the program.
class CountingDevice : public media::MediaDevice {
public:
    explicit CountingDevice(std::unique_ptr<media::MpvDevice> inner) : inner_(std::move(inner)) {}

    std::function<void(const QString& path, double ms)> onOpened;
    std::function<void()> onAnyOpen; // after every open, good or not
    int failedOpens = 0;
    media::MpvDevice& inner() { return *inner_; }

    bool open(const QString& path, QString& error) override {
        QElapsedTimer t;
        t.start();
        const bool ok = inner_->open(path, error);
        if (!ok) {
            ++failedOpens;
        } else if (onOpened) {
            onOpened(path, t.nsecsElapsed() / 1e6);
        }
        if (onAnyOpen) {
            onAnyOpen();
        }
        return ok;
    }
    bool close() override { return inner_->close(); }
    bool isOpen() const override { return inner_->isOpen(); }
    bool hasVideo() const override { return inner_->hasVideo(); }
    bool play() override { return inner_->play(); }
    bool pause() override { return inner_->pause(); }
    bool resume() override { return inner_->resume(); }
    bool stop() override { return inner_->stop(); }
    bool seek(std::int32_t position) override { return inner_->seek(position); }
    std::int32_t position() override { return inner_->position(); }
    std::int32_t length() override { return inner_->length(); }
    int mode() override { return inner_->mode(); }
    bool setWindow(QWidget* window) override { return inner_->setWindow(window); }
    bool setRect(const QRect& rect) override { return inner_->setRect(rect); }

private:
    std::unique_ptr<media::MpvDevice> inner_;
};

// A "Vm...:" figure of this process's status, in kB, as the kernel counts it.
long StatusKb(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray prefix = QByteArray(key) + ':';
    // A file of /proc has no size, so it is read whole rather than by lines.
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(prefix)) {
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
        }
    }
    return -1;
}

long VmRssKb() {
    return StatusKb("VmRSS");
}

// Open file descriptors, not counting the one this listing uses.
int OpenFds() {
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) {
        return -1;
    }
    const int own = dirfd(dir);
    int n = 0;
    while (const dirent* e = readdir(dir)) {
        if (e->d_name[0] != '.' && std::atoi(e->d_name) != own) {
            ++n;
        }
    }
    closedir(dir);
    return n;
}

// What the open descriptors are, for telling apart those that came or went.
QStringList FdTargets() {
    QStringList targets;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) {
        return targets;
    }
    const int own = dirfd(dir);
    while (const dirent* e = readdir(dir)) {
        if (e->d_name[0] != '.' && std::atoi(e->d_name) != own) {
            const QString link = QStringLiteral("/proc/self/fd/") + e->d_name;
            targets << QString::fromLatin1(e->d_name) + " " + QFile::symLinkTarget(link);
        }
    }
    closedir(dir);
    targets.sort();
    return targets;
}

// The names of this process's threads, sorted.
QStringList Threads() {
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(id) + "/comm");
        if (comm.open(QIODevice::ReadOnly)) {
            names << QString::fromUtf8(comm.readAll().trimmed());
        }
    }
    names.sort();
    return names;
}

template <typename Done> bool Loop(Done done, int ms) {
    return bench::Loop(done, ms, 10);
}

struct Sample {
    int transitions;
    double seconds;
    long rssKb;
    int fds;
    QStringList fdTargets;
    QStringList threads;
};

Sample Take(int transitions, double seconds) {
    return {transitions, seconds, VmRssKb(), OpenFds(), FdTargets(), Threads()};
}

double Median(const std::vector<double>& v) {
    return bench::Median(v, 0);
}

struct MemorySample {
    double seconds;
    long rssKb;
    int fds;
    int threads;
};

// The least-squares slope of resident memory over the samples from `from`
// seconds on, in MiB an hour.
double GrowthMibPerHour(const std::vector<MemorySample>& samples, double from) {
    double n = 0, st = 0, sr = 0, stt = 0, str = 0;
    for (const MemorySample& s : samples) {
        if (s.seconds < from) {
            continue;
        }
        const double t = s.seconds / 3600.0;
        const double r = s.rssKb / 1024.0;
        n += 1;
        st += t;
        sr += r;
        stt += t * t;
        str += t * r;
    }
    const double d = n * stt - st * st;
    return n < 2 || d <= 0 ? 0 : (n * str - st * sr) / d;
}

// The timed show: the program's full-screen window goes from file to file
// for `seconds`, failures shown as the user sees them. Returns the status.
int Timed(CountingDevice& device, int files, double seconds) {
    QElapsedTimer clock;
    std::vector<MemorySample> samples;
    int opens = 0;
    const auto sample = [&] {
        samples.push_back(
            {clock.elapsed() / 1000.0, VmRssKb(), OpenFds(), static_cast<int>(Threads().size())});
        const MemorySample& s = samples.back();
        std::printf("  %7.0f s  VmRSS %6.1f MiB  VmSize %7.1f MiB  fds %d  threads %d  opens %d\n",
                    s.seconds, s.rssKb / 1024.0, StatusKb("VmSize") / 1024.0, s.fds, s.threads,
                    opens);
        std::fflush(stdout);
    };
    // A round: as many opens, good or failed, as the folder has files, made
    // by the show.
    long firstRoundKb = -1;
    double firstRoundSeconds = 0;
    qint64 lastOpenMs = 0;
    device.onAnyOpen = [&] {
        lastOpenMs = clock.elapsed();
        if (Form2->Tag == 1 && ++opens == files) {
            firstRoundKb = VmRssKb();
            firstRoundSeconds = clock.elapsed() / 1000.0;
        }
    };

    clock.start();
    forms::Dispatch([] { mainform->videopanelClick(mainform->videopanel); });
    if (Form2->Tag != 1) {
        std::fprintf(stderr, "soak_bench: full-screen mode did not start\n");
        return 1;
    }
    sample();
    QEventLoop soak;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        sample();
        // The timer comes a little early as often as late.
        if (clock.elapsed() + 1000 >= seconds * 1000) {
            soak.quit();
        }
    });
    sampler.start(15000);
    // A show that stops moving on, or leaves full screen, is a finding.
    bool stalled = false;
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        if (clock.elapsed() - lastOpenMs > 20000 || Form2->Tag != 1) {
            stalled = true;
            soak.quit();
        }
    });
    watchdog.start(1000);
    soak.exec();
    watchdog.stop();
    sampler.stop();
    device.onAnyOpen = nullptr;
    const double ran = clock.elapsed() / 1000.0;

    long peakKb = 0;
    int fdsMin = INT32_MAX, fdsMax = 0, threadsMin = INT32_MAX, threadsMax = 0;
    for (const MemorySample& s : samples) {
        peakKb = std::max(peakKb, s.rssKb);
        fdsMin = std::min(fdsMin, s.fds);
        fdsMax = std::max(fdsMax, s.fds);
        threadsMin = std::min(threadsMin, s.threads);
        threadsMax = std::max(threadsMax, s.threads);
    }
    const double window = std::min(3600.0, ran / 2);
    std::printf("timed show: %.0f s, %d files, %d opens (%d failed), %.1f rounds%s\n", ran, files,
                opens, device.failedOpens, double(opens) / files,
                stalled ? " (STALLED or left full screen)" : "");
    std::printf("rss_start_mib=%.1f rss_first_round_mib=%.1f first_round_s=%.0f rss_peak_mib=%.1f "
                "hwm_mib=%.1f rss_end_mib=%.1f\n",
                samples.front().rssKb / 1024.0, firstRoundKb < 0 ? NAN : firstRoundKb / 1024.0,
                firstRoundSeconds, peakKb / 1024.0, StatusKb("VmHWM") / 1024.0,
                samples.back().rssKb / 1024.0);
    std::printf("growth_mib_per_h=%.2f over_last_s=%.0f vmpeak_mib=%.1f fds=%d-%d threads=%d-%d "
                "samples=%lld stalled=%d\n",
                GrowthMibPerHour(samples, ran - window), window, StatusKb("VmPeak") / 1024.0,
                fdsMin, fdsMax, threadsMin, threadsMax, static_cast<long long>(samples.size()),
                stalled ? 1 : 0);
    return stalled ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    // As the player starts: the show is measured with its bounds.
    program::BoundProcess();
    QApplication app(argc, argv);
    const bool timed = argc == 4 && std::strcmp(argv[1], "--seconds") == 0;
    if (!timed && (argc < 2 || argc > 4)) {
        std::fprintf(stderr, "usage: soak_bench FOLDER [TRANSITIONS [WARMUP]]\n"
                             "       soak_bench --seconds N FOLDER\n");
        return 2;
    }
    const double timedSeconds = timed ? std::atof(argv[2]) : 0;
    const QFileInfo folder(QString::fromLocal8Bit(argv[timed ? 3 : 1]));
    const int target = !timed && argc > 2 ? std::atoi(argv[2]) : 1000;
    const int warmup = !timed && argc > 3 ? std::atoi(argv[3]) : std::min(150, target / 2);
    if (!folder.isDir() || target <= 0 || warmup < 0 || warmup >= target ||
        (timed && timedSeconds <= 0)) {
        std::fprintf(stderr, "soak_bench: need a folder, TRANSITIONS > 0, 0 <= WARMUP < it\n");
        return 2;
    }

    QDir::setCurrent(folder.absoluteFilePath());
    forms::TApplication application(QStringLiteral("/usr/bin/videoplayer"));
    QStringList failures;
    if (!timed) {
        application.FailureBox = [&](const QString& text, const QString&) { failures << text; };
    }
    CountingDevice* device = nullptr;
    program::CreateForms([&] {
        media::MpvDeviceOptions options;
        options.audioOutput = QStringLiteral("null");
        options.repaint = forms::RepaintWindows;
        auto d = std::make_unique<CountingDevice>(std::make_unique<media::MpvDevice>(options));
        device = d.get();
        return d;
    });
    mainform->Show();
    QWidget* window = mainform->Handle();
    Loop([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 5000);
    Loop([&] { return mainform->files1->Count() > 0; }, 5000);
    const int files = mainform->files1->Count();
    if (files == 0) {
        std::fprintf(stderr, "soak_bench: no clips in %s\n", qPrintable(folder.filePath()));
        return 1;
    }

    QEventLoop soak;
    QElapsedTimer clock;
    int transitions = 0;
    qint64 lastTransitionMs = 0;
    std::vector<double> openMs;
    Sample warm{};
    Sample end{};
    const int progressEvery = std::max(1, target / 10);
    device->onOpened = [&](const QString&, double ms) {
        // Only the opens of continuous play; the first one is the user's.
        if (Form2->Tag != 1) {
            return;
        }
        ++transitions;
        openMs.push_back(ms);
        lastTransitionMs = clock.elapsed();
        const Sample now = Take(transitions, clock.elapsed() / 1000.0);
        if (transitions == warmup) {
            warm = now;
        }
        if (transitions % progressEvery == 0 || transitions == target) {
            std::printf("  %5d transitions  %7.1f s  VmRSS %7.1f MB  fds %d  threads %lld\n",
                        now.transitions, now.seconds, now.rssKb / 1024.0, now.fds,
                        static_cast<long long>(now.threads.size()));
            std::fflush(stdout);
        }
        if (transitions >= target) {
            end = now;
            soak.quit();
        }
    };

    // The user's part: play the first entry, then click the picture once.
    mainform->files1->ItemIndex = 0;
    forms::Dispatch([] { mainform->playbtn1Click(mainform->playbtn1); });
    if (!mainform->MediaPlayer1->IsOpen()) {
        std::fprintf(stderr, "soak_bench: the first clip did not open: %s\n",
                     qPrintable(failures.join("; ")));
        return 1;
    }
    if (timed) {
        std::printf("soak: %d files in %s, a timed show of %.0f s\n", files,
                    qPrintable(folder.absoluteFilePath()), timedSeconds);
        // The count of transitions is the other mode's.
        device->onOpened = nullptr;
        return Timed(*device, files, timedSeconds);
    }
    std::printf("soak: %d clips in %s, %d transitions, warm-up %d\n", files,
                qPrintable(folder.absoluteFilePath()), target, warmup);
    clock.start();
    const Sample start = Take(0, 0);
    if (warmup == 0) {
        warm = start;
    }
    forms::Dispatch([] { mainform->videopanelClick(mainform->videopanel); });
    if (Form2->Tag != 1) {
        std::fprintf(stderr, "soak_bench: full-screen mode did not start: %s\n",
                     qPrintable(failures.join("; ")));
        return 1;
    }

    // A run that stops moving on is a finding of its own, not a hang.
    bool stalled = false;
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        if (clock.elapsed() - lastTransitionMs > 20000) {
            stalled = true;
            soak.quit();
        }
    });
    watchdog.start(1000);
    if (transitions < target) {
        soak.exec();
    }
    watchdog.stop();
    device->onOpened = nullptr;

    const double seconds = clock.elapsed() / 1000.0;
    if (stalled) {
        end = Take(transitions, seconds);
    }
    const double growthMb = (end.rssKb - warm.rssKb) / 1024.0;
    std::printf("transitions done: %d of %d%s, %.1f laps of the folder, in %.1f s (%.0f ms each; "
                "open median %.1f ms, max %.1f ms)\n",
                transitions, target, stalled ? " (STALLED: none in the last 20 s)" : "",
                double(transitions) / files, seconds,
                transitions ? seconds * 1000 / transitions : 0, Median(openMs),
                openMs.empty() ? 0 : *std::max_element(openMs.begin(), openMs.end()));
    std::printf("VmRSS: %.1f MB at the start of full screen, %.1f MB after %d transitions, %.1f MB "
                "after %d; growth %.2f MB, ratio to the 10 MB limit %.2f\n",
                start.rssKb / 1024.0, warm.rssKb / 1024.0, warm.transitions, end.rssKb / 1024.0,
                end.transitions, growthMb, growthMb / 10.0);
    std::printf("open file descriptors: %d at the start of full screen, %d after %d transitions, "
                "%d after %d: %s\n",
                start.fds, warm.fds, warm.transitions, end.fds, end.transitions,
                warm.fds == end.fds ? "steady" : "CHANGED");
    // Which ones came or went (the clip open at the time shows up as both).
    for (const QString& fd : warm.fds == end.fds ? QStringList() : warm.fdTargets) {
        if (!end.fdTargets.contains(fd)) {
            std::printf("  gone by the end: fd %s\n", qPrintable(fd));
        }
    }
    for (const QString& fd : warm.fds == end.fds ? QStringList() : end.fdTargets) {
        if (!warm.fdTargets.contains(fd)) {
            std::printf("  new at the end: fd %s\n", qPrintable(fd));
        }
    }
    std::printf("threads: %lld at the start of full screen, %lld after %d transitions, %lld after "
                "%d\n",
                static_cast<long long>(start.threads.size()),
                static_cast<long long>(warm.threads.size()), warm.transitions,
                static_cast<long long>(end.threads.size()), end.transitions);
    if (warm.threads.size() != end.threads.size()) {
        std::printf("  after the warm-up: %s\n  at the end: %s\n",
                    qPrintable(warm.threads.join(' ')), qPrintable(end.threads.join(' ')));
    }
    std::printf("failures reported: %lld, failed opens: %d, files loaded by the engine: %d\n",
                static_cast<long long>(failures.size()), device->failedOpens,
                media::MpvDeviceProbe(device->inner()).loads());
    for (const QString& f : failures.mid(0, 5)) {
        std::printf("  failure: %s\n", qPrintable(f));
    }

    program::DestroyForms();
    return stalled ? 1 : 0;
}
