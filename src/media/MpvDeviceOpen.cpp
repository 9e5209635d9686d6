#include "media/MpvDevice.h"

#include "media/FileCheck.h"
#include "media/MpvClient.h"
#include "media/MpvSwRenderer.h"

#include <QFile>
#include <QFileInfo>

#include <mpv/client.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

// Opening and closing files: what the engine is told, how a load is told
// apart from the one before it, and the texts a failed open gives.

namespace media {

namespace {

// Failure texts, one per cause.
const char* const kNotFound = "File not found";
const char* const kPermissionDenied = "Permission denied";
const char* const kNotMedia = "Not a media file";
const char* const kNoStream = "No playable stream";
const char* const kTimedOut = "Timed out opening the file";
const char* const kUnreadable = "The file could not be read";
const char* const kNoLength = "The length of the medium is unknown";
const char* const kAudioFailed = "The sound output could not be started";
const char* const kVideoFailed = "The video output could not be started";

// What a failed load's end says about the file.
QString LoadFailure(int reason, int error) {
    if (reason == MPV_END_FILE_REASON_REDIRECT) {
        return kNotMedia; // a playlist or a folder, not media of its own
    }
    if (reason == MPV_END_FILE_REASON_EOF) {
        return kNoStream;
    }
    if (reason != MPV_END_FILE_REASON_ERROR) {
        return {};
    }
    switch (error) {
    case MPV_ERROR_UNKNOWN_FORMAT:
        return kNotMedia;
    case MPV_ERROR_NOTHING_TO_PLAY:
        return kNoStream;
    case MPV_ERROR_LOADING_FAILED:
        return kUnreadable;
    case MPV_ERROR_AO_INIT_FAILED:
        return kAudioFailed;
    case MPV_ERROR_VO_INIT_FAILED:
        return kVideoFailed;
    default:
        return {};
    }
}

// A precise cause from the file system, before the engine is asked; empty
// when the file looks like something the engine may read.
QString CheckText(FileVerdict verdict) {
    switch (verdict) {
    case FileVerdict::Playable:
        return {};
    case FileVerdict::NotFound:
        return kNotFound;
    case FileVerdict::PermissionDenied:
        return kPermissionDenied;
    case FileVerdict::NotMedia:
        return kNotMedia; // a folder, a pipe, a device, nothing at all
    case FileVerdict::TimedOut:
        return kTimedOut;
    case FileVerdict::Unreadable:
        break;
    }
    return kUnreadable;
}

} // namespace

std::vector<std::pair<std::string, std::string>>
MpvDevice::EngineOptions(const MpvDeviceOptions& options) {
    std::vector<std::pair<std::string, std::string>> o = {
        // Nothing of the user's: no config files, scripts, profiles, key
        // bindings, saved positions, or files found beside the one opened.
        {"config", "no"},
        {"load-scripts", "no"},
        {"load-stats-overlay", "no"},
        {"load-osd-console", "no"},
        {"osc", "no"},
        {"load-auto-profiles", "no"},
        {"input-default-bindings", "no"},
        {"input-builtin-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"input-terminal", "no"},
        {"terminal", "no"},
        {"resume-playback", "no"},
        {"save-position-on-quit", "no"},
        {"autoload-files", "no"},
        {"sub-auto", "no"},
        {"audio-file-auto", "no"},
        {"cover-art-auto", "no"},
        {"audio-display", "no"},
        {"sid", "no"},
        {"osd-level", "0"},
        {"osd-bar", "no"},
        // Nothing from the network, nothing a file merely points to.
        {"ytdl", "no"},
        {"access-references", "no"},
        {"ordered-chapters", "no"},
        {"load-unsafe-playlists", "no"},
        // Playback as the device needs it: a loaded file waits paused, stays
        // loaded at its end, and seeks go to the exact frame.
        {"idle", "yes"},
        {"keep-open", "yes"},
        {"keep-open-pause", "yes"},
        {"pause", "yes"},
        {"hr-seek", "yes"},
        {"hwdec", "no"},
        {"vo", "libmpv"},
        // Frames are handed over at their display time, since the renderer
        // never blocks waiting for it.
        {"video-timing-offset", "0"},
        {"audio-fallback-to-null", "yes"},
    };
    if (!options.audioOutput.isEmpty()) {
        o.emplace_back("ao", options.audioOutput.toStdString());
    }
    return o;
}

bool MpvDevice::fail(QString& error, const QString& text) {
    error = text;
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
    const FileVerdict verdict = CheckFile(path, deadline, [this] { whileWaiting(); });
    if (const QString cause = CheckText(verdict); !cause.isEmpty()) {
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

    // A new file waits paused; the engine takes these two in order.
    client_->discard(client_->setFlag("pause", true));
    const QByteArray file = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    const std::uint64_t request = client_->command({"loadfile", file.constData(), "replace"});
    if (request == 0 || !client_->waitUntil([&] { return client_->hasReply(request); }, deadline)) {
        giveUp(load, request);
        return fail(error, kTimedOut);
    }
    const auto reply = client_->takeReply(request);
    if (reply->error < 0) {
        return fail(error, kUnreadable);
    }
    load.entry = reply->value.toMap().value(QStringLiteral("playlist_entry_id")).toLongLong();

    // The end of the previous file comes first; only our own entry counts.
    const bool settled = client_->waitUntil(
        [&] { return load.loaded.count(load.entry) != 0 || load.ended.count(load.entry) != 0; },
        deadline);
    if (!settled) {
        giveUp(load, 0);
        return fail(error, kTimedOut);
    }
    if (const auto end = load.ended.find(load.entry); end != load.ended.end()) {
        // A playlist ends its own entry by putting others in its place: they
        // must not go on loading behind the failure.
        abandonLoad();
        return fail(error, LoadFailure(end->second.first, end->second.second));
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
        return fail(error, kTimedOut);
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
        return fail(error, kNoStream);
    }

    // The length is normally known with the file; a demuxer that needs a
    // moment more gets it, within the same bound.
    MpvClient::Reply duration = facts[1];
    while (duration.error < 0 || !duration.value.canConvert<double>()) {
        if (const auto end = load.ended.find(load.entry); end != load.ended.end()) {
            abandonLoad();
            return fail(error, LoadFailure(end->second.first, end->second.second));
        }
        if (state_.engineAtEnd()) {
            // The engine has read all there is (a file cut off just after
            // its headers): no length is coming, so there is no need to
            // wait out the bound.
            abandonLoad();
            return fail(error, kNoLength);
        }
        client_->waitUntil([] { return false; }, QDeadlineTimer(20));
        const auto again = client_->waitReply(client_->getProperty("duration"), deadline);
        if (!again) {
            giveUp(load, 0);
            return fail(error, kNoLength);
        }
        duration = *again;
    }
    const double seconds = duration.value.toDouble();
    if (!std::isfinite(seconds) || seconds < 0 || seconds * 1000.0 > INT32_MAX) {
        abandonLoad();
        return fail(error, kNoLength);
    }

    // Demuxers that find a seek target by searching timestamps (MPEG program
    // and transport streams) may land a keyframe after it, which no exact
    // seek can undo; starting them a second early lets the seek decode up to
    // the target. Indexed containers land right and need no detour.
    const QString format = facts[2].value.toString();
    const bool searched = format == QLatin1String("mpeg") || format == QLatin1String("mpegts") ||
                          format == QLatin1String("mpegvideo");
    client_->discard(client_->setString("hr-seek-demuxer-offset", searched ? "1" : "0"));

    entryId_ = load.entry;
    hasVideo_ = video;
    state_.opened(static_cast<std::int32_t>(std::lround(seconds * 1000.0)));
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
