// An OpenGL renderer whose first frame cannot be drawn gives way to the
// software renderer on the same core: the file plays on from the frame it
// stood at, the picture comes back, and the operator's log says why, once.
//
// OpenGL needs a window system, which Qt's offscreen platform is not: the
// test runs on an X server of its own (Xvfb), with the OpenGL renderer
// forced on Mesa's software GL, as the end-to-end tests force it.

#include "MediaClips.h"

#include "media/mpv/MpvDeviceFactory.h"
#include "media/picture/MpvGlRenderer.h"

#include <QElapsedTimer>
#include <QTemporaryFile>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <iostream>
#include <string>

using namespace media_test;

namespace {

constexpr char kFellBack[] = "picture: software (OpenGL failed at the first frame)";

// Starts Xvfb, which ends with this process; returns its display, empty when
// it did not start.
QByteArray StartXServer() {
    int fds[2];
    if (::pipe(fds) != 0) {
        return {};
    }
    const std::string fd = std::to_string(fds[1]);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::close(fds[0]);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24",
                 "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    QByteArray number;
    pollfd wait{fds[0], POLLIN, 0};
    char chunk[16];
    while (pid > 0 && !number.endsWith('\n') && ::poll(&wait, 1, 10000) > 0) {
        const ssize_t got = ::read(fds[0], chunk, sizeof chunk);
        if (got <= 0) {
            break;
        }
        number.append(chunk, got);
    }
    ::close(fds[0]);
    return number.endsWith('\n') ? ':' + number.trimmed() : QByteArray();
}

// What this process writes to stderr (the operator's log among it) goes to a
// file while the object lives.
class StderrCapture {
public:
    StderrCapture() {
        file_.open();
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(file_.handle(), STDERR_FILENO);
    }
    ~StderrCapture() {
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    QString text() {
        std::fflush(stderr);
        QFile read(file_.fileName());
        return read.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(read.readAll()) : QString();
    }

private:
    QTemporaryFile file_;
    int saved_ = -1;
};

class GlFallbackTest : public MediaTest {
protected:
    static void SetUpTestSuite() {
        display_ = StartXServer();
        if (display_.isEmpty()) {
            return;
        }
        // Before the application: the platform and its GL are chosen as it
        // starts, as the player chooses them.
        qputenv("DISPLAY", display_);
        qputenv("QT_QPA_PLATFORM", "xcb");
        qunsetenv("WAYLAND_DISPLAY");
        qputenv("VIDEOPLAYER_RENDER", "gl");
        qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
        media::PrepareVideoOutput();
    }

    void SetUp() override {
        if (display_.isEmpty()) {
            GTEST_SKIP() << "no X server: Xvfb did not start";
        }
        MediaTest::SetUp();
    }

    static inline QByteArray display_;
};

TEST_F(GlFallbackTest, AFirstFrameThatFailsLeavesTheSoftwarePictureAtTheSamePlace) {
#ifdef VIDEOPLAYER_SANITIZED
    constexpr int kBound = 30000;
#else
    constexpr int kBound = 5000;
#endif
    StderrCapture log;
    media::MpvGlRenderer::failFirstFrame = true;
    auto device = SilentDevice();
    QWidget window;
    window.resize(320, 240);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QString error;
    ASSERT_TRUE(device->open(Clip(QStringLiteral("long/long.avi")), error)) << error.toStdString();
    ASSERT_EQ(Probe(device).surface(), nullptr)
        << "OpenGL does not draw the picture: " << log.text().toStdString();
    // Playing before the picture is shown, so that the first frame drawn is
    // one well after the file's start.
    ASSERT_TRUE(device->play());
    ASSERT_TRUE(WaitFor([&] { return device->position() >= 1000; }, kBound));
    const std::int32_t shownAt = device->position();
    device->setWindow(&window);

    // The switch logs its line as it takes the video off; the position read
    // last before that is where the file stood when its frame failed.
    QElapsedTimer clock;
    clock.start();
    qint64 failedMs = -1;
    std::int32_t failedAt = shownAt;
    qint64 failedAtMs = 0;
    const bool fellBack = WaitFor(
        [&] {
            if (failedMs < 0 && log.text().contains(QLatin1String(kFellBack))) {
                failedMs = clock.elapsed();
            } else if (failedMs < 0) {
                failedAtMs = clock.elapsed();
                failedAt = device->position();
            }
            return failedMs >= 0 && Probe(device).surface() != nullptr &&
                   Probe(device).surface()->framesPainted() >= 1;
        },
        kBound);
    const qint64 pictureMs = clock.elapsed();
    const std::int32_t pictureAt = device->position();
    ASSERT_TRUE(fellBack) << "no software picture after the failed first frame: "
                          << log.text().toStdString();
    std::cout << "the first frame failed at " << failedAt << " ms into the file, " << failedAtMs
              << " to " << failedMs << " ms after the window was given; the "
              << "software picture came at " << pictureMs << " ms, at " << pictureAt
              << " ms into the file" << std::endl;

    // Neither back to the start nor on past the time the switch took.
    EXPECT_GE(pictureAt, failedAt - 2 * kFrameMs) << "the file went back after the switch";
    EXPECT_LE(pictureAt, failedAt + (pictureMs - failedAtMs) + 2 * kFrameMs)
        << "the file jumped ahead after the switch";
    EXPECT_EQ(Probe(device).surface()->parentWidget(), &window)
        << "the picture is where the old one was";
    EXPECT_TRUE(Probe(device).surface()->isVisible());

    // It plays on, the software renderer drawing.
    const std::int64_t frames = Probe(device).framesRendered();
    EXPECT_TRUE(WaitFor([&] { return device->position() >= pictureAt + 500; }, kBound))
        << "the file stopped at " << device->position() << " ms";
    EXPECT_TRUE(WaitFor([&] { return Probe(device).framesRendered() >= frames + 5; }, kBound))
        << Probe(device).framesRendered() << " frames rendered, " << frames << " at the switch";
    EXPECT_EQ(device->mode(), media::Playing);
    EXPECT_FALSE(Probe(device).seeking());
    EXPECT_EQ(log.text().count(QLatin1String(kFellBack)), 1) << log.text().toStdString();
    device->close();
    media::MpvGlRenderer::failFirstFrame = false;
}

} // namespace
