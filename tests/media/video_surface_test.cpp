// The picture of the libmpv device: where it is drawn, how it fits, what a
// sound-only file shows, moving it between windows, and clicks through it.

#include "MediaClips.h"
#include "support/TestApp.h"

#include "common/PaintHealth.h"
#include "media/MediaPlayer.h"
#include "media/VideoSurface.h"

#include <QImage>
#include <QMouseEvent>
#include <QPalette>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <cstdlib>

using media::VideoSurface;
using namespace media_test;

namespace {

// The windows' own colour, which no clip shows.
const QColor kBackground(128, 0, 128);

class Window : public QWidget {
public:
    explicit Window(QWidget* parent = nullptr) : QWidget(parent) {
        QPalette p = palette();
        p.setColor(QPalette::Window, kBackground);
        setPalette(p);
        setAutoFillBackground(true);
    }
    int clicks = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++clicks; }
};

bool Near(QColor a, QColor b, int tolerance = 48) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

::testing::AssertionResult ColourAt(QWidget& w, QPoint p, QColor expected) {
    const QColor got = w.grab().toImage().pixelColor(p);
    if (Near(got, expected)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "at " << p.x() << "," << p.y() << " got " << got.name().toStdString() << ", expected "
           << expected.name().toStdString();
}

class SurfaceTest : public PlayerTest {
protected:
    void Play(const QString& name, QWidget& window, QRect rect) {
        player_->Display = &window;
        player_->FileName = Clip(name);
        player_->Open();
        player_->DisplayRect = rect;
        player_->Play();
    }

    bool WaitForFrame() {
        return WaitFor([&] { return device_->surface()->framesPainted() > 0; }, 3000);
    }
};

struct Colour {
    const char* file;
    QColor colour;
};

class ColourTest : public SurfaceTest, public ::testing::WithParamInterface<Colour> {};

// The picture fills the rectangle it is given, aspect ratio kept, black
// around it; the rest of the window stays the window's.
TEST_P(ColourTest, FillsItsRectangleKeepingTheAspectRatio) {
    Window window;
    window.resize(400, 300);
    window.show();
    // 4:3 pictures in a 2:1 rectangle: bars left and right.
    const QRect rect(20, 40, 240, 120);
    Play(QString::fromLatin1(GetParam().file), window, rect);
    ASSERT_TRUE(WaitForFrame());
    testing_support::Pump(100);

    EXPECT_TRUE(ColourAt(window, rect.center(), GetParam().colour));
    const int barWidth = (rect.width() - rect.height() * 4 / 3) / 2;
    EXPECT_TRUE(
        ColourAt(window, rect.topLeft() + QPoint(barWidth / 2, rect.height() / 2), Qt::black));
    EXPECT_TRUE(
        ColourAt(window, rect.topRight() + QPoint(-barWidth / 2, rect.height() / 2), Qt::black));
    EXPECT_TRUE(ColourAt(window, rect.topLeft() + QPoint(barWidth + 4, 4), GetParam().colour));
    EXPECT_TRUE(ColourAt(window, QPoint(10, 10), kBackground));
    EXPECT_TRUE(ColourAt(window, QPoint(300, 250), kBackground));
}

INSTANTIATE_TEST_SUITE_P(Clips, ColourTest,
                         ::testing::Values(Colour{"colors/1-red.mpg", QColor(255, 0, 0)},
                                           Colour{"colors/2-green.mpeg", QColor(0, 255, 0)},
                                           Colour{"colors/3-blue.avi", QColor(0, 0, 255)}));

TEST_F(SurfaceTest, ASoundOnlyFileDrawsNothing) {
    Window window;
    window.resize(320, 240);
    window.show();
    // A picture first, so that there is one to take away.
    Play(QStringLiteral("colors/1-red.mpg"), window, window.rect());
    ASSERT_TRUE(WaitForFrame());
    Play(QStringLiteral("sound-only.mpg"), window, window.rect());
    testing_support::Pump(300);
    EXPECT_EQ(player_->Mode(), media::Playing);
    EXPECT_TRUE(device_->surface()->isHidden());
    EXPECT_TRUE(ColourAt(window, QPoint(160, 120), kBackground));
}

// The kiosk moves the picture between a panel of the main window and a
// second top-level window while it plays: the file is not opened again, and
// the picture is in the new window, at its new size, straight away.
TEST_F(SurfaceTest, MovesBetweenWindowsWithoutReopening) {
    Window main;
    main.resize(400, 300);
    Window panel(&main);
    panel.setGeometry(20, 20, 200, 150);
    main.show();
    Window full;
    full.resize(800, 450);
    full.show();

    Play(QStringLiteral("colors/3-blue.avi"), panel, panel.rect());
    ASSERT_TRUE(WaitForFrame());
    testing_support::Pump(50);
    const int loads = device_->loads();

    for (Window* target : {&full, &panel, &full}) {
        const std::int32_t before = player_->Position;
        player_->Display = target;
        player_->DisplayRect = target->rect();
        // One pass of the event loop: the picture must already be there.
        QApplication::processEvents();
        EXPECT_EQ(device_->surface()->parentWidget(), target);
        EXPECT_EQ(device_->surface()->geometry(), target->rect());
        EXPECT_EQ(device_->surface()->lastDrawnSize(), target->size());
        EXPECT_TRUE(ColourAt(*target, target->rect().center(), QColor(0, 0, 255)));
        Window& other = target == &full ? panel : full;
        EXPECT_TRUE(ColourAt(other, other.rect().center(), kBackground));
        EXPECT_EQ(player_->Mode(), media::Playing);
        EXPECT_GE(player_->Position(), before);
        testing_support::Pump(100);
    }
    EXPECT_EQ(device_->loads(), loads);
    EXPECT_GT(player_->Position(), 200);
}

// Given the whole window, the picture keeps filling it when the window
// grows later; given a part, it keeps to that part.
TEST_F(SurfaceTest, FollowsTheWindowItFills) {
    Window window;
    window.resize(320, 240);
    window.show();
    Play(QStringLiteral("colors/3-blue.avi"), window, window.rect());
    ASSERT_TRUE(WaitForFrame());

    window.resize(640, 480);
    QApplication::processEvents();
    EXPECT_EQ(device_->surface()->geometry(), window.rect());
    EXPECT_EQ(device_->surface()->lastDrawnSize(), window.size());
    EXPECT_TRUE(ColourAt(window, QPoint(600, 440), QColor(0, 0, 255)));

    const QRect part(10, 10, 100, 75);
    player_->DisplayRect = part;
    window.resize(700, 500);
    QApplication::processEvents();
    EXPECT_EQ(device_->surface()->geometry(), part);
    EXPECT_TRUE(ColourAt(window, QPoint(600, 440), kBackground));
}

TEST_F(SurfaceTest, AClickOnThePictureIsTheWindowsClick) {
    Window window;
    window.resize(320, 240);
    window.show();
    Play(QStringLiteral("colors/1-red.mpg"), window, window.rect());
    ASSERT_TRUE(WaitForFrame());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const QPoint centre(160, 120);
    EXPECT_NE(window.childAt(centre), device_->surface());
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(window.clicks, 1);
}

TEST_F(SurfaceTest, ANullWindowHidesThePicture) {
    Window window;
    window.resize(320, 240);
    window.show();
    Play(QStringLiteral("colors/2-green.mpeg"), window, window.rect());
    ASSERT_TRUE(WaitForFrame());
    player_->Display = nullptr;
    testing_support::Pump(100);
    EXPECT_TRUE(device_->surface()->isHidden());
    EXPECT_TRUE(ColourAt(window, QPoint(160, 120), kBackground));
    EXPECT_EQ(player_->Mode(), media::Playing);
}

} // namespace

// A window whose buffer cannot be made (petabytes): the
// surface's paints do not start, draw nothing, and say so; once the window
// can be painted again they draw the frame.
TEST(SurfacePaint, APaintThatCannotStartDrawsNothingAndSaysSo) {
#ifdef VIDEOPLAYER_SANITIZED
    GTEST_SKIP() << "AddressSanitizer ends the process at an allocation that size";
#endif
    testing_support::App();
    Window window;
    window.resize(200, 150);
    VideoSurface surface;
    int draws = 0;
    surface.drawFrame = [&draws](uchar*, qsizetype, QSize, qsizetype) { return ++draws > 0; };
    surface.attach(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    surface.newFrame();
    QTRY_COMPARE(draws, 1);

    window.resize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    surface.newFrame();
    QTRY_VERIFY(surface.failedPaints() > 0);
    EXPECT_EQ(draws, 1);
    EXPECT_NE(paint_health::failingSinceMs.load(), 0);

    window.resize(200, 150);
    surface.newFrame();
    QTRY_COMPARE(draws, 2);
    EXPECT_EQ(paint_health::failingSinceMs.load(), 0);
}
