#include "media/MpvDevice.h"

#include "common/FileNames.h"

#include "media/FileCheck.h"
#include "media/MpvClient.h"
#include "media/MpvOpenFailures.h"
#include "media/MpvSwRenderer.h"
#include "media/StreamLength.h"

#include <mpv/client.h>

#include <cmath>

// Opening and closing files: what the engine is told, how a load is told
// apart from the one before it, and how a core that does not let go of a
// file is noticed. The texts a failed open gives are in MpvOpenFailures.

namespace media {

bool MpvDevice::fail(QString& error, const QString& text) {
    error = text;
    dropLengthScan();
    state_.closed();
    hideSurface();
    return false;
}

void MpvDevice::abandonLoad() {
    // Whatever the engine still does with the file, it stops; its late
    // events carry an entry nobody waits for.
    client_->discard(client_->command({"stop"}));
}

void MpvDevice::giveUp(const Load& load, std::uint64_t request) {
    client_->discard(client_->command({"stop"}));
    // The open fails now; whether the core lets go is seen later, so that
    // the failure comes at the open's bound and not a grace after it.
    abandoned_ = {};
    abandoned_.active = true;
    abandoned_.request = load.entry == 0 ? request : 0;
    abandoned_.entry = load.entry;
    abandoned_.grace = QDeadlineTimer(kLetGoMs);
}

void MpvDevice::settleAbandoned(bool restart) {
    if (!abandoned_.active) {
        return;
    }
    Abandoned& a = abandoned_;
    const auto known = [&] {
        if (a.entry == 0 && a.request != 0 && client_->hasReply(a.request)) {
            const auto reply = client_->takeReply(a.request);
            a.request = 0;
            a.entry =
                reply->error < 0
                    ? -1
                    : reply->value.toMap().value(QStringLiteral("playlist_entry_id")).toLongLong();
        }
        return a.entry != 0;
    };
    // A core that answers the stop ends the file at once. One whose opening
    // thread is in a read that never returns still answers commands, but
    // ends nothing and starts no other file: only the file's end tells.
    const bool letGo = client_->waitUntil(
        [&] { return known() && (a.entry < 0 || a.ended.count(a.entry) != 0); }, a.grace);
    abandoned_ = {};
    if (!letGo) {
        if (restart) {
            replaceEngine();
        } else {
            retireEngine();
        }
    }
}

namespace {

// Kinds of file whose container length is only ever a guess from the bit
// rate in a header: bare elementary streams.
bool GuessesLength(const QString& format) {
    static const QStringList kinds = {"mpegvideo", "h261", "h263", "h264", "hevc", "m4v",
                                      "cavsvideo", "vc1",  "mp3",  "aac",  "ac3"};
    return kinds.contains(format);
}

// Kinds whose length is read from the last timestamp, which misses the
// timestamps starting again in the middle (files joined end to end), and
// falls back to the bit rate when they are damaged.
bool MayGuessLength(const QString& format) {
    return format == QLatin1String("mpeg") || format == QLatin1String("mpegts");
}

} // namespace

MpvDevice::Decoded MpvDevice::waitDecoded(const Load& load, bool video, QDeadlineTimer deadline) {
    for (;;) {
        // Asked after the end was seen, a property still missing means
        // nothing was decoded before it.
        const bool over = load.ended.count(load.entry) != 0 || state_.engineAtEnd();
        const auto params = client_->waitReplies(
            {client_->getProperty(video ? "video-out-params/w" : "audio-params/samplerate"),
             client_->getProperty(video ? "audio-params/samplerate" : "video-out-params/w")},
            deadline);
        if (params.empty()) {
            return Decoded::TimedOut;
        }
        if (params[0].error >= 0 || params[1].error >= 0) {
            return Decoded::Yes;
        }
        if (over) {
            return Decoded::Nothing;
        }
        // A moment for the engine to decode, then ask again.
        client_->waitUntil([] { return false; }, QDeadlineTimer(10));
        if (deadline.hasExpired()) {
            return Decoded::TimedOut;
        }
    }
}

bool MpvDevice::open(const QString& path, QString& error) {
    error.clear();
    if (!client_->valid() || !renderer_->valid()) {
        return fail(error, client_->valid() ? renderer_->error() : client_->error());
    }
    if (state_.isOpen()) {
        close();
    }
    renderer_->reset();
    pacer_.start();
    const QDeadlineTimer deadline(options_.openTimeoutMs);
    QByteArray head;
    const FileVerdict verdict = CheckFile(
        path, deadline, [this] { whileWaiting(); }, &head);
    if (const QString cause = open_failure::FromFileCheck(verdict); !cause.isEmpty()) {
        // The engine has not seen the file: whatever hangs, it is not the core.
        return fail(error, cause);
    }
    // A core still stuck with the file of an earlier open would take no new
    // one.
    settleAbandoned(/*restart=*/true);

    Load load;
    load_ = &load;
    struct Done {
        Load*& load;
        ~Done() { load = nullptr; }
    } done{load_};

    state_.loading();
    hasVideo_ = false;
    ++loads_;

    // A new file waits paused; the engine takes these in order.
    client_->discard(client_->setFlag("pause", true));
    // A file whose header names its streams in full (AVI, ASF) is not read
    // ahead and decoded to learn them again: for 1080p H.264 that read a
    // megabyte and decoded a dozen frames on one thread, half of what a Play
    // took to its first picture. Any other is: a transport stream left
    // unprobed has its position counted from its first timestamp, not from
    // its start.
    client_->discard(client_->setString("demuxer-lavf-probe-info",
                                        HeaderNamesItsStreams(head) ? "nostreams" : "auto"));
    const QByteArray file = file_names::EncodeFileName(file_names::AbsolutePath(path));
    const std::uint64_t request = client_->command({"loadfile", file.constData(), "replace"});
    if (request == 0 || !client_->waitUntil([&] { return client_->hasReply(request); }, deadline)) {
        giveUp(load, request);
        return fail(error, open_failure::kTimedOut);
    }
    const auto reply = client_->takeReply(request);
    if (reply->error < 0) {
        return fail(error, open_failure::kUnreadable);
    }
    load.entry = reply->value.toMap().value(QStringLiteral("playlist_entry_id")).toLongLong();

    // The end of the previous file comes first; only our own entry counts.
    const bool settled = client_->waitUntil(
        [&] { return load.loaded.count(load.entry) != 0 || load.ended.count(load.entry) != 0; },
        deadline);
    if (!settled) {
        giveUp(load, 0);
        return fail(error, open_failure::kTimedOut);
    }
    if (const auto end = load.ended.find(load.entry); end != load.ended.end()) {
        // A playlist ends its own entry by putting others in its place: they
        // must not go on loading behind the failure.
        abandonLoad();
        return fail(error, open_failure::FromLoadEnd(end->second.first, end->second.second));
    }

    // All the device needs to know of the file, asked at once: a core busy
    // starting playback answers them together in one break from its work,
    // where one question after another would wait for a break each.
    auto facts =
        client_->waitReplies({client_->getProperty("track-list"), client_->getProperty("duration"),
                              client_->getProperty("file-format")},
                             deadline);
    if (facts.empty()) {
        giveUp(load, 0);
        return fail(error, open_failure::kTimedOut);
    }
    bool video = false;
    bool audio = false;
    for (const QVariant& track : facts[0].value.toList()) {
        const QVariantMap t = track.toMap();
        if (!t.value(QStringLiteral("selected")).toBool()) {
            continue;
        }
        const QString type = t.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("video") && !t.value(QStringLiteral("albumart")).toBool()) {
            video = true;
        } else if (type == QLatin1String("audio")) {
            audio = true;
        }
    }
    if (!video && !audio) {
        abandonLoad();
        return fail(error, open_failure::kNoStream);
    }

    // The container's length, where it gives one. None, one the file's kind
    // only guesses from its bit rate, and one that may have missed the
    // file's timestamps starting again are measured from the streams
    // meanwhile, and the device reports a length ahead of the position
    // until then where it has none to trust; nothing waits for it.
    const QString format = facts[2].value.toString();
    const bool guessed = GuessesLength(format);
    double seconds = -1;
    if (facts[1].error >= 0 && facts[1].value.canConvert<double>()) {
        seconds = facts[1].value.toDouble();
    }
    const bool known = std::isfinite(seconds) && seconds >= 0 && seconds * 1000.0 <= INT32_MAX;
    if (!known || guessed || MayGuessLength(format)) {
        lengthScan_ = StreamLength::Start(file);
    }

    // Demuxers that find a seek target by searching timestamps (MPEG program
    // and transport streams) may land a keyframe after it, which no exact
    // seek can undo; starting them a second early lets the seek decode up to
    // the target. Indexed containers land right and need no detour.
    // The first picture (or, without one, the first sound) is what tells a
    // file that plays from one with a good header and nothing decodable
    // behind it. The engine decodes it while the file waits paused, so the
    // wait costs Play nothing.
    const Decoded decoded = waitDecoded(load, video, deadline);
    if (decoded == Decoded::TimedOut) {
        giveUp(load, 0);
        return fail(error, open_failure::kTimedOut);
    }
    if (decoded == Decoded::Nothing) {
        abandonLoad();
        return fail(error, open_failure::kNoStream);
    }

    const bool searched = format == QLatin1String("mpeg") || format == QLatin1String("mpegts") ||
                          format == QLatin1String("mpegvideo");
    client_->discard(client_->setString("hr-seek-demuxer-offset", searched ? "1" : "0"));

    entryId_ = load.entry;
    hasVideo_ = video;
    state_.opened(known ? static_cast<std::int32_t>(std::lround(seconds * 1000.0)) : 0,
                  /*estimated=*/!known || guessed);
    // A small file is measured by now, its first picture having taken as
    // long.
    takeMeasuredLength();
    if (!hasVideo_) {
        hideSurface();
    }
    return true;
}

bool MpvDevice::close() {
    if (state_.isOpen()) {
        closeFile(/*restart=*/true);
    }
    return true;
}

void MpvDevice::closeFile(bool restart) {
    state_.forgetSeek();
    dropLengthScan();
    if (state_.hasFile()) {
        const std::int64_t entry = entryId_;
        Load load;
        load_ = &load;
        pacer_.start();
        client_->discard(client_->command({"stop"}));
        // Bounded: the file's end not coming in time means a core stuck in a
        // read (the file's mount stopped answering while it played); it
        // would take no other file, so it is left behind.
        const bool ended = client_->waitUntil([&] { return load.ended.count(entry) != 0; },
                                              QDeadlineTimer(kCommandTimeoutMs));
        load_ = nullptr;
        if (!ended) {
            if (restart) {
                replaceEngine();
            } else {
                retireEngine();
            }
        }
    }
    state_.closed();
    hideSurface();
    if (renderer_) {
        renderer_->reset();
    }
}

} // namespace media
