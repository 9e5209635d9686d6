// The media component's own rules, on the scripted device.
#include "media/MediaPlayer.h"
#include "media/ScriptedDevice.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>

using media::EMCIDeviceError;
using media::ScriptedDevice;
using media::TMediaPlayer;

namespace {

// A player on a scripted device. The device must be declared before the player, whose initializer
// reads the pointer; the unique_ptr hands ownership over, so the fixture keeps only a view for
// scripting and checking.
struct Fixture {
    ScriptedDevice* device = new ScriptedDevice;
    TMediaPlayer player{std::unique_ptr<media::MediaDevice>(device)};

    void OpenClip(const QString& path = QStringLiteral("/v/a.avi")) {
        player.FileName = path;
        player.Open();
        // Drops the commands of the open itself, so a test sees just what its own calls send.
        device->commands.clear();
    }
};

// Returns the text of the device error that f raises. The marker at the end matches no real
// message, so a missing error shows up as a plain mismatch; other exceptions pass through.
QString MessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EMCIDeviceError& e) {
        return e.Message();
    }
    return QStringLiteral("<nothing raised>");
}

} // namespace

TEST(MediaPlayer, EveryOperationThatNeedsADeviceSaysSoWhenNoneIsOpen) {
    Fixture f;
    // The cast to std::int32_t forces Length to be read as a number.
    const std::vector<std::pair<const char*, std::function<void()>>> ops = {
        {"Play", [&] { f.player.Play(); }},
        {"Pause", [&] { f.player.Pause(); }},
        {"Resume", [&] { f.player.Resume(); }},
        {"Stop", [&] { f.player.Stop(); }},
        {"Position :=", [&] { f.player.Position = 10; }},
        {"Length", [&] { (void)std::int32_t(f.player.Length); }},
    };
    for (const auto& [name, op] : ops) {
        EXPECT_EQ(MessageOf(op), QStringLiteral("No MCI device open")) << name;
    }
    EXPECT_TRUE(f.device->commands.isEmpty()) << f.device->commands.join(", ").toStdString();
}

TEST(MediaPlayer, StatusReadsAndCloseNeedNoDevice) {
    Fixture f;
    // The device has a position of its own, so the 0 read below shows that the player does not
    // pass it on while nothing is open.
    f.device->positionValue = 1234;
    EXPECT_EQ(f.player.Position, 0);
    EXPECT_EQ(f.player.Mode, media::NotReady);
    EXPECT_NO_THROW(f.player.Close());
    f.player.Display = nullptr;
    f.player.DisplayRect = QRect(0, 0, 10, 10);
    EXPECT_TRUE(f.device->commands.isEmpty());
}

TEST(MediaPlayer, OpenFailureCarriesTheDeviceTextOrUnknownErrorCode) {
    Fixture f;
    f.device->openFailures[QStringLiteral("/v/bad.avi")] = QStringLiteral("Not a media file");
    f.device->openFailures[QStringLiteral("/v/mute.avi")] = QString();
    for (const auto& [path, text] : std::vector<std::pair<QString, QString>>{
             {"/v/bad.avi", "Not a media file"}, {"/v/mute.avi", "Unknown error code"}}) {
        // Opens a good file first, so that the failing open has something to release. The second
        // path is scripted with an empty text, for which the player supplies its own message.
        f.OpenClip();
        f.player.FileName = path;
        EXPECT_EQ(MessageOf([&] { f.player.Open(); }), text);
        EXPECT_EQ(f.player.DeviceID, 0) << "no device stays open after a failed open";
        // The earlier file was released before the new one was tried.
        EXPECT_EQ(f.device->commands.first(), QStringLiteral("close"));
        f.device->commands.clear();
    }
}

TEST(MediaPlayer, PlayAtTheEndRewindsFirst) {
    Fixture f;
    f.OpenClip();
    // Set directly, so no seek enters the log. The clip is 1000 long: at 1000 play needs the
    // rewind, at 999 it does not.
    f.device->positionValue = 1000; // == length
    f.player.Play();
    EXPECT_EQ(f.device->commands, QStringList({"seek 0", "play"}));

    f.device->commands.clear();
    f.device->positionValue = 999;
    f.player.Play();
    EXPECT_EQ(f.device->commands, QStringList({"play"}));
}

TEST(MediaPlayer, PauseTogglesByMode) {
    struct Row {
        int mode;
        QStringList sent;
        int modeAfter;
    };
    const std::vector<Row> rows = {
        {media::Playing, {"pause"}, media::Paused}, {media::Paused, {"resume"}, media::Playing},
        {media::Stopped, {}, media::Stopped},       {media::Seeking, {}, media::Seeking},
        {media::NotReady, {}, media::NotReady},
    };
    for (const Row& row : rows) {
        // A new fixture for each row, so no mode carries over from the row before.
        Fixture f;
        f.OpenClip();
        f.device->modeValue = row.mode;
        f.player.Pause();
        EXPECT_EQ(f.device->commands, row.sent) << "mode " << row.mode;
        EXPECT_EQ(f.device->modeValue, row.modeAfter) << "mode " << row.mode;
    }
}

TEST(MediaPlayer, RefusedResumeFallsBackToPlayWithItsRewind) {
    Fixture f;
    f.OpenClip();
    // The scripted device refuses to resume unless it is paused, so Stopped is enough to cause the
    // refusal. The fallback finds the position at the length and seeks to 0; without that seek the
    // device's play would end in Stopped again.
    f.device->modeValue = media::Stopped;
    f.device->positionValue = 1000;
    f.player.Resume();
    EXPECT_EQ(f.device->commands, QStringList({"resume", "seek 0", "play"}));
    EXPECT_EQ(f.device->modeValue, media::Playing);
}

TEST(MediaPlayer, DisplayIsAppliedOnlyToAnOpenDeviceWithVideo) {
    Fixture f;
    f.device->openHasVideo = false;
    f.OpenClip();
    f.player.DisplayRect = QRect(0, 0, 368, 268);
    EXPECT_TRUE(f.device->commands.isEmpty()) << "a sound-only device gets no window commands";

    f.device->openHasVideo = true;
    // The device takes over openHasVideo only while opening, so the clip has to be opened again
    // for the change to count.
    f.OpenClip();
    f.player.DisplayRect = QRect(0, 0, 368, 268);
    EXPECT_EQ(f.device->commands, QStringList({"rect 0,0,368x268"}));
}

TEST(MediaPlayer, OpenReappliesTheDisplayWindow) {
    Fixture f;
    // Opened by hand, because OpenClip would clear the very commands checked here.
    f.player.FileName = QStringLiteral("/v/a.avi");
    f.player.Open();
    EXPECT_EQ(f.device->commands, QStringList({"open /v/a.avi", "window"}));
}

TEST(MediaPlayer, ARefusedCloseStillCountsAsOpen) {
    Fixture f;
    f.OpenClip();
    // The device returns before it changes its state, so it really is still open, and the player
    // has to keep its DeviceID and report the error.
    f.device->refuseClose = true;
    f.player.Close();
    EXPECT_EQ(f.player.DeviceID, 1);
    EXPECT_EQ(f.player.Error, 1);
}

TEST(MediaPlayer, DestructionClosesAnOpenDevice) {
    // The device's own command list is gone once the player is destroyed, so the commands are
    // copied to a log declared outside the block, which outlives both.
    QStringList log;
    {
        auto* device = new ScriptedDevice;
        device->onCommand = [&log](const QString& c) { log << c; };
        TMediaPlayer player{std::unique_ptr<media::MediaDevice>(device)};
        player.FileName = QStringLiteral("/v/a.avi");
        player.Open();
    }
    EXPECT_EQ(log.last(), QStringLiteral("close"));
}
