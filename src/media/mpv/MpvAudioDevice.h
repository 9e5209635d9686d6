#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace media {

class MpvClient;

// The sound output the operator named (the settings' audio-device, an engine
// device name such as "alsa/hdmi:CARD=PCH,DEV=0"), taken while the engine
// lists it. One that is gone (a television switched off, an HDMI cable
// pulled) falls back to the engine's default output with one log line, and
// is taken again, with another, once it is listed again: the list is looked
// at before an open, at most once a minute, since reading it wakes every
// sound system the engine knows.
//
// Threading: UI thread only.
class MpvAudioDevice {
public:
    explicit MpvAudioDevice(QString wanted) : wanted_(std::move(wanted)) {}

    // A new core: nothing is set on it yet.
    void newCore() { applied_ = false; }
    // Before a file is loaded (a device set on the engine reopens its
    // output, which costs nothing then).
    void beforeOpen(MpvClient& client);

    // The names of an engine's audio-device-list.
    static QStringList Names(const QVariant& list);
    // What the engine's audio-device is set to for `wanted` when the list
    // holds `names`: `wanted` while it is there, else "auto".
    static QString Choose(const QString& wanted, const QStringList& names);

    static constexpr int kLookEveryMs = 60000;

private:
    QString wanted_;
    bool applied_ = false;
    QString current_; // what the engine is set to
    QDeadlineTimer nextLook_{0};
};

// The engine's audio device names with their descriptions ("name
// (description)"), one a line, for --list-audio-devices; a bare core made
// and ended for it.
QStringList MpvAudioDeviceNames();

} // namespace media
