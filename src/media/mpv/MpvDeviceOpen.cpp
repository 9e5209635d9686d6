#include "media/mpv/MpvDevice.h"

#include "common/FileNames.h"
#include "media/FileCheck.h"
#include "media/mpv/MpvClient.h"
#include "media/mpv/MpvLoads.h"
#include "media/mpv/MpvOpenFailures.h"

#include <mpv/client.h>

// Opening and closing files: what the engine is told, how a load is told apart
// from the one before it, and how a core that does not let go of a file is
// noticed (MpvLoads). The texts a failed open gives are in MpvOpenFailures.

namespace media {

bool MpvDevice::fail(QString& error, const QString& text) {
    error = text;
    length_.drop();
    state_.closed();
    place_.hide();
    return false;
}

void MpvDevice::abandonLoad() {
    // Whatever the engine still does with the file, it stops; its late
    // events carry an entry nobody waits for.
    client_->discard(client_->command({"stop"}));
}

void MpvDevice::giveUp(const MpvLoad& load, std::uint64_t request) {
    client_->discard(client_->command({"stop"}));
    abandoned_.start(load, request, kLetGoMs);
}

void MpvDevice::settleAbandoned(bool restart) {
    if (!abandoned_.waitLetGo(*client_)) {
        restart ? replaceEngine() : retireEngine();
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
    const Deadline deadline(options_.clock, options_.openTimeoutMs);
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

    MpvLoad load;
    load_ = &load;
    struct Done {
        MpvLoad*& load;
        ~Done() { load = nullptr; }
    } done{load_};

    audioDevice_.beforeOpen(*client_);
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
    const MpvFileFacts f = MpvFileFacts::From(facts);
    if (!f.video && !f.audio) {
        abandonLoad();
        return fail(error, open_failure::kNoStream);
    }
    // A header that gives no length leaves the engine to say how far it has
    // read so far (an ASF's 0.1 s at the open, now and then), or to guess
    // from the bit rate (an AVI's half an hour for 4 s): no length at all.
    const bool lengthKnown = f.lengthKnown && !HeaderGivesNoLength(head);
    length_.start(file, f.format, lengthKnown);

    // The first picture (or, without one, the first sound) is what tells a
    // file that plays from one with a good header and nothing decodable
    // behind it. The engine decodes it while the file waits paused, so the
    // wait costs Play nothing.
    const auto over = [&] { return load.ended.count(load.entry) != 0 || state_.engineAtEnd(); };
    const MpvDecoded decoded = WaitDecoded(*client_, f.video, over, deadline);
    if (decoded == MpvDecoded::TimedOut) {
        giveUp(load, 0);
        return fail(error, open_failure::kTimedOut);
    }
    if (decoded == MpvDecoded::Nothing) {
        abandonLoad();
        return fail(error, open_failure::kNoStream);
    }

    // Demuxers that find a seek target by searching timestamps (MPEG program
    // and transport streams) may land a keyframe after it, which no exact
    // seek can undo; starting them a second early lets the seek decode up to
    // the target. Indexed containers land right and need no detour.
    client_->discard(client_->setString("hr-seek-demuxer-offset", f.searched ? "1" : "0"));

    entryId_ = load.entry;
    hasVideo_ = f.video;
    state_.opened(f.lengthMs, /*estimated=*/!lengthKnown || MpvLengthMeasure::Guessed(f.format));
    // A small file is measured by now, its first picture having taken as
    // long.
    length_.take(state_);
    if (!hasVideo_) {
        place_.hide();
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
    length_.drop();
    if (state_.hasFile()) {
        const std::int64_t entry = entryId_;
        MpvLoad load;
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
            restart ? replaceEngine() : retireEngine();
        }
    }
    state_.closed();
    place_.hide();
    if (renderer_) {
        renderer_->reset();
    }
}

} // namespace media
