// Drag latency of the position bar in the real program: both windows built
// around the libmpv device, a 1080p file playing in the main window, and a
// drag of the bar's thumb from the left end to the right end, made of mouse
// events that reach the bar's widget from outside the UI thread, as a real
// mouse's do.
//
//   drag_bench CLIP [--input post|xtest] [--rate MOVES_PER_S] [--seconds S]
//              [--trace FILE]
//
// --input post (the default): QMouseEvents posted to the bar's widget by a
//   thread of their own, on a fixed schedule; every move is delivered.
// --input xtest: the pointer is moved and pressed in the X server (XTEST),
//   so the events come through the platform plugin as a real mouse's do; it
//   merges motions that queue up while the UI thread is busy.
// --trace FILE: one CSV line per notification.
//
// For every scroll notification: the time from the moment its input event
// was posted to the moment ScrollBar1Scroll began, and how long it ran. The
// picture counts as having followed the thumb when the media position right
// after the release is the release value, the track notifications sought at
// least three places with the thumb never more than a quarter of the drag
// ahead of the media, and no second of the drag went by without a new frame
// painted.
// Sound goes to the engine's null output. Needs an X display.

#include "BenchLoop.h"
#include "forms/Dispatch.h"
#include "forms/WaitRepaint.h"
#include "media/mpv/MpvDevice.h"
#include "media/mpv/MpvDeviceProbe.h"
#include "media/picture/VideoSurface.h"
#include "program/Program.h"
#include "program/Unit2.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QWindow>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

template <typename Done> bool Loop(Done done, int ms, int everyMs = 5) {
    return bench::Loop(done, ms, everyMs);
}

using bench::Median;

// One mouse event of the drag: what it is, where, and when it was posted.
struct Input {
    QEvent::Type type;
    QPoint local;  // in the bar's coordinates
    QPoint global; // on the screen
    std::int64_t dueNs = 0;
};

// The XTEST calls, found at run time: the bench links nothing beyond the
// program's own libraries, and a machine without the library still runs the
// posted-event mode.
class XTest {
public:
    bool Load() {
        x11_ = dlopen("libX11.so.6", RTLD_NOW);
        xtst_ = dlopen("libXtst.so.6", RTLD_NOW);
        if (x11_ == nullptr || xtst_ == nullptr) {
            return false;
        }
        open_ = reinterpret_cast<OpenFn>(dlsym(x11_, "XOpenDisplay"));
        flush_ = reinterpret_cast<DisplayFn>(dlsym(x11_, "XFlush"));
        close_ = reinterpret_cast<DisplayFn>(dlsym(x11_, "XCloseDisplay"));
        motion_ = reinterpret_cast<MotionFn>(dlsym(xtst_, "XTestFakeMotionEvent"));
        button_ = reinterpret_cast<ButtonFn>(dlsym(xtst_, "XTestFakeButtonEvent"));
        if (!open_ || !flush_ || !close_ || !motion_ || !button_) {
            return false;
        }
        // A connection of its own, used only by the thread that sends input.
        display_ = open_(nullptr);
        return display_ != nullptr;
    }
    ~XTest() {
        if (display_ != nullptr) {
            close_(display_);
        }
    }
    void Move(QPoint at) {
        motion_(display_, -1, at.x(), at.y(), 0);
        flush_(display_);
    }
    void Button(bool press) {
        button_(display_, 1, press ? 1 : 0, 0);
        flush_(display_);
    }

private:
    using OpenFn = void* (*)(const char*);
    using DisplayFn = int (*)(void*);
    using MotionFn = int (*)(void*, int, int, int, unsigned long);
    using ButtonFn = int (*)(void*, unsigned int, int, unsigned long);
    void* x11_ = nullptr;
    void* xtst_ = nullptr;
    void* display_ = nullptr;
    OpenFn open_ = nullptr;
    DisplayFn flush_ = nullptr;
    DisplayFn close_ = nullptr;
    MotionFn motion_ = nullptr;
    ButtonFn button_ = nullptr;
};

// Tells, for each mouse event the bar's widget is about to handle, which
// input of the drag it is: by the event object for posted events, by the
// pointer's place for events from the X server (a merged motion carries the
// place of the last motion merged into it).
class InputWatch : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            current = Find(static_cast<QMouseEvent*>(e));
            // Every input up to the one delivered before this has had its
            // answer; those after it were merged into this one.
            if (current >= 0) {
                oldest = std::min(current, delivered + 1);
                delivered = std::max(delivered, current);
            } else {
                oldest = -1;
            }
            break;
        default:
            break;
        }
        return false;
    }

    bool posted = false;
    std::unordered_map<const QEvent*, int> byEvent;
    std::unordered_map<int, int> moveByX; // global x -> input
    int pressInput = -1;
    int releaseInput = -1;
    int current = -1;
    int oldest = -1;
    int delivered = -1;

private:
    int Find(const QMouseEvent* e) {
        if (posted) {
            // Each is delivered once; a later event may reuse its address.
            const auto it = byEvent.find(e);
            if (it == byEvent.end()) {
                return -1;
            }
            const int input = it->second;
            byEvent.erase(it);
            return input;
        }
        switch (e->type()) {
        case QEvent::MouseButtonPress:
            return pressInput;
        case QEvent::MouseButtonRelease:
            return releaseInput;
        default: {
            const auto it = moveByX.find(static_cast<int>(std::lround(e->globalPosition().x())));
            return it != moveByX.end() ? it->second : -1;
        }
        }
    }
};

struct Notification {
    forms::TScrollCode code;
    int input;           // the input it came of, -1 when unknown
    std::int32_t target; // the bar's value at the call: where the handler seeks
    std::int32_t scrollPos;
    double startMs = 0; // since the press was due
    // From the input it came of; and from the oldest input merged into that
    // one (the first after the one delivered before), which differ only when
    // the platform merged motions.
    double latencyMs = NAN;
    double oldestLatencyMs = NAN;
    double handlerMs = 0;
    std::int64_t painted = 0; // frames painted by the time it began
};

QStyleOptionSlider SliderOption(const QScrollBar* bar) {
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.subControls = QStyle::SC_All;
    opt.activeSubControls = QStyle::SC_None;
    opt.orientation = bar->orientation();
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.singleStep = bar->singleStep();
    opt.pageStep = bar->pageStep();
    opt.upsideDown = bar->invertedAppearance();
    if (bar->orientation() == Qt::Horizontal) {
        opt.state |= QStyle::State_Horizontal;
    }
    return opt;
}

int Usage() {
    std::fprintf(stderr, "usage: drag_bench CLIP [--input post|xtest] [--rate MOVES_PER_S] "
                         "[--seconds S] [--trace FILE]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        return Usage();
    }
    const QFileInfo clip(QString::fromLocal8Bit(argv[1]));
    QString inputMode = QStringLiteral("post");
    double rate = 60;
    double seconds = 3;
    QString traceFile;
    for (int i = 2; i + 1 < argc; i += 2) {
        const QString key = QString::fromLatin1(argv[i]);
        const QString value = QString::fromLocal8Bit(argv[i + 1]);
        if (key == "--input") {
            inputMode = value;
        } else if (key == "--rate") {
            rate = value.toDouble();
        } else if (key == "--seconds") {
            seconds = value.toDouble();
        } else if (key == "--trace") {
            traceFile = value;
        } else {
            return Usage();
        }
    }
    if (argc % 2 != 0 || !clip.isFile() || rate <= 0 || seconds <= 0 ||
        (inputMode != "post" && inputMode != "xtest")) {
        return Usage();
    }
    XTest xtest;
    if (inputMode == "xtest" && !xtest.Load()) {
        std::fprintf(stderr, "drag_bench: no XTEST (libXtst.so.6) on this display\n");
        return 1;
    }

    // The program as it starts, around the libmpv device, in the clip's
    // folder; failure reports are counted instead of shown.
    QDir::setCurrent(clip.absolutePath());
    forms::TApplication application(QStringLiteral("/usr/bin/videoplayer"));
    QStringList failures;
    application.FailureBox = [&](const QString& text, const QString&) { failures << text; };
    media::MpvDevice* device = nullptr;
    program::CreateForms([&] {
        media::MpvDeviceOptions options;
        options.audioOutput = QStringLiteral("null");
        options.repaint = forms::RepaintWindows;
        auto d = std::make_unique<media::MpvDevice>(options);
        device = d.get();
        return d;
    });
    mainform->Show();
    QWidget* window = mainform->Handle();
    Loop([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 5000);
    Loop([&] { return mainform->files1->Count() > 0; }, 5000);
    const int entry = mainform->files1->Items().indexOf(clip.fileName());
    if (entry < 0) {
        std::fprintf(stderr, "drag_bench: %s is not in the file list\n", qPrintable(clip.path()));
        return 1;
    }
    mainform->files1->ItemIndex = entry;
    forms::Dispatch([] { mainform->playbtn1Click(mainform->playbtn1); });
    if (!mainform->MediaPlayer1->IsOpen()) {
        std::fprintf(stderr, "drag_bench: the clip did not open: %s\n",
                     qPrintable(failures.join("; ")));
        return 1;
    }
    // Past the start and its second Play, playing as a user would find it.
    Loop([] { return false; }, 1500);
    const std::int32_t length = mainform->MediaPlayer1->Length;
    const double fps = media::MpvDeviceProbe(*device).engineProperty("container-fps").toDouble();

    auto* bar = qobject_cast<QScrollBar*>(mainform->trackbar1->Handle());
    const QStyleOptionSlider opt = SliderOption(bar);
    const QRect thumb =
        bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar);
    const QRect groove =
        bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarGroove, bar);
    // From the thumb's middle to where its leading edge meets the groove's
    // end, and a few pixels beyond, where the value is Max.
    const QPoint press = thumb.center();
    const int endX =
        press.x() + (groove.left() + groove.width() - thumb.width() - thumb.left()) + 4;
    const int moves = std::max(1, static_cast<int>(std::lround(rate * seconds)));
    const std::int64_t periodNs = static_cast<std::int64_t>(1e9 / rate);
    const QPoint origin = bar->mapToGlobal(QPoint(0, 0));

    std::vector<Input> inputs;
    inputs.push_back({QEvent::MouseButtonPress, press, press + origin});
    for (int i = 1; i <= moves; ++i) {
        const QPoint at(press.x() +
                            static_cast<int>(std::lround(double(endX - press.x()) * i / moves)),
                        press.y());
        inputs.push_back({QEvent::MouseMove, at, at + origin});
    }
    inputs.push_back({QEvent::MouseButtonRelease, inputs.back().local, inputs.back().global});
    auto posted = std::make_unique<std::atomic<std::int64_t>[]>(inputs.size());

    InputWatch watch;
    std::vector<QMouseEvent*> events;
    if (inputMode == "post") {
        watch.posted = true;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            const Input& in = inputs[i];
            const bool isRelease = in.type == QEvent::MouseButtonRelease;
            // Made here, on the UI thread; the sending thread only posts them.
            auto* e = new QMouseEvent(in.type, QPointF(in.local), QPointF(in.global),
                                      in.type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                                      isRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            events.push_back(e);
            watch.byEvent[e] = static_cast<int>(i);
        }
    } else {
        watch.pressInput = 0;
        watch.releaseInput = static_cast<int>(inputs.size()) - 1;
        for (std::size_t i = 1; i + 1 < inputs.size(); ++i) {
            watch.moveByX[inputs[i].global.x()] = static_cast<int>(i);
        }
        xtest.Move(inputs.front().global);
        Loop([] { return false; }, 200);
    }
    bar->installEventFilter(&watch);

    // ScrollBar1Scroll as the bar calls it, timed.
    std::vector<Notification> notes;
    bool armed = true;
    bool ended = false;
    std::int32_t releaseValue = -1;
    std::int32_t positionAfterRelease = -1;
    std::int64_t paintedAtEnd = 0;
    std::int64_t renderedAtEnd = 0;
    std::int64_t endNs = 0;
    std::int64_t startNs = 0;
    const forms::TScrollEvent original = mainform->trackbar1->OnScroll;
    mainform->trackbar1->OnScroll = [&](forms::TObject* s, forms::TScrollCode code, int& pos) {
        const std::int64_t start = NowNs();
        if (!armed) {
            original(s, code, pos);
            return;
        }
        Notification n{code, watch.current, mainform->trackbar1->Position, pos};
        n.startMs = (start - startNs) / 1e6;
        n.painted = media::MpvDeviceProbe(*device).surface()->framesPainted();
        if (n.input >= 0) {
            n.latencyMs = (start - posted[n.input].load()) / 1e6;
            n.oldestLatencyMs = (start - posted[watch.oldest].load()) / 1e6;
        }
        const auto finish = [&] {
            n.handlerMs = (NowNs() - start) / 1e6;
            notes.push_back(n);
        };
        try {
            original(s, code, pos);
        } catch (...) {
            finish();
            throw;
        }
        finish();
        if (code == forms::scPosition) {
            releaseValue = pos;
        } else if (code == forms::scEndScroll) {
            positionAfterRelease = mainform->MediaPlayer1->Position;
            paintedAtEnd = media::MpvDeviceProbe(*device).surface()->framesPainted();
            renderedAtEnd = media::MpvDeviceProbe(*device).framesRendered();
            endNs = NowNs();
            ended = true;
            armed = false;
        }
    };

    // The main timer's ticks during the drag, and those that put the media
    // position back into the bar in place of the thumb's value.
    int ticks = 0;
    int ticksMovedBar = 0;
    const forms::TNotifyEvent originalTick = mainform->Timer1->OnTimer;
    mainform->Timer1->OnTimer = [&](forms::TObject* s) {
        const std::int32_t before = mainform->trackbar1->Position;
        originalTick(s);
        if (armed && startNs != 0) {
            ++ticks;
            ticksMovedBar += mainform->trackbar1->Position != before;
        }
    };

    const std::int64_t painted0 = media::MpvDeviceProbe(*device).surface()->framesPainted();
    const std::int64_t rendered0 = media::MpvDeviceProbe(*device).framesRendered();
    startNs = NowNs() + 50'000'000;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        inputs[i].dueNs = startNs + static_cast<std::int64_t>(i) * periodNs;
    }
    // The mouse does not wait for the UI thread: its events come on their
    // own schedule, from a thread of their own.
    std::thread sender([&] {
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            std::this_thread::sleep_until(
                Clock::time_point(std::chrono::nanoseconds(inputs[i].dueNs)));
            posted[i] = NowNs();
            if (!events.empty()) {
                QCoreApplication::postEvent(bar, events[i]);
            } else if (inputs[i].type == QEvent::MouseMove) {
                xtest.Move(inputs[i].global);
            } else {
                xtest.Button(inputs[i].type == QEvent::MouseButtonPress);
            }
        }
    });
    const bool finished = Loop([&] { return ended; }, static_cast<int>(seconds * 1000) + 600000);
    sender.join();
    armed = false;
    if (!finished) {
        std::printf("drag_bench: the drag did not end within 10 minutes (%zu notifications)\n",
                    notes.size());
        return 1;
    }
    // How long the engine took to stand exactly where the thumb was let go.
    const bool landed = Loop([&] { return !media::MpvDeviceProbe(*device).seeking(); }, 10000);
    const double landedMs = (NowNs() - endNs) / 1e6;
    // A last look: the third tick's Play, and what the picture does after it.
    Loop([] { return false; }, 500);

    std::vector<double> latency;
    std::vector<double> oldest;
    std::vector<double> handler;
    int tracks = 0;
    int positions = 0;
    int ends = 0;
    int unknown = 0;
    double handlerTotal = 0;
    for (const Notification& n : notes) {
        tracks += n.code == forms::scTrack;
        positions += n.code == forms::scPosition;
        ends += n.code == forms::scEndScroll;
        if (std::isnan(n.latencyMs)) {
            ++unknown;
        } else {
            latency.push_back(n.latencyMs);
            oldest.push_back(n.oldestLatencyMs);
        }
        handler.push_back(n.handlerMs);
        handlerTotal += n.handlerMs;
    }
    const auto max = [](const std::vector<double>& v) {
        return v.empty() ? NAN : *std::max_element(v.begin(), v.end());
    };
    const double maxLatency = max(oldest);
    // Where the media went during the drag: the targets of the track
    // notifications, and how far the thumb was ahead of the media at each.
    std::vector<std::int32_t> targets;
    std::int32_t thumb0 = 0;
    std::int32_t maxLag = 0;
    for (const Notification& n : notes) {
        if (n.code == forms::scTrack) {
            targets.push_back(n.target);
            maxLag = std::max(maxLag, n.scrollPos - n.target);
        }
    }
    if (!targets.empty()) {
        thumb0 = targets.front();
    }
    // The longest stretch of the drag in which no new frame was painted:
    // frames are painted only between notifications, never during one.
    double lastFrameMs = 0;
    double longestStill = 0;
    std::int64_t paintedBefore = painted0;
    for (const Notification& n : notes) {
        if (n.painted > paintedBefore) {
            lastFrameMs = n.startMs;
            paintedBefore = n.painted;
        }
        longestStill = std::max(longestStill, n.startMs - lastFrameMs);
    }
    std::sort(targets.begin(), targets.end());
    const auto distinct = std::unique(targets.begin(), targets.end()) - targets.begin();
    const std::int32_t span = std::max<std::int32_t>(1, mainform->trackbar1->Max - thumb0);
    const bool followed = ends == 1 && positionAfterRelease == releaseValue && distinct >= 3 &&
                          maxLag <= span / 4 && longestStill <= 1000;

    std::printf("clip: %s, %.1f s at %.2f fps; bar %d px wide, Max %d; input %s: %d moves at "
                "%.0f/s over %.2f s\n",
                qPrintable(clip.fileName()), length / 1000.0, fps, bar->width(),
                static_cast<int>(mainform->trackbar1->Max), qPrintable(inputMode), moves, rate,
                moves / rate);
    std::printf("notifications: %zu (track %d, position %d, end of scroll %d), %d without a known "
                "input; failures reported: %lld\n",
                notes.size(), tracks, positions, ends, unknown,
                static_cast<long long>(failures.size()));
    // A notification's input is the oldest one it answers: a motion merged
    // into a later one waited from its own posting, not from the later one's.
    std::printf("latency from input to ScrollBar1Scroll: median %.1f ms, max %.1f ms; ratio of "
                "max to the 100 ms target: %.2f (from the newest input merged into each: median "
                "%.1f ms, max %.1f ms)\n",
                Median(oldest), maxLatency, maxLatency / 100.0, Median(latency), max(latency));
    std::printf("ScrollBar1Scroll (its seek) ran: median %.1f ms, max %.1f ms, %.1f s in all; the "
                "drag took %.2f s to handle, from the press to the end of scroll (%.2f s of "
                "input)\n",
                Median(handler), max(handler), handlerTotal / 1000.0, (endNs - startNs) / 1e9,
                (moves + 1) / rate);
    std::printf("main timer during the drag: %d ticks, %d of them put the media position back "
                "into the bar\n",
                ticks, ticksMovedBar);
    std::printf("picture: %lld frames painted during the drag (%lld rendered), at most %.0f ms "
                "without a new one; the track notifications sought %lld distinct places, the "
                "thumb ahead of the media by up to %d ms (%.0f%% of the drag); media position "
                "after the release %d, release value %d, Max %d: %s\n",
                static_cast<long long>(paintedAtEnd - painted0),
                static_cast<long long>(renderedAtEnd - rendered0), longestStill,
                static_cast<long long>(distinct), maxLag, 100.0 * maxLag / span,
                positionAfterRelease, releaseValue, static_cast<int>(mainform->trackbar1->Max),
                followed ? "followed the thumb" : "did NOT follow the thumb");
    if (landed) {
        std::printf("exact landing at the release value: %.0f ms after the end of scroll\n",
                    landedMs);
    } else {
        std::printf("exact landing at the release value: none within 10 s\n");
    }
    if (!traceFile.isEmpty()) {
        QFile f(traceFile);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            f.write("code,input,target,scroll_pos,start_ms,latency_ms,oldest_latency_ms,"
                    "handler_ms\n");
            for (const Notification& n : notes) {
                f.write(QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8\n")
                            .arg(n.code)
                            .arg(n.input)
                            .arg(n.target)
                            .arg(n.scrollPos)
                            .arg(n.startMs, 0, 'f', 1)
                            .arg(n.latencyMs, 0, 'f', 1)
                            .arg(n.oldestLatencyMs, 0, 'f', 1)
                            .arg(n.handlerMs, 0, 'f', 1)
                            .toLatin1());
            }
        }
    }
    mainform->trackbar1->OnScroll = original;
    mainform->Timer1->OnTimer = originalTick;
    bar->removeEventFilter(&watch);
    program::DestroyForms();
    return 0;
}
