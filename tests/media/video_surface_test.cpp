// The picture of the libmpv device: where it is drawn, how it fits, what a
// sound-only file shows, moving it between windows, and clicks through it.

#include "MediaClips.h"
#include "support/TestApp.h"

#include "common/PaintHealth.h"
#include "media/MediaPlayer.h"
#include "media/picture/VideoSurface.h"

#include <QImage>
#include <QMouseEvent>
#include <QPalette>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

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
        return WaitFor([&] { return Probe(device_).surface()->framesPainted() > 0; }, 3000);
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

// What the window's buffer holds (what the window system shows), not a grab
// that draws the picture afresh: around a picture whose width is no multiple
// of the scaler's group of pixels, only black, where it stands and again
// where it moves, and the window's own colour where it was.
TEST_F(SurfaceTest, OnlyBlackSurroundsThePictureInTheWindowsBuffer) {
    Window window;
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A 4:3 picture 123 rows tall is 164 wide, in the middle of 250: from
    // x = 48, where the scaler writes straight into the buffer (a picture
    // whose first pixel is not on a 32-byte boundary goes through a copy).
    const QRect first(5, 40, 250, 123);
    Play(QStringLiteral("colors/1-red.mpg"), window, first);
    ASSERT_TRUE(WaitForFrame());
    const QColor red(255, 0, 0);
    // Moved, grown, then taken off the window (which paints its own colour
    // there) and given back the same place.
    const QRect rects[] = {first, QRect(85, 100, 250, 123), QRect(91, 100, 260, 140),
                           QRect(91, 100, 260, 140)};
    for (const QRect& rect : rects) {
        if (&rect == &rects[3]) {
            player_->Display = nullptr;
            testing_support::Pump(100);
            player_->Display = &window;
        }
        SCOPED_TRACE(QStringLiteral("%1,%2 %3x%4")
                         .arg(rect.x())
                         .arg(rect.y())
                         .arg(rect.width())
                         .arg(rect.height())
                         .toStdString());
        player_->DisplayRect = rect;
        testing_support::Pump(300);
        const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
        ASSERT_FALSE(shown.isNull());
        // The picture: one red rectangle, its sides found on the middle row.
        const int middle = rect.center().y();
        int left = rect.right();
        int right = rect.left();
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (Near(shown.pixelColor(x, middle), red)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        ASSERT_LT(left, right);
        int wrong = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                const bool inRect = rect.contains(x, y);
                const bool inPicture = inRect && x > left + 1 && x < right - 1 &&
                                       Near(shown.pixelColor(x, middle), red) &&
                                       Near(shown.pixelColor(left + 2, y), red);
                const bool ok = !inRect     ? Near(c, kBackground, 8)
                                : inPicture ? Near(c, red)
                                : x < left - 1 || x > right + 1
                                    ? Near(c, Qt::black, 8)
                                    : true; // the picture's edge, blended
                wrong += ok ? 0 : 1;
            }
        }
        EXPECT_EQ(wrong, 0) << "picture at " << left << ".." << right;
    }
    EXPECT_GT(Probe(device_).surface()->directPaints(), 0);
}

// The frame drawn into a buffer of its own, as into a window's: the scaler
// writes whole groups of pixels, and a row of a picture whose width is no
// multiple of them runs on into the black to its right. Drawn again into
// the same place, only the picture and black are there, and every byte
// right of the rectangle is left as it was.
TEST_F(SurfaceTest, TheFrameDrawnAgainLeavesOnlyBlackAroundIt) {
    Window window;
    window.resize(320, 240);
    window.show();
    Play(QStringLiteral("colors/1-red.mpg"), window, window.rect());
    ASSERT_TRUE(WaitForFrame());
    // The engine's report of the picture's size may come after its first
    // frame; until then the renderer does not know where the picture ends.
    testing_support::Pump(500);
    // 164x123 of a 4:3 picture, from x = 16: the first pixel on a 32-byte
    // boundary, so that the scaler writes straight into the buffer.
    const QSize size(196, 123);
    constexpr qsizetype kStride = 1024;
    constexpr std::uint32_t kUntouched = 0xff00ff00;
    // Rows on 64-byte boundaries, as a window's buffer has them; at the
    // bottom of a window's buffer, or above more of its rows.
    constexpr qsizetype kWords = kStride / 4;
    for (const int rows : {size.height(), size.height() + 1}) {
        SCOPED_TRACE(rows);
        const std::unique_ptr<std::uint32_t, decltype(&std::free)> buffer(
            static_cast<std::uint32_t*>(std::aligned_alloc(64, kStride * rows)), &std::free);
        ASSERT_TRUE(buffer);
        std::fill(buffer.get(), buffer.get() + kWords * rows, kUntouched);
        auto* pixels = reinterpret_cast<uchar*>(buffer.get());
        for (int pass = 0; pass < 3; ++pass) {
            ASSERT_TRUE(Probe(device_).surface()->drawFrame(pixels, kStride, size, kStride * rows));
        }
        int wrong = 0;
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < kWords; ++x) {
                const std::uint32_t word = buffer.get()[y * kWords + x];
                const QColor c = QColor::fromRgb(word);
                const bool ok = x >= size.width() || y >= size.height() ? word == kUntouched
                                : x > 17 && x < 178                     ? Near(c, QColor(255, 0, 0))
                                : x < 15 || x > 181                     ? c == QColor(Qt::black)
                                                    : true; // the picture's edge
                wrong += ok ? 0 : 1;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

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
    EXPECT_TRUE(Probe(device_).surface()->isHidden());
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
    const int loads = Probe(device_).loads();

    for (Window* target : {&full, &panel, &full}) {
        const std::int32_t before = player_->Position;
        player_->Display = target;
        player_->DisplayRect = target->rect();
        // One pass of the event loop: the picture must already be there.
        QApplication::processEvents();
        EXPECT_EQ(Probe(device_).surface()->parentWidget(), target);
        EXPECT_EQ(Probe(device_).surface()->geometry(), target->rect());
        EXPECT_EQ(Probe(device_).surface()->lastDrawnSize(), target->size());
        EXPECT_TRUE(ColourAt(*target, target->rect().center(), QColor(0, 0, 255)));
        Window& other = target == &full ? panel : full;
        EXPECT_TRUE(ColourAt(other, other.rect().center(), kBackground));
        EXPECT_EQ(player_->Mode(), media::Playing);
        EXPECT_GE(player_->Position(), before);
        testing_support::Pump(100);
    }
    EXPECT_EQ(Probe(device_).loads(), loads);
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
    EXPECT_EQ(Probe(device_).surface()->geometry(), window.rect());
    EXPECT_EQ(Probe(device_).surface()->lastDrawnSize(), window.size());
    EXPECT_TRUE(ColourAt(window, QPoint(600, 440), QColor(0, 0, 255)));

    const QRect part(10, 10, 100, 75);
    player_->DisplayRect = part;
    window.resize(700, 500);
    QApplication::processEvents();
    EXPECT_EQ(Probe(device_).surface()->geometry(), part);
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
    EXPECT_NE(window.childAt(centre), Probe(device_).surface());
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
    EXPECT_TRUE(Probe(device_).surface()->isHidden());
    EXPECT_TRUE(ColourAt(window, QPoint(160, 120), kBackground));
    EXPECT_EQ(player_->Mode(), media::Playing);
}

} // namespace

// A window whose buffer cannot be made (petabytes): the
// surface's paints do not start, draw nothing, and say so; once the window
// can be painted again they draw the frame.
TEST(SurfacePaint, APaintThatCannotStartDrawsNothingAndSaysSo) {
#ifdef VIDEOPLAYER_SANITIZED
    GTEST_SKIP() << VIDEOPLAYER_SANITIZER " ends the process at an allocation that size";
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
