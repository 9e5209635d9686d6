#include "media/mpv/MpvLoads.h"

#include <QVariantList>
#include <QVariantMap>

#include <cmath>

namespace media {

void MpvAbandoned::start(const MpvLoad& load, std::uint64_t request, int graceMs) {
    *this = {};
    active_ = true;
    request_ = load.entry == 0 ? request : 0;
    entry_ = load.entry;
    grace_ = QDeadlineTimer(graceMs);
}

void MpvAbandoned::fileEnded(std::int64_t entry) {
    if (active_) {
        ended_.insert(entry);
    }
}

bool MpvAbandoned::waitLetGo(MpvClient& client) {
    const auto known = [&] {
        if (entry_ == 0 && request_ != 0 && client.hasReply(request_)) {
            const auto reply = client.takeReply(request_);
            request_ = 0;
            entry_ =
                reply->error < 0
                    ? -1
                    : reply->value.toMap().value(QStringLiteral("playlist_entry_id")).toLongLong();
        }
        return entry_ != 0;
    };
    // A core that answers the stop ends the file at once. One whose opening
    // thread is in a read that never returns still answers commands, but
    // ends nothing and starts no other file: only the file's end tells.
    const bool letGo =
        !active_ ||
        client.waitUntil([&] { return known() && (entry_ < 0 || ended_.count(entry_) != 0); },
                         grace_);
    clear();
    return letGo;
}

MpvFileFacts MpvFileFacts::From(const std::vector<MpvClient::Reply>& facts) {
    MpvFileFacts f;
    for (const QVariant& track : facts[0].value.toList()) {
        const QVariantMap t = track.toMap();
        if (!t.value(QStringLiteral("selected")).toBool()) {
            continue;
        }
        const QString type = t.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("video") && !t.value(QStringLiteral("albumart")).toBool()) {
            f.video = true;
        } else if (type == QLatin1String("audio")) {
            f.audio = true;
        }
    }
    double seconds = -1;
    if (facts[1].error >= 0 && facts[1].value.canConvert<double>()) {
        seconds = facts[1].value.toDouble();
    }
    f.lengthKnown = std::isfinite(seconds) && seconds >= 0 && seconds * 1000.0 <= INT32_MAX;
    f.lengthMs = f.lengthKnown ? static_cast<std::int32_t>(std::lround(seconds * 1000.0)) : 0;
    f.format = facts[2].value.toString();
    f.searched = f.format == QLatin1String("mpeg") || f.format == QLatin1String("mpegts") ||
                 f.format == QLatin1String("mpegvideo");
    return f;
}

MpvDecoded WaitDecoded(MpvClient& client, bool video, const std::function<bool()>& over,
                       const Deadline& deadline) {
    for (;;) {
        // Asked after the end was seen, a property still missing means
        // nothing was decoded before it.
        const bool ended = over();
        const auto params = client.waitReplies(
            {client.getProperty(video ? "video-out-params/w" : "audio-params/samplerate"),
             client.getProperty(video ? "audio-params/samplerate" : "video-out-params/w")},
            deadline);
        if (params.empty()) {
            return MpvDecoded::TimedOut;
        }
        if (params[0].error >= 0 || params[1].error >= 0) {
            return MpvDecoded::Yes;
        }
        if (ended) {
            return MpvDecoded::Nothing;
        }
        // A moment for the engine to decode, then ask again.
        client.waitUntil([] { return false; }, QDeadlineTimer(10));
        if (deadline.hasExpired()) {
            return MpvDecoded::TimedOut;
        }
    }
}

} // namespace media
