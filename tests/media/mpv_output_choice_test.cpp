// The operator's volume, sound device and turn of the picture, as the
// engine holds them (there is no sound card here: the engine's properties
// are what shows them).

#include "MediaClips.h"

#include "media/mpv/MpvDeviceFactory.h"

using namespace media_test;

namespace {

// Each test builds a device from one output choice, opens a clip on it and reads the engine's
// properties back through Probe. The fixture owns a single device at a time, so a reference from
// Make is good only until the next Make, which destroys the device before it.
class OutputChoiceTest : public MediaTest {
protected:
    media::MpvDevice& Make(const media::OutputChoice& choice) {
        device_ = media::MakeMpvDevice(forms::RepaintWindows, 0, choice);
        // The cast is to a reference, so a device of another type throws std::bad_cast here.
        return dynamic_cast<media::MpvDevice&>(*device_);
    }
    // ASSERT_TRUE returns from the function it stands in, so a failed open ends this helper and
    // not the test that called it.
    void Open(media::MpvDevice& device) {
        QString error;
        ASSERT_TRUE(device.open(Clip("clip.avi"), error)) << error.toStdString();
    }

    std::unique_ptr<media::MediaDevice> device_;
};

TEST_F(OutputChoiceTest, VolumeAndTurnAreTheEngines) {
    for (const int turn : {0, 90, 180, 270}) {
        media::MpvDevice& device = Make({35, QString(), turn});
        QString error;
        ASSERT_TRUE(device.open(Clip("halves.avi"), error)) << error.toStdString();
        EXPECT_EQ(Probe(device).engineProperty("volume").toDouble(), 35.0);
        // The empty device name in the choice reads back as auto.
        EXPECT_EQ(Probe(device).engineProperty("audio-device").toString(), "auto");
        // The 320 x 180 picture as the renderers get it: on its side for a
        // quarter turn.
        ASSERT_TRUE(
            WaitFor([&] { return Probe(device).engineProperty("dwidth").toInt() > 0; }, 5000));
        const QSize shown(Probe(device).engineProperty("dwidth").toInt(),
                          Probe(device).engineProperty("dheight").toInt());
        // 90 and 270 both leave 90 here, so the sides swap; 0 and 180 leave 0.
        EXPECT_EQ(shown, turn % 180 == 0 ? QSize(320, 180) : QSize(180, 320)) << turn;
    }
}

TEST_F(OutputChoiceTest, AListedDeviceIsTakenAndAMissingOneFallsBackWithOneLine) {
    {
        media::MpvDevice& device = Make({100, QStringLiteral("alsa"), 0});
        testing::internal::CaptureStderr();
        Open(device);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Probe(device).engineProperty("audio-device").toString(), "alsa");
        EXPECT_EQ(log.find("sound output alsa"), std::string::npos) << log;
    }
    media::MpvDevice& device = Make({100, QStringLiteral("alsa/vp-no-such-device"), 0});
    // Capturing starts before the first open and spans both, so a line repeated for the second
    // file would be in the log.
    testing::internal::CaptureStderr();
    Open(device);
    ASSERT_TRUE(device.close());
    Open(device);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Probe(device).engineProperty("audio-device").toString(), "auto");
    const std::string line = "the sound output alsa/vp-no-such-device is not there";
    const size_t first = log.find(line);
    EXPECT_NE(first, std::string::npos) << log;
    // The search starts one past the first match, so only a second copy is found.
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "one line, not one a file: " << log;
}

} // namespace
