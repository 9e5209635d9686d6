#pragma once

#include "media/MediaDevice.h"

#include <QStringList>
#include <functional>
#include <map>

namespace media {

// A device for tests. It plays nothing: its position moves only when the test
// sets it, and it records every command it was sent ("open <path>", "close",
// "play", "pause", "resume", "stop", "seek <v>", "window", "rect x,y,wxh")
// and counts the status queries separately. "window" only marks when a
// window was given, in the order of the other commands; `window` holds the
// widget itself, so that a test tells the panel from the full-screen window.
//
// A test scripts it through its public fields: the length, position and mode
// the next open starts with, open failures per path (or for every path),
// and whether resume or close are refused.
class ScriptedDevice : public MediaDevice {
public:
    // What the next successful open gives.
    std::int32_t openLength = 1000;
    bool openHasVideo = true;
    // Path -> error text; an empty text stands for a failure without cause.
    std::map<QString, QString> openFailures;
    bool failEveryOpen = false;
    QString failEveryOpenText = QStringLiteral("Not a media file");
    bool refuseResume = false;
    bool refuseClose = false;

    // Live state, which a test may also set directly.
    bool opened = false;
    QString path;
    std::int32_t positionValue = 0;
    std::int32_t lengthValue = 0;
    int modeValue = NotReady;
    bool video = false;
    // The widget last handed over as the display.
    QWidget* window = nullptr;
    QRect rect;

    QStringList commands;
    // Also told every command, for tests that outlive the device.
    std::function<void(const QString&)> onCommand;
    int positionQueries = 0;
    int lengthQueries = 0;
    int modeQueries = 0;

    int StatusQueries() const { return positionQueries + lengthQueries + modeQueries; }
    // Moves the position as the engine would while playing; at or past the
    // length the device stops at the end, as real devices do.
    void Advance(std::int32_t to);

    void Record(const QString& command);

    bool open(const QString& path, QString& error) override;
    bool close() override;
    bool isOpen() const override { return opened; }
    bool hasVideo() const override { return video; }
    bool play() override;
    bool pause() override;
    bool resume() override;
    bool stop() override;
    bool seek(std::int32_t position) override;
    std::int32_t position() override;
    std::int32_t length() override;
    int mode() override;
    bool setWindow(QWidget* window) override;
    bool setRect(const QRect& rect) override;
};

} // namespace media
