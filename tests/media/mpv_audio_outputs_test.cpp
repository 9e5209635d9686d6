// Which of the engine's audio outputs are tried, by the sound servers'
// sockets that are there; and alsa-lib's own messages, kept off stderr and
// said once in the operator's log when no output works.

#include "media/mpv/MpvAlsaErrors.h"
#include "media/mpv/MpvEngineOptions.h"

#include <alsa/asoundlib.h>

#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

using namespace media;

namespace {

struct Case {
    const char* what;
    std::map<std::string, QString> environment;
    QSet<QString> sockets;
    const char* outputs;
};

TEST(AudioOutputs, ASoundServerIsTriedOnlyWhereItsSocketIs) {
    const QString r = QStringLiteral("/run/user/1000");
    const Case cases[] = {
        {"nothing set, nothing there", {}, {}, "alsa,null"},
        {"an unset runtime folder is no folder", {}, {"/pipewire-0", "/pulse/native"}, "alsa,null"},
        {"a runtime folder with no server", {{"XDG_RUNTIME_DIR", r}}, {}, "alsa,null"},
        {"PipeWire with its PulseAudio stand-in",
         {{"XDG_RUNTIME_DIR", r}},
         {r + "/pipewire-0", r + "/pulse/native"},
         "pipewire,pulse,alsa,null"},
        {"PulseAudio alone", {{"XDG_RUNTIME_DIR", r}}, {r + "/pulse/native"}, "pulse,alsa,null"},
        {"PipeWire's own folder comes first",
         {{"PIPEWIRE_RUNTIME_DIR", "/srv/pw"}},
         {"/srv/pw/pipewire-0"},
         "pipewire,alsa,null"},
        {"PipeWire's own folder replaces the runtime folder",
         {{"XDG_RUNTIME_DIR", r}, {"PIPEWIRE_RUNTIME_DIR", "/srv/pw"}},
         {r + "/pipewire-0"},
         "alsa,null"},
        {"PipeWire's remote named by path",
         {{"PIPEWIRE_REMOTE", "/srv/sock"}},
         {"/srv/sock"},
         "pipewire,alsa,null"},
        {"PipeWire's remote named, another socket there",
         {{"XDG_RUNTIME_DIR", r}, {"PIPEWIRE_REMOTE", "pipewire-1"}},
         {r + "/pipewire-0"},
         "alsa,null"},
        {"PipeWire system-wide", {}, {"/run/pipewire/pipewire-0"}, "pipewire,alsa,null"},
        {"PulseAudio on another machine",
         {{"PULSE_SERVER", "tcp:speaker:4713"}},
         {},
         "pulse,alsa,null"},
        {"PulseAudio's own runtime folder",
         {{"PULSE_RUNTIME_PATH", "/srv/pulse"}},
         {"/srv/pulse/native"},
         "pulse,alsa,null"},
        {"PulseAudio system-wide", {}, {"/run/pulse/native"}, "pulse,alsa,null"},
    };
    for (const Case& c : cases) {
        const auto environment = [&c](const char* name) {
            const auto it = c.environment.find(name);
            return it == c.environment.end() ? QString() : it->second;
        };
        const auto exists = [&c](const QString& path) { return c.sockets.contains(path); };
        EXPECT_EQ(AudioOutputsFor(environment, exists).toStdString(), c.outputs) << c.what;
    }
}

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
