#pragma once

// Shared by the media tests: where the generated clips are (made on demand),
// what ffprobe says about them, and waiting on the event loop.

#include "forms/WaitRepaint.h"
#include "media/MediaPlayer.h"
#include "media/mpv/MpvDevice.h"
#include "media/mpv/MpvDeviceProbe.h"
#include "media/picture/VideoSurface.h"
#include "support/TestApp.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

namespace media_test {

// One frame of the 25 fps clips, in milliseconds.
inline constexpr int kFrameMs = 40;

// Whether the engine, at `engineMs`, stands on the frame shown at `target`:
// not before it, and less than a frame after it.
inline ::testing::AssertionResult OnTheFrameAt(double engineMs, std::int32_t target) {
    if (engineMs >= target - 1.0 && engineMs < target + kFrameMs + 1.0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "the engine stands at " << engineMs << " ms, not on the frame at " << target;
}

inline QString MediaDir() {
    const char* env = std::getenv("TEST_MEDIA_DIR");
    return QString::fromLocal8Bit(env != nullptr && *env != 0 ? env : TEST_MEDIA_DIR);
}

inline QString Clip(const QString& name) {
    return MediaDir() + QLatin1Char('/') + name;
}

// Makes the default clip set with the project's own generator when any clip
// is missing. Returns an empty string when all are there, else why not.
inline QString EnsureClips() {
    static const char* const kNames[] = {"clip.mpg",
                                         "clip.mpeg",
                                         "vcd.dat",
                                         "clip.avi",
                                         "clip.asf",
                                         "sound-only.mpg",
                                         "video-only.mpeg",
                                         "broken.avi",
                                         "colors/1-red.mpg",
                                         "colors/2-green.mpeg",
                                         "colors/3-blue.avi",
                                         "colors/2b-broken.asf",
                                         "long/long.avi",
                                         "real/no-length.mpg",
                                         "real/guessed-length.mpg",
                                         "real/junk-after-header.avi",
                                         "real/picture-ends-first.mpg",
                                         "real/joined.mpg",
                                         "real/two-frames.avi",
                                         "real/piped.avi",
                                         "real/piped.asf",
                                         "real/piped.mpg",
                                         "real/wrong-length.avi"};
    const auto missing = [] {
        for (const char* name : kNames) {
            if (!QFileInfo::exists(Clip(QString::fromLatin1(name)))) {
                return true;
            }
        }
        return false;
    };
    if (!missing()) {
        return {};
    }
    QProcess make;
    make.setProcessChannelMode(QProcess::MergedChannels);
    make.start(QStringLiteral(SOURCE_DIR "/tools/make-clips.sh"), {MediaDir()});
    if (!make.waitForFinished(180000) || make.exitCode() != 0) {
        return QStringLiteral("tools/make-clips.sh %1 failed: %2")
            .arg(MediaDir(), QString::fromLocal8Bit(make.readAll()));
    }
    return missing() ? QStringLiteral("clips still missing in ") + MediaDir() : QString();
}

// How long the file plays, by ffprobe: from the file's start to the end of
// the sound or picture that ends last, read from every packet, in
// milliseconds; -1 when ffprobe gives none. Not the container's duration,
// which a program stream reads from the last timestamps in its packet
// headers: a header carries one for the first frame that starts in it only,
// so the frames after the last one it names are left out (78 ms of a 2 s
// clip).
inline double ProbeDurationMs(const QString& file) {
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                 QStringLiteral("format=start_time:stream=index,codec_type:"
                                "packet=stream_index,pts_time,dts_time,duration_time"),
                 QStringLiteral("-of"), QStringLiteral("json"), file});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0) {
        return -1;
    }
    const QJsonObject root = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
    const auto seconds = [](const QJsonValue& v, double& out) {
        bool ok = false;
        out = v.toString().toDouble(&ok);
        return ok;
    };
    QSet<int> played;
    for (const QJsonValue& s : root.value(QStringLiteral("streams")).toArray()) {
        const QString type = s[QStringLiteral("codec_type")].toString();
        if (type == QLatin1String("audio") || type == QLatin1String("video")) {
            played.insert(s[QStringLiteral("index")].toInt());
        }
    }
    double start = 0;
    if (!seconds(root.value(QStringLiteral("format"))[QStringLiteral("start_time")], start)) {
        return -1;
    }
    double end = -1;
    for (const QJsonValue& p : root.value(QStringLiteral("packets")).toArray()) {
        double at = 0;
        double span = 0;
        if (!played.contains(p[QStringLiteral("stream_index")].toInt()) ||
            !(seconds(p[QStringLiteral("pts_time")], at) ||
              seconds(p[QStringLiteral("dts_time")], at))) {
            continue;
        }
        seconds(p[QStringLiteral("duration_time")], span);
        end = std::max(end, at + span);
    }
    return end > start ? (end - start) * 1000.0 : -1;
}

// Runs the event loop until `done` holds or `ms` pass; true if it held.
inline bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// What a test reads of a device beyond what a media device offers.
inline media::MpvDeviceProbe Probe(media::MpvDevice& device) {
    return media::MpvDeviceProbe(device);
}
inline media::MpvDeviceProbe Probe(media::MpvDevice* device) {
    return media::MpvDeviceProbe(*device);
}
inline media::MpvDeviceProbe Probe(const std::unique_ptr<media::MpvDevice>& device) {
    return media::MpvDeviceProbe(*device);
}

// A device that plays without sound, as every test wants.
inline std::unique_ptr<media::MpvDevice> SilentDevice(int openTimeoutMs = media::kOpenTimeoutMs) {
    media::MpvDeviceOptions options;
    options.audioOutput = QStringLiteral("null");
    options.openTimeoutMs = openTimeoutMs;
    options.repaint = forms::RepaintWindows;
    return std::make_unique<media::MpvDevice>(options);
}

// Base fixture: the application exists and the clips are there.
class MediaTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::App();
        const QString problem = EnsureClips();
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    }
};

// The media component on a silent libmpv device, and a window (not shown
// yet) for its picture.
class PlayerTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        auto device = SilentDevice();
        device_ = device.get();
        player_ = std::make_unique<media::TMediaPlayer>(std::move(device));
        window_ = std::make_unique<QWidget>();
    }

    std::unique_ptr<QWidget> window_; // goes after the player
    media::MpvDevice* device_ = nullptr;
    std::unique_ptr<media::TMediaPlayer> player_;
};

} // namespace media_test
