#include "media/mpv/MpvLoopFilter.h"

#include "media/mpv/MpvClient.h"
#include "media/picture/VideoRenderer.h"

#include <QVariantList>
#include <QVariantMap>

namespace media {

namespace {

// The engine picks the first video track unless one is marked default.
QSize FirstVideoSize(const QVariantList& tracks) {
    QSize source;
    for (const QVariant& item : tracks) {
        const QVariantMap track = item.toMap();
        if (track.value(QStringLiteral("type")).toString() != QLatin1String("video") ||
            track.value(QStringLiteral("albumart")).toBool()) {
            continue;
        }
        const bool chosen = track.value(QStringLiteral("default")).toBool();
        if (source.isEmpty() || chosen) {
            source = QSize(track.value(QStringLiteral("demux-w")).toInt(),
                           track.value(QStringLiteral("demux-h")).toInt());
        }
        if (chosen) {
            break;
        }
    }
    return source;
}

} // namespace

bool MpvLoopFilter::OneDecoderThread(QSize source) {
    constexpr qint64 kStandardDefinition = 720 * 576;
    return !source.isEmpty() && qint64{source.width()} * source.height() <= kStandardDefinition;
}

void MpvLoopFilter::choose(MpvClient& client, QSize area, VideoRenderer& renderer) {
    const QSize source = FirstVideoSize(client.readNow("track-list").toList());
    renderer.setFileVideoSize(source);
    skips_ = enabled_ && renderer.halfSizeOrLess(area, source);
    // For this file only: the engine takes them back at the file's end. A
    // decoder that cannot decode at a fraction of the size decodes in full.
    client.setNow("file-local-options/vd-lavc-skiploopfilter", skips_ ? "all" : "default");
    // Not where the engine may decode in hardware, which a half-size
    // decoder turns down for software decoding.
    const bool hardware = client.readNow("hwdec").toString() != QLatin1String("no");
    client.setNow("file-local-options/vd-lavc-o", skips_ && !hardware ? "lowres=1" : "");
    if (OneDecoderThread(source)) {
        client.setNow("file-local-options/vd-lavc-threads", "1");
    }
}

bool MpvLoopFilter::pictureSmall(MpvClient& client, bool small, bool canRestart) {
    if (small || !skips_) {
        return true;
    }
    if (!canRestart) {
        return false;
    }
    // Taking the video track off and on again starts its decoder anew, at
    // the frame shown (the engine seeks back to it exactly).
    client.setString("file-local-options/vd-lavc-skiploopfilter", "default");
    client.setString("file-local-options/vd-lavc-o", "");
    client.setString("vid", "no");
    client.setString("vid", "auto");
    skips_ = false;
    ++restarts_;
    return true;
}

} // namespace media
