// alsa-lib's own messages, kept off stderr and said once in the operator's
// log when no output works.

#include "media/MpvAlsaErrors.h"
#include "media/MpvEngineOptions.h"

#include <alsa/asoundlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace media;

namespace {

// alsa-lib's message for a device that is not there, through its handler.
void OpenMissingDevice() {
    snd_pcm_t* pcm = nullptr;
    ASSERT_LT(snd_pcm_open(&pcm, "vp-no-such-device", SND_PCM_STREAM_PLAYBACK, 0), 0);
}

std::string StderrOf(const QString& output) {
    testing::internal::CaptureStderr();
    RememberAudioOutput(output);
    return testing::internal::GetCapturedStderr();
}

TEST(AudioOutputs, AlsaSpeaksOnlyWhenNoOutputWorks) {
    CatchAlsaErrors();
    testing::internal::CaptureStderr();
    OpenMissingDevice();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "alsa-lib wrote on stderr itself";
    EXPECT_TRUE(TakeAlsaErrors().contains(QStringLiteral("Unknown PCM vp-no-such-device")));
    EXPECT_EQ(TakeAlsaErrors(), QString()) << "a message is taken once";

    // Nothing was tried that failed: null was asked for.
    EXPECT_EQ(StderrOf(QStringLiteral("null")), "");
    // ALSA failed, but a later output worked; what it said is forgotten.
    OpenMissingDevice();
    EXPECT_EQ(StderrOf(QStringLiteral("pulse")), "");
    EXPECT_EQ(TakeAlsaErrors(), QString());
    // Nothing worked: the operator learns why, in one line.
    OpenMissingDevice();
    const std::string line = StderrOf(QStringLiteral("null"));
    EXPECT_EQ(line.rfind("videoplayer: ", 0), 0U) << line;
    EXPECT_NE(line.find("no sound output works"), std::string::npos) << line;
    EXPECT_NE(line.find("Unknown PCM vp-no-such-device"), std::string::npos) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    // ... once in the process.
    OpenMissingDevice();
    EXPECT_EQ(StderrOf(QStringLiteral("null")), "");
    RememberAudioOutput(QString());
}

} // namespace
