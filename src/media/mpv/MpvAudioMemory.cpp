/*
 * Latches the first output name each core reports, then writes it back to that core once, between
 * files.
 */
#include "media/mpv/MpvAudioMemory.h"

#include "media/mpv/MpvClient.h"
#include "media/mpv/MpvEngineOptions.h"

namespace media {

void MpvAudioMemory::newCore() {
    found_.clear();
    set_ = false;
}

void MpvAudioMemory::found(const QString& name) {
    if (found_.isEmpty()) {
        found_ = name;
        RememberAudioOutput(found_);
    }
}

void MpvAudioMemory::betweenFiles(MpvClient& client) {
    if (!found_.isEmpty() && !set_ && configured_.isEmpty()) {
        set_ = true;
        // With "alsa" found this sends "alsa,null": mpv tries the list in order.
        client.setString("ao", (found_ + QStringLiteral(",null")).toUtf8().constData());
    }
}

} // namespace media
