// Files whose length the container does not give, or gives wrong, one after
// another on one device, as the show plays them: each plays to its real end
// whatever came before it, its real length on the bar as soon as the device
// knows it, and a seek past that end lands at the end.

#include "MediaClips.h"

#include <QElapsedTimer>

using namespace media_test;

namespace {

// Plays the open file as the show does, until its length is no longer ahead
// of its position; returns the position there and how long it took.
struct Played {
    std::int32_t at = -1;
    qint64 afterMs = -1;
};
Played PlayAsTheShow(media::MpvDevice& device, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    Played played;
    WaitFor(
        [&] {
            const std::int32_t p = device.position();
            const std::int32_t length = device.length();
            EXPECT_LE(p, length);
            if (length < p + 5) {
                played = {p, clock.elapsed()};
                return true;
            }
            return false;
        },
        timeoutMs);
    return played;
}

// Whatever the previous file left behind (a length measured or not yet, the
// end reached, a length the engine gave as far as it had read): the next
// plays its whole length. The ASF comes twice after the AVI, the order in
// which it was left early, the second time with both measures known.
TEST_F(MediaTest, EachLengthKindPlaysToItsRealEndAfterAnyOther) {
    const char* const kOrder[] = {"real/piped.avi",        "real/piped.asf", "real/piped.mpg",
                                  "real/wrong-length.avi", "real/piped.avi", "real/piped.asf"};
    auto device = SilentDevice();
    for (const char* name : kOrder) {
        SCOPED_TRACE(name);
        const QString file = Clip(QString::fromLatin1(name));
        const double probed = ProbeDurationMs(file);
        ASSERT_GT(probed, 3000);
        QString error;
        ASSERT_TRUE(device->open(file, error)) << error.toStdString();
        ASSERT_TRUE(device->play());
        const Played played = PlayAsTheShow(*device, static_cast<int>(probed) + 5000);
        EXPECT_GE(played.at, probed - 2 * kFrameMs) << "the show would have left it here";
        EXPECT_GE(played.afterMs, probed * 9 / 10) << "the show would have left it this soon";
        EXPECT_NEAR(device->length(), probed, 2 * kFrameMs);
        EXPECT_EQ(device->mode(), media::Stopped);
        device->close();
    }
}

// An AVI whose header says 2241.9 s for 4 s: the bar gets the real length
// right after the open, a seek to three quarters of it lands there, and one
// past its end (as a bar still at the header's length would ask) lands at
// the end.
TEST_F(MediaTest, AWrongHeaderGivesWayToTheRealLength) {
    const QString file = Clip(QStringLiteral("real/wrong-length.avi"));
    const double probed = ProbeDurationMs(file);
    ASSERT_GT(probed, 3000);
    auto device = SilentDevice();
    QString error;
    ASSERT_TRUE(device->open(file, error)) << error.toStdString();
    ASSERT_TRUE(WaitFor([&] { return std::abs(device->length() - probed) <= 2 * kFrameMs; }, 3000))
        << "the length reads " << device->length();

    const std::int32_t target = device->length() * 3 / 4;
    ASSERT_TRUE(device->seek(target));
    ASSERT_TRUE(WaitFor([&] { return !Probe(device).seeking(); }, 3000));
    EXPECT_EQ(device->position(), target);
    EXPECT_TRUE(OnTheFrameAt(Probe(device).engineProperty("time-pos").toDouble() * 1000.0, target));

    ASSERT_TRUE(device->seek(2241900));
    ASSERT_TRUE(WaitFor([&] { return !Probe(device).seeking(); }, 3000));
    EXPECT_EQ(device->position(), device->length());
    ASSERT_TRUE(device->play());
    EXPECT_TRUE(WaitFor([&] { return device->mode() == media::Stopped; }, 3000));
    EXPECT_EQ(device->position(), device->length());
    EXPECT_NEAR(device->length(), probed, 2 * kFrameMs);
}

} // namespace
