// Where the software renderer expects the engine to put the picture, and the
// target it hands the engine so that the picture comes out an even number of
// pixels wide (an odd width sends swscale down its slow full-chroma path).

#include "media/picture/MpvSwRenderer.h"

#include <gtest/gtest.h>

using media::MpvSwRenderer;

namespace {

struct Fit {
    const char* what;
    QSize target, display, source;
    QSize picture; // the engine's fit in `target`
    QRect handed;  // the part of `target` handed over
};

class FitTest : public ::testing::TestWithParam<Fit> {};

TEST_P(FitTest, PictureAndTarget) {
    const Fit& f = GetParam();
    EXPECT_EQ(MpvSwRenderer::PictureSize(f.target, f.display, f.source), f.picture) << f.what;
    const QRect handed = MpvSwRenderer::EvenPictureTarget(f.target, f.display, f.source);
    EXPECT_EQ(handed, f.handed) << f.what;
    if (f.picture.width() % 2 != 0 && handed.size() != f.target) {
        const QSize even = MpvSwRenderer::PictureSize(handed.size(), f.display, f.source);
        EXPECT_EQ(even.width() % 2, 0) << f.what;
        // A pixel smaller each way at most, and still inside the picture's
        // place, which the engine centres in the whole target.
        EXPECT_GE(even.width(), f.picture.width() - 1) << f.what;
        EXPECT_GE(even.height(), f.picture.height() - 1) << f.what;
        const QRect place(QPoint((f.target.width() - f.picture.width()) / 2,
                                 (f.target.height() - f.picture.height()) / 2),
                          f.picture);
        const QRect drawn(handed.topLeft() + QPoint((handed.width() - even.width()) / 2,
                                                    (handed.height() - even.height()) / 2),
                          even);
        EXPECT_TRUE(place.contains(drawn)) << f.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, FitTest,
    ::testing::Values(
        // 16:9 in the panel: as wide as the panel, bars above and below.
        Fit{"1080p at the panel",
            {368, 268},
            {1920, 1080},
            {1920, 1080},
            {368, 207},
            {0, 0, 368, 268}},
        // A DVD's 4:3 as tall as the panel is 357 wide: a row less makes it 356.
        Fit{"DVD at the panel", {368, 268}, {768, 576}, {720, 576}, {357, 268}, {0, 0, 368, 267}},
        // 5:4 as tall as the panel is 335 wide, and a row less 333: a target
        // a column narrower than the picture, where it stood, makes it 334.
        Fit{"5:4 at the panel", {368, 268}, {720, 576}, {720, 576}, {335, 268}, {16, 0, 334, 268}},
        Fit{"DVD at full screen",
            {1920, 1080},
            {768, 576},
            {720, 576},
            {1440, 1080},
            {0, 0, 1920, 1080}},
        Fit{"1080p at full screen",
            {1920, 1080},
            {1920, 1080},
            {1920, 1080},
            {1920, 1080},
            {0, 0, 1920, 1080}},
        // As wide as an odd-width target: a column less.
        Fit{"16:9 in an odd width",
            {367, 268},
            {1920, 1080},
            {1920, 1080},
            {367, 206},
            {0, 0, 366, 268}},
        // Before the engine says the video's size, nothing is changed.
        Fit{"size unknown", {368, 268}, {}, {}, {}, {0, 0, 368, 268}}));

struct Half {
    const char* what;
    QSize target, display, source;
    bool halfOrLess;
};

class HalfSizeTest : public ::testing::TestWithParam<Half> {};

TEST_P(HalfSizeTest, DrawnAtHalfOrLess) {
    const Half& h = GetParam();
    EXPECT_EQ(MpvSwRenderer::HalfSizeOrLess(h.target, h.display, h.source), h.halfOrLess) << h.what;
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, HalfSizeTest,
    ::testing::Values(Half{"1080p at the panel", {368, 268}, {1920, 1080}, {1920, 1080}, true},
                      Half{"1080p at exactly half", {960, 540}, {1920, 1080}, {1920, 1080}, true},
                      Half{
                          "1080p a pixel over half", {962, 542}, {1920, 1080}, {1920, 1080}, false},
                      Half{"1080p at full screen", {1920, 1080}, {1920, 1080}, {1920, 1080}, false},
                      // 357x268 of 720x576 decoded, in either direction.
                      Half{"DVD at the panel", {368, 268}, {768, 576}, {720, 576}, true},
                      Half{"DVD a little larger", {400, 300}, {768, 576}, {720, 576}, false},
                      Half{"size unknown", {368, 268}, {}, {}, false}));

} // namespace

TEST(WritableTarget, AnAreaNeedsItsRowsAndTheScalersRunOnPastTheLast) {
    const QSize size(368, 268);
    const qsizetype stride = 368 * 4;
    const QRect inset(16, 0, 334, 268);
    const QRect whole(QPoint(0, 0), size);
    // The last row's pixels from the buffer's start to the inset's right
    // edge, and the 32 the scaler may write past it.
    const qsizetype needed = 267 * stride + (16 + 334 + 32) * 4;
    // A 5:4 picture at full screen, its left edge on a 64-byte boundary:
    // the bars right of it hold the scaler's run-on.
    const QSize screen(1920, 1080);
    const QRect pillarboxed(288, 0, 1350, 1080);
    struct Row {
        const char* what;
        QSize size;
        QRect area;
        qsizetype room;
        QRect expect;
    };
    const Row rows[] = {
        {"the whole buffer is always writable", size, whole, stride * 268, whole},
        {"an inset area in a buffer of its own size", size, inset, stride * 268, whole},
        {"an inset area with a window's rows below", size, inset, stride * 269, inset},
        {"just enough room", size, inset, needed, inset},
        {"a byte short", size, inset, needed - 1, whole},
        {"a pillarboxed picture at full screen", screen, pillarboxed, 1920 * 4 * 1080, pillarboxed},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(MpvSwRenderer::WritableTarget(r.area, r.size, r.size.width() * 4, r.room),
                  r.expect)
            << r.what;
    }
}

TEST(AlignedPicture, ThePicturesFirstPixelMovesToA64ByteBoundaryByAtMostEightPixels) {
    const QSize screen(1920, 1080);
    const qsizetype stride = 1920 * 4;
    // A buffer's start on a boundary, and one 16 bytes (4 pixels) past it.
    const std::uintptr_t onBoundary = 0x10000;
    struct Row {
        const char* what;
        QRect picture;
        std::uintptr_t address;
        qsizetype stride;
        QRect expect;
    };
    const Row rows[] = {
        {"already on a boundary", {288, 0, 1350, 1080}, onBoundary, stride, {288, 0, 1350, 1080}},
        {"5:4 at full screen: 3 pixels right",
         {285, 0, 1350, 1080},
         onBoundary,
         stride,
         {288, 0, 1350, 1080}},
        {"8 pixels off goes left", {280, 0, 1360, 1080}, onBoundary, stride, {272, 0, 1360, 1080}},
        {"the buffer's own start counts",
         {288, 0, 1350, 1080},
         onBoundary + 16,
         stride,
         {284, 0, 1350, 1080}},
        {"no room to the left: as it is",
         {1, 0, 1900, 1080},
         onBoundary + 16,
         stride,
         {1, 0, 1900, 1080}},
        {"no room to the right: as it is",
         {13, 0, 1907, 1080},
         onBoundary,
         stride,
         {13, 0, 1907, 1080}},
        {"rows not a whole number of boundaries apart",
         {285, 0, 1350, 1080},
         onBoundary,
         stride + 4,
         {285, 0, 1350, 1080}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(MpvSwRenderer::AlignedPicture(r.picture, screen, r.address, r.stride), r.expect)
            << r.what;
    }
}

TEST(PictureRect, TheEngineIsHandedThePictureAloneWhereItGetsTheSamePicture) {
    struct Row {
        const char* what;
        QRect area;
        QSize display, source;
        QRect expect;
    };
    const Row rows[] = {
        {"5:4 at full screen: bars left and right",
         {0, 0, 1920, 1080},
         {720, 576},
         {720, 576},
         {285, 0, 1350, 1080}},
        {"a DVD's 4:3 at full screen",
         {0, 0, 1920, 1080},
         {768, 576},
         {720, 576},
         {240, 0, 1440, 1080}},
        {"a picture that fills its area",
         {0, 0, 1920, 1080},
         {1920, 1080},
         {1920, 1080},
         {0, 0, 1920, 1080}},
        // 334x267 as a target of its own would get a picture a column
        // narrower: the engine keeps its area, and the row below it.
        {"5:4 at the panel", {16, 0, 334, 268}, {720, 576}, {720, 576}, {16, 0, 334, 268}},
        {"size unknown", {0, 0, 368, 268}, {}, {}, {0, 0, 368, 268}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(MpvSwRenderer::PictureRect(r.area, r.display, r.source), r.expect) << r.what;
    }
}
