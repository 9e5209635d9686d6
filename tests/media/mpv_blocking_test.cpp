// Files that block whoever reads them: a pipe in a clip's place, and a file
// on a mount that stops answering. The open gives up within its bound with a
// clear text, the window goes on painting meanwhile and nothing else runs,
// the device plays the next clip (on a fresh engine core where the old one
// is stuck), and once the mount is gone nothing of the file stays open.

#include "MediaClips.h"

#include "media/FileCheck.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using media::MpvDevice;
using namespace media_test;

namespace {

// A device whose open bound runs on a clock of the test's: the steady clock,
// moved on by a fifth of the bound at each of the device's repaints while
// the test drives it. Repaints come only while a call waits, every 100 ms
// after the first 200, so an open that hangs runs out of its 10 s at the
// fifth, some 0.6 s in, having done all it does over a whole bound.
struct DrivenDevice {
    std::int64_t offset = 0;
    bool driving = false;
    std::unique_ptr<MpvDevice> device;

    static constexpr std::int64_t kStepMs = media::kOpenTimeoutMs / 5;

    DrivenDevice() {
        media::MpvDeviceOptions options;
        options.audioOutput = QStringLiteral("null");
        options.clock = [this] { return now(); };
        options.repaint = [this] {
            const bool painted = forms::RepaintWindows();
            if (driving) {
                offset += kStepMs;
            }
            return painted;
        };
        device = std::make_unique<MpvDevice>(options);
    }
    std::int64_t now() const { return media::SteadyNowMs() + offset; }
    MpvDevice* operator->() const { return device.get(); }
};

using media_test::Probe;
media::MpvDeviceProbe Probe(const DrivenDevice& driven) {
    return media::MpvDeviceProbe(*driven.device);
}

// How long a call may take is checked only in the plain build: under a
// sanitizer every call runs several times slower, on a shared machine, and a
// bound with a margin of half a second would fail by chance. There the checks
// of what the call did stand alone: it returned (a stuck one never would),
// the window painted meanwhile, the state after it.
#ifdef VIDEOPLAYER_SANITIZED
constexpr bool kTimeBounds = false;
#else
constexpr bool kTimeBounds = true;
#endif

// A mount of tests/support/stallfs.py. Ending it (when the object goes)
// fails every request it left hanging, which frees the threads waiting on
// them.
class StallMount {
public:
    ~StallMount() { stop(); }

    // Serves `files` ("name=source:how", see stallfs.py) at `dir`. Returns
    // why it cannot run here, or an empty string.
    QString start(const QString& dir, const QStringList& files) {
        if (geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0) {
            return QStringLiteral("mounting a test file system needs root and /dev/fuse");
        }
        dir_ = dir;
        QDir().mkpath(dir);
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_.start(QStringLiteral("python3"),
                      QStringList{QStringLiteral(SOURCE_DIR "/tests/support/stallfs.py"), dir} +
                          files);
        if (!server_.waitForReadyRead(10000) || !server_.readLine().startsWith("ready")) {
            stop();
            return QStringLiteral("stallfs.py did not mount");
        }
        return {};
    }

    QString path(const char* name) const { return dir_ + QLatin1Char('/') + QLatin1String(name); }
    qint64 pid() const { return server_.processId(); }

    void stop() {
        if (server_.state() == QProcess::NotRunning) {
            return;
        }
        // Its standard input closing ends it.
        server_.closeWriteChannel();
        if (!server_.waitForFinished(5000)) {
            server_.kill();
            server_.waitForFinished(5000);
        }
    }

private:
    QString dir_;
    QProcess server_;
};

// This process's file descriptors whose target ends with `name`.
int OpenFilesNamed(const QString& name) {
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::AllEntries | QDir::System)) {
        if (fd.symLinkTarget().endsWith(name)) {
            ++count;
        }
    }
    return count;
}

// A window that counts its paints.
class Window : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter(this).fillRect(rect(), Qt::darkCyan);
    }
};

struct Stuck {
    const char* name;
    // The blocking file: a pipe ("fifo", "fifo+writer"), or a stallfs file
    // as "source:how".
    const char* file;
    const char* expected;
    bool waits;    // the open runs to its bound (else it fails at once)
    bool replaces; // the engine core is stuck and replaced
};

class StuckFileTest : public MediaTest, public ::testing::WithParamInterface<Stuck> {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        ASSERT_TRUE(dir_.isValid());
    }

    QTemporaryDir dir_;
};

TEST_P(StuckFileTest, GivesUpInTimeAndTheNextClipPlays) {
    const Stuck& row = GetParam();
    const QString name = QStringLiteral("stuck.avi");
    StallMount mount;
    QString path = dir_.filePath(name);
    int writer = -1;
    const std::string file = row.file;
    if (file.rfind("fifo", 0) == 0) {
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        if (file == "fifo+writer") {
            // Read and write: it opens without waiting for a reader, and this
            // end never writes.
            writer = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK);
            ASSERT_GE(writer, 0);
        }
    } else {
        const QString source = Clip(QString::fromStdString(file.substr(0, file.find(':'))));
        const QString how = QString::fromStdString(file.substr(file.find(':') + 1));
        const QString problem =
            mount.start(dir_.filePath(QStringLiteral("mnt")),
                        {name + QLatin1Char('=') + source + QLatin1Char(':') + how});
        if (!problem.isEmpty()) {
            GTEST_SKIP() << problem.toStdString();
        }
        path = mount.path("stuck.avi");
        // The mount answers the listing, as it did when the file list was read.
        ASSERT_TRUE(QDir(dir_.filePath(QStringLiteral("mnt"))).entryList().contains(name));
    }

    DrivenDevice device;
    Window window;
    window.resize(320, 240);
    window.show();
    // A picture first, so that the surface exists before any core is replaced.
    QString error;
    ASSERT_TRUE(device->open(Clip(QStringLiteral("clip.avi")), error)) << error.toStdString();
    device->setWindow(&window);
    ASSERT_TRUE(device->play());
    ASSERT_TRUE(WaitFor([&] { return Probe(device).surface()->framesPainted() > 0; }, 3000));
    const media::VideoSurface* surface = Probe(device).surface();

    // Nothing but paints may run while the open waits: not the program's
    // timers, not a queued call.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    bool queued = false;
    QMetaObject::invokeMethod(
        &window, [&] { queued = true; }, Qt::QueuedConnection);
    // A change the handler made just before the open is painted during it.
    window.update();
    const int paintsBefore = window.paints;
    const int waitPaintsBefore = Probe(device).waitPaints();

    // The device's own bound, on the clock the test drives.
    device.driving = true;
    const std::int64_t start = device.now();
    EXPECT_FALSE(device->open(path, error));
    const std::int64_t took = device.now() - start;
    device.driving = false;
    EXPECT_EQ(error, QString::fromLatin1(row.expected));
    EXPECT_FALSE(device->isOpen());
    EXPECT_EQ(device->mode(), media::NotReady);
    EXPECT_EQ(ticks, 0);
    EXPECT_FALSE(queued);
    if (row.waits) {
        EXPECT_GE(took, media::kOpenTimeoutMs);
        if (kTimeBounds) {
            // Given up at the first look after the bound passed.
            EXPECT_LT(took, media::kOpenTimeoutMs + DrivenDevice::kStepMs);
        }
        EXPECT_GT(window.paints, paintsBefore);
        // The windows are shown again every so often over the wait.
        EXPECT_GE(Probe(device).waitPaints() - waitPaintsBefore, 5);
    } else if (kTimeBounds) {
        EXPECT_LT(took, 1000);
    }
    timer.stop();
    if (row.replaces) {
        // The core left behind still reads the file: proof that it was stuck.
        EXPECT_GE(OpenFilesNamed(name), 1);
    }

    // The next clip opens in time, plays and shows its picture on the same
    // surface, whatever core now draws it.
    const QString red = Clip(QStringLiteral("colors/1-red.mpg"));
    // The operator's log says when a core was replaced, and only then.
    testing::internal::CaptureStderr();
    const bool opened = device->open(red, error);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(opened) << error.toStdString();
    EXPECT_EQ(Probe(device).engines(), row.replaces ? 2 : 1);
    EXPECT_EQ(log.find("engine stuck in a read, replaced") != std::string::npos, row.replaces)
        << log;
    EXPECT_LE(std::abs(device->length() - ProbeDurationMs(red)), kFrameMs);
    device->setWindow(&window);
    ASSERT_TRUE(device->play());
    EXPECT_TRUE(WaitFor([&] { return device->position() > 300; }, 3000));
    EXPECT_EQ(Probe(device).surface(), surface);
    ASSERT_TRUE(Probe(device).surface()->hasFrame());
    const QImage frame = Probe(device).surface()->grab().toImage();
    const QColor centre = frame.pixelColor(frame.width() / 2, frame.height() / 2);
    EXPECT_GT(centre.red(), 150) << centre.name().toStdString();
    EXPECT_LT(centre.green(), 90) << centre.name().toStdString();
    device->close();

    // Once the mount is gone, its reads fail and whatever waited on them
    // ends: no look at the file, no core, no descriptor of it is left.
    if (writer >= 0) {
        ::close(writer);
    }
    mount.stop();
    EXPECT_TRUE(WaitFor(
        [] { return media::MpvDeviceProbe::EnginesStopping() == 0 && media::FileChecksOut() == 0; },
        5000))
        << media::MpvDeviceProbe::EnginesStopping() << " cores, " << media::FileChecksOut()
        << " looks";
    EXPECT_EQ(OpenFilesNamed(name), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, StuckFileTest,
                         ::testing::Values(
                             // A clip's name taken by a pipe: told apart at once, as no media file.
                             Stuck{"fifo_without_writer", "fifo", "Not a media file", false, false},
                             Stuck{"fifo_with_a_writer_that_never_writes", "fifo+writer",
                                   "Not a media file", false, false},
                             // A mount that stops answering, at each step of reaching the file.
                             // Where the device's own look hangs, the engine never saw the file.
                             Stuck{"mount_hangs_on_the_name", "clip.avi:stat",
                                   "Timed out opening the file", true, false},
                             Stuck{"mount_hangs_on_opening", "clip.avi:open",
                                   "Timed out opening the file", true, false},
                             // Where the engine's reads hang, its core is stuck for good.
                             Stuck{"mount_hangs_on_the_first_read", "clip.avi:read",
                                   "Timed out opening the file", true, true},
                             Stuck{"mount_hangs_after_the_header", "long/long.avi:read@131072",
                                   "Timed out opening the file", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The mount stops answering once the file is open, while the engine reads
// ahead: the close that follows cannot make the core let go, and the device
// goes on with a fresh one.
TEST_F(MediaTest, AMountThatStopsAfterTheOpenCostsOneCloseBound) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The header, the first megabyte and the index at the end are answered;
    // the engine reads on from there right after the open.
    const QString source = Clip(QStringLiteral("long/long.avi"));
    const qint64 size = QFileInfo(source).size();
    StallMount mount;
    const QString problem = mount.start(
        dir.filePath(QStringLiteral("mnt")),
        {QStringLiteral("dying.avi=%1:read@%2-%3").arg(source).arg(1 << 20).arg(size - 200000)});
    if (!problem.isEmpty()) {
        GTEST_SKIP() << problem.toStdString();
    }
    auto device = SilentDevice();
    QString error;
    ASSERT_TRUE(device->open(mount.path("dying.avi"), error)) << error.toStdString();
    ASSERT_TRUE(device->play());
    testing_support::Pump(300);

    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(device->close());
    EXPECT_FALSE(device->isOpen());
    if (kTimeBounds) {
        EXPECT_LE(clock.elapsed(), media::kCommandTimeoutMs + 1000);
    }
    EXPECT_EQ(Probe(device).engines(), 2);

    const QString clip = Clip(QStringLiteral("clip.mpg"));
    ASSERT_TRUE(device->open(clip, error)) << error.toStdString();
    ASSERT_TRUE(device->play());
    EXPECT_TRUE(WaitFor([&] { return device->position() > 300; }, 3000));
    EXPECT_EQ(Probe(device).engineProperty("path").toString(), clip);

    mount.stop();
    EXPECT_TRUE(WaitFor([] { return media::MpvDeviceProbe::EnginesStopping() == 0; }, 5000));
}

// A seek into a part of the file that never comes: the seek does not wait
// for it, the position reads the target until the bound of a command has
// passed and the engine's own position after it, and the file still closes.
// (Not waiting for ever matters more than where the engine says it is: a
// core in such a read answers with the target.)
TEST_F(MediaTest, ASeekIntoAPartThatNeverComesDoesNotHold) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = Clip(QStringLiteral("long/long.avi"));
    const qint64 size = QFileInfo(source).size();
    StallMount mount;
    // The first and last fifths are answered (the header, the index), the
    // middle hangs.
    const QString problem = mount.start(
        dir.filePath(QStringLiteral("mnt")),
        {QStringLiteral("holed.avi=%1:read@%2-%3").arg(source).arg(size / 5).arg(size * 4 / 5)});
    if (!problem.isEmpty()) {
        GTEST_SKIP() << problem.toStdString();
    }
    auto device = SilentDevice();
    QString error;
    ASSERT_TRUE(device->open(mount.path("holed.avi"), error)) << error.toStdString();
    const std::int32_t target = device->length() / 2;

    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(device->seek(target));
    if (kTimeBounds) {
        EXPECT_LT(clock.elapsed(), 500);
    }
    EXPECT_EQ(device->position(), target);
    EXPECT_TRUE(Probe(device).seeking());
    testing_support::Pump(media::kCommandTimeoutMs / 2);
    EXPECT_EQ(device->position(), target);
    EXPECT_TRUE(Probe(device).seeking());
    // Then the device stops waiting for it and goes by what the engine says.
    ASSERT_TRUE(WaitFor([&] { return !Probe(device).seeking(); }, media::kCommandTimeoutMs));
    const double engine = Probe(device).engineProperty("time-pos").toDouble();
    EXPECT_EQ(device->position(), static_cast<std::int32_t>(std::floor(engine * 1000.0 + 1e-6)));
    EXPECT_EQ(device->mode(), media::Stopped);

    EXPECT_TRUE(device->close());
    mount.stop();
    EXPECT_TRUE(WaitFor([] { return media::MpvDeviceProbe::EnginesStopping() == 0; }, 5000));
}

// The program ends right after an open ran out of time on such a file: the
// device goes without waiting for the stuck core, which would wait for ever.
TEST_F(MediaTest, ADeviceGoesWithoutWaitingForAStuckCore) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    StallMount mount;
    const QString problem =
        mount.start(dir.filePath(QStringLiteral("mnt")),
                    {QStringLiteral("stuck.avi=%1:read").arg(Clip(QStringLiteral("clip.avi")))});
    if (!problem.isEmpty()) {
        GTEST_SKIP() << problem.toStdString();
    }
    // Should the device wait all the same, the mount goes after a while, so
    // that the test fails on the time it took instead of hanging.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool fired = false;
    const qint64 server = mount.pid();
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!finished.wait_for(lock, std::chrono::seconds(8), [&] { return done; })) {
            fired = true;
            ::kill(static_cast<pid_t>(server), SIGTERM);
        }
    });

    DrivenDevice device;
    QString error;
    device.driving = true;
    EXPECT_FALSE(device->open(mount.path("stuck.avi"), error));
    device.driving = false;
    EXPECT_EQ(error, QStringLiteral("Timed out opening the file"));
    QElapsedTimer clock;
    clock.start();
    device.device.reset();
    const qint64 took = clock.elapsed();
    if (kTimeBounds) {
        EXPECT_LE(took, media::kLetGoMs + 500);
    }
    EXPECT_EQ(media::MpvDeviceProbe::EnginesStopping(), 1);
    {
        const std::lock_guard<std::mutex> lock(mutex);
        done = true;
        // Whatever the build's speed: had the device waited for the core,
        // only the end of the mount would have let it go.
        EXPECT_FALSE(fired) << "the device waited " << took << " ms for the stuck core";
    }
    finished.notify_all();
    watchdog.join();

    mount.stop();
    EXPECT_TRUE(WaitFor([] { return media::MpvDeviceProbe::EnginesStopping() == 0; }, 5000));
}

} // namespace
