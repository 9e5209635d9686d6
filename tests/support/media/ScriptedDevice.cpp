/*
 * Simulates a media device in plain fields. A command enters the log before its outcome is
 * decided, so refused and failed ones show there too; then it changes the fields that the status
 * reads report. Time does not pass by itself: after open and play, a test calls Advance or sets
 * the fields.
 */
#include "media/ScriptedDevice.h"

#include <algorithm>

namespace media {

void ScriptedDevice::Record(const QString& command) {
    commands << command;
    if (onCommand) {
        onCommand(command);
    }
}

void ScriptedDevice::Advance(std::int32_t to) {
    // With a length of 1000, Advance(1200) lands on 1000 and stops; Advance(400) leaves the mode
    // alone.
    positionValue = std::min(to, lengthValue);
    if (positionValue >= lengthValue) {
        modeValue = Stopped;
    }
}

bool ScriptedDevice::open(const QString& p, QString& error) {
    Record(QStringLiteral("open ") + p);
    const auto failure = openFailures.find(p);
    if (failEveryOpen || failure != openFailures.end()) {
        // The text listed for this path wins over the general one. Path, position, length and mode
        // stay as they were before the failed open.
        error = failure != openFailures.end() ? failure->second : failEveryOpenText;
        opened = false;
        return false;
    }
    opened = true;
    path = p;
    positionValue = 0;
    lengthValue = openLength;
    modeValue = Stopped;
    video = openHasVideo;
    return true;
}

bool ScriptedDevice::close() {
    Record(QStringLiteral("close"));
    if (refuseClose) {
        return false;
    }
    opened = false;
    modeValue = NotReady;
    return true;
}

bool ScriptedDevice::play() {
    Record(QStringLiteral("play"));
    // At the end play still reports success but stops at once, so a caller has to seek back first.
    if (positionValue < lengthValue) {
        modeValue = Playing;
    } else {
        modeValue = Stopped;
    }
    return true;
}

bool ScriptedDevice::pause() {
    Record(QStringLiteral("pause"));
    modeValue = Paused;
    return true;
}

bool ScriptedDevice::resume() {
    Record(QStringLiteral("resume"));
    if (refuseResume || modeValue != Paused) {
        return false;
    }
    modeValue = Playing;
    return true;
}

bool ScriptedDevice::stop() {
    Record(QStringLiteral("stop"));
    modeValue = Stopped;
    return true;
}

bool ScriptedDevice::seek(std::int32_t p) {
    Record(QStringLiteral("seek %1").arg(p));
    // std::clamp needs an upper bound not below the lower one, so a negative length counts as 0.
    positionValue = std::clamp(p, 0, std::max(lengthValue, 0));
    // A seek stops the device where it lands; the next play goes on from
    // there.
    modeValue = Stopped;
    return true;
}

std::int32_t ScriptedDevice::position() {
    ++positionQueries;
    return positionValue;
}

std::int32_t ScriptedDevice::length() {
    ++lengthQueries;
    return lengthValue;
}

int ScriptedDevice::mode() {
    ++modeQueries;
    return modeValue;
}

bool ScriptedDevice::setWindow(QWidget* w) {
    Record(QStringLiteral("window"));
    window = w;
    return true;
}

bool ScriptedDevice::setRect(const QRect& r) {
    Record(QStringLiteral("rect %1,%2,%3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()));
    rect = r;
    return true;
}

} // namespace media
