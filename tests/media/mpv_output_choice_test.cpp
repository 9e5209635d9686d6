// The operator's volume, sound device and turn of the picture, as the
// engine holds them (there is no sound card here: the engine's properties
// are what shows them).

#include "MediaClips.h"

#include "media/mpv/MpvDeviceFactory.h"

using namespace media_test;

namespace {

class OutputChoiceTest : public MediaTest {
protected:
    media::MpvDevice& Make(const media::OutputChoice& choice) {
        device_ = media::MakeMpvDevice(forms::RepaintWindows, 0, choice);
        return dynamic_cast<media::MpvDevice&>(*device_);
    }
    void Open(media::MpvDevice& device) {
        QString error;
        ASSERT_TRUE(device.open(Clip("clip.avi"), error)) << error.toStdString();
    }

    std::unique_ptr<media::MediaDevice> device_;
};

TEST_F(OutputChoiceTest, VolumeAndTurnAreTheEngines) {
    media::MpvDevice& device = Make({35, QString(), 90});
    Open(device);
    EXPECT_EQ(device.engineProperty("volume").toDouble(), 35.0);
    EXPECT_EQ(device.engineProperty("video-rotate").toInt(), 90);
    EXPECT_EQ(device.engineProperty("audio-device").toString(), "auto");
}

TEST_F(OutputChoiceTest, AListedDeviceIsTakenAndAMissingOneFallsBackWithOneLine) {
    {
        media::MpvDevice& device = Make({100, QStringLiteral("alsa"), 0});
        testing::internal::CaptureStderr();
        Open(device);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(device.engineProperty("audio-device").toString(), "alsa");
        EXPECT_EQ(log.find("sound output alsa"), std::string::npos) << log;
    }
    media::MpvDevice& device = Make({100, QStringLiteral("alsa/vp-no-such-device"), 0});
    testing::internal::CaptureStderr();
    Open(device);
    ASSERT_TRUE(device.close());
    Open(device);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(device.engineProperty("audio-device").toString(), "auto");
    const std::string line = "the sound output alsa/vp-no-such-device is not there";
    const size_t first = log.find(line);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "one line, not one a file: " << log;
}

} // namespace
