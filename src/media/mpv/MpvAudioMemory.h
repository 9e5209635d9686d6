#pragma once

#include <QString>

namespace media {

class MpvClient;

// The audio output a core found to work, once it reports one: remembered for
// the cores started later in this process (RememberAudioOutput), and set on
// this core between files, so that from its next file on it opens that output
// at once, as later cores do. An output the device was configured with is
// left alone.
//
// Threading: UI thread only.
class MpvAudioMemory {
public:
    explicit MpvAudioMemory(QString configured) : configured_(std::move(configured)) {}

    // A new core: it has found nothing yet.
    void newCore();
    // The core reports the output it opened ("current-ao").
    void found(const QString& name);
    // A file ended: setting the output reopens it, so it is set only here.
    void betweenFiles(MpvClient& client);

private:
    QString configured_;
    QString found_;
    bool set_ = false;
};

} // namespace media
