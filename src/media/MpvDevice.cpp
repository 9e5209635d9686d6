/*
 * Runs one libmpv core at a time and turns what it reports into the state of one opened file. The
 * transport calls bring the core's queued events up to date through onEvent, which feeds state_,
 * and state_ then answers or sends commands back through the engine overrides here. Client,
 * renderer and entry id belong to one core and go with it, while the surface, the options and the
 * running totals outlive it. A core that is stuck must be retired before the next one starts,
 * because both use the same members.
 */
#include "media/MpvDevice.h"

#include "common/EventLog.h"
#include "media/MpvClient.h"
#include "media/MpvDeviceFactory.h"
#include "media/MpvEngineOptions.h"
#include "media/MpvSwRenderer.h"
#include "media/StreamLength.h"

#include <QVariantList>
#include <QVariantMap>

#include <mpv/client.h>
#include <mpv/render.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace media {

namespace {
// Cores handed to a destroying thread and not destroyed yet, over every device of the process.
// Atomic, because those threads lower it while the UI thread raises it.
std::atomic<int> g_stopping{0};
} // namespace

// The class declares options_ before pacer_, so the repaint hook is read from options already
// moved in. state_ gets this object as its engine, but no core runs until the body starts one.
MpvDevice::MpvDevice(MpvDeviceOptions options)
    : options_(std::move(options)), pacer_(options_.repaint), state_(*this, kCommandTimeoutMs) {
    startEngine();
}

MpvDevice::~MpvDevice() {
    if (state_.isOpen()) {
        closeFile(/*restart=*/false);
    }
    // closeFile may have left a stuck core behind, which empties client_; only a core still held
    // can have an abandoned file to settle.
    if (client_) {
        settleAbandoned(/*restart=*/false);
    }
    // The surface may have gone with the window it lived in; the QPointer then reads null, and
    // deleting null does nothing.
    delete surface_.data();
    // The renderer goes before the core it renders for.
    renderer_.reset();
    client_.reset();
}

int MpvDevice::EnginesStopping() {
    return g_stopping.load();
}

// Builds a core with its handlers, observed properties and renderer. When the core is not valid,
// client_ stays set but renderer_ stays empty, so code that uses the renderer has to test for it.
void MpvDevice::startEngine() {
    client_ = std::make_unique<MpvClient>(
        MpvEngineOptions(options_.audioOutput, options_.engineOverrides));
    audioOutput_.clear();
    audioOutputSet_ = false;
    ++engines_;
    if (!client_->valid()) {
        return;
    }
    // Handlers go in before anything is observed, since libmpv reports each observed property's
    // present value as a first change.
    client_->onEvent = [this](const mpv_event& event) { onEvent(event); };
    client_->onReply = [this](std::uint64_t id) { state_.onReply(id); };
    client_->observe("time-pos", MPV_FORMAT_DOUBLE);
    client_->observe("eof-reached", MPV_FORMAT_FLAG);
    client_->observe("frame-drop-count", MPV_FORMAT_INT64);
    client_->observe("current-ao", MPV_FORMAT_STRING);
    client_->observe("width", MPV_FORMAT_INT64);
    client_->observe("height", MPV_FORMAT_INT64);
    client_->observe("dwidth", MPV_FORMAT_INT64);
    client_->observe("dheight", MPV_FORMAT_INT64);
    renderer_ = std::make_unique<MpvSwRenderer>(client_->handle());
    // The raw client pointer holds because the renderer is reset before the client, both in the
    // destructor and in retireEngine.
    renderer_->setScaler = [client = client_.get()](const char* scaler) {
        client->setString("sws-scaler", scaler);
    };
    renderer_->setPictureSmall = [this](bool small) { return pictureSmall(small); };
    renderer_->setSurface(surface_);
    // The core halts each file's loading at this hook until continueHook answers, which leaves
    // time to set the loop filter before a decoder starts.
    client_->addHook("on_preloaded");
    client_->idle = [this] { whileWaiting(); };
}

void MpvDevice::chooseLoopFilter() {
    // The engine picks the first video track unless one is marked default.
    QSize source;
    for (const QVariant& item : client_->readNow("track-list").toList()) {
        const QVariantMap track = item.toMap();
        if (track.value(QStringLiteral("type")).toString() != QLatin1String("video") ||
            track.value(QStringLiteral("albumart")).toBool()) {
            continue;
        }
        const bool chosen = track.value(QStringLiteral("default")).toBool();
        // The first video track gives the size and a default one replaces it: 1920x1080 followed
        // by a default 1280x720 ends as 1280x720.
        if (source.isEmpty() || chosen) {
            source = QSize(track.value(QStringLiteral("demux-w")).toInt(),
                           track.value(QStringLiteral("demux-h")).toInt());
        }
        if (chosen) {
            break;
        }
    }
    // The size announced for this open wins; the surface's present size stands in only when none
    // was announced.
    QSize area = expectedArea_;
    if (area.isEmpty() && surface_) {
        area = surface_->size();
    }
    skipsLoopFilter_ =
        options_.skipLoopFilterWhenSmall && MpvSwRenderer::HalfSizeOrLess(area, source, source);
    // For this file only: the engine takes it back at the file's end.
    client_->setNow("file-local-options/vd-lavc-skiploopfilter",
                    skipsLoopFilter_ ? "all" : "default");
}

// Returns true when nothing is left to do and false when the change has to wait. A small picture,
// or a decoder that already filters, needs no change.
bool MpvDevice::pictureSmall(bool small) {
    if (small || !skipsLoopFilter_) {
        return true;
    }
    if (!state_.isOpen() || state_.seeking()) {
        // The engine's restart of the decoder would land in the middle of a
        // seek of ours: after it, then.
        return false;
    }
    // Taking the video track off and on again starts its decoder anew, at
    // the frame shown (the engine seeks back to it exactly).
    client_->setString("file-local-options/vd-lavc-skiploopfilter", "default");
    // The option must be set by now, since it takes effect as a decoder starts.
    client_->setString("vid", "no");
    client_->setString("vid", "auto");
    // Cleared so that one file's decoder is restarted for this only once; chooseLoopFilter decides
    // afresh for the next file.
    skipsLoopFilter_ = false;
    ++decoderRestarts_;
    return true;
}

// Called by the client during a wait. The event loop stands still then, so frames have to be drawn
// from here; the core holds back its playback restart until the first one is shown.
void MpvDevice::whileWaiting() {
    if (renderer_) {
        renderer_->service(/*waiting=*/true);
    }
    pacer_.tick();
}

void MpvDevice::retireEngine() {
    mpv_render_context* context = nullptr;
    if (renderer_) {
        // Added up before the renderer goes, so the total never falls back: 500 frames here and 20
        // from the next renderer read as 520.
        framesBefore_ += renderer_->framesRendered();
        context = renderer_->release();
        renderer_.reset();
    }
    mpv_handle* handle = client_ ? client_->release() : nullptr;
    client_.reset();
    if (handle != nullptr) {
        // Freeing the render context and destroying the core both wait for
        // the core's threads, one of which may be in a read that never comes
        // back: so neither happens here.
        ++g_stopping;
        try {
            // The thread takes two raw pointers and nothing of the device, which may be gone long
            // before the read returns. libmpv requires the render context to be freed before its
            // core is destroyed.
            std::thread([handle, context] {
                if (context != nullptr) {
                    mpv_render_context_free(context);
                }
                mpv_terminate_destroy(handle);
                --g_stopping;
            }).detach();
        } catch (const std::system_error&) {
            // No thread to wait in: the core stays as it is, for good.
            --g_stopping;
        }
    }
    // What the old core said is no more.
    abandoned_ = {};
    dropLengthScan();
    // An entry id means something only to the core that gave it; a new core may use the same
    // number for another file.
    entryId_ = 0;
    dropped_ = 0;
    state_.engineGone();
    if (surface_) {
        surface_->clearFrame();
    }
}

void MpvDevice::dropLengthScan() {
    if (lengthScan_) {
        // The scan is shared, so dropping this reference alone need not end it.
        lengthScan_->cancel();
        lengthScan_.reset();
    }
}

void MpvDevice::replaceEngine() {
    // Only a core that a read holds is ever replaced.
    event_log::Log(QStringLiteral("engine stuck in a read, replaced by a new one"));
    // Retiring comes first: startEngine assigns over client_ and renderer_ and clears nothing of
    // the old file's playback state.
    retireEngine();
    startEngine();
}

VideoSurface* MpvDevice::surface() {
    if (!surface_) {
        // A new one also when the window it lived in took it down with it.
        surface_ = new VideoSurface;
        if (renderer_) {
            renderer_->setSurface(surface_);
        }
    }
    return surface_;
}

void MpvDevice::hideSurface() {
    if (surface_) {
        surface_->hide();
        // Without this the last file's picture could show when the surface is next used.
        surface_->clearFrame();
    }
}

// Runs on the UI thread as the client hands over events. Event data belongs to libmpv and lasts
// only until the next event, so whatever is kept is copied out. load_ is null unless an open or
// close is waiting.
void MpvDevice::onEvent(const mpv_event& event) {
    switch (event.event_id) {
    case MPV_EVENT_START_FILE:
        if (load_ != nullptr) {
            load_->current =
                static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id;
        }
        break;
    case MPV_EVENT_FILE_LOADED:
        // The loaded event carries no entry id, so the one from the start event before it is used.
        if (load_ != nullptr) {
            load_->loaded.insert(load_->current);
        }
        break;
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(event.data);
        if (load_ != nullptr) {
            // Kept by entry, since an earlier file's end can arrive while another file is awaited,
            // and only the id tells them apart.
            load_->ended[end->playlist_entry_id] = {end->reason, end->error};
        }
        // Collected even while the abandoned load's own entry is unknown, so that its end is not
        // missed if it comes before the reply.
        if (abandoned_.active) {
            abandoned_.ended.insert(end->playlist_entry_id);
        }
        if (end->playlist_entry_id == entryId_) {
            state_.fileDropped();
        }
        if (!audioOutput_.isEmpty() && !audioOutputSet_ && options_.audioOutput.isEmpty()) {
            // From the next file on, this core opens the output that worked
            // at once, as later cores do; set between files, since setting
            // it reopens the output.
            audioOutputSet_ = true;
            // A found "pulse" becomes "pulse,null": should the first output fail, the core falls
            // through to the null one and plays on in silence.
            client_->setString("ao", (audioOutput_ + QStringLiteral(",null")).toUtf8().constData());
        }
        break;
    }
    case MPV_EVENT_HOOK: {
        const auto* hook = static_cast<const mpv_event_hook*>(event.data);
        if (std::strcmp(hook->name, "on_preloaded") == 0) {
            chooseLoopFilter();
        }
        // Every hook is answered, whatever its name, because the core waits at it until then.
        client_->continueHook(hook->id);
        break;
    }
    case MPV_EVENT_SEEK:
        state_.onSeekStarted();
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        state_.onPlaybackRestart();
        // The engine waits for its first frame to be shown before it says
        // so; a window's thread held up meanwhile may have missed it.
        if (renderer_) {
            renderer_->firstFrameShown();
        }
        break;
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* property = static_cast<const mpv_event_property*>(event.data);
        const std::string name = property->name;
        if (name == "time-pos") {
            // An unavailable property comes with another format and no double behind data, so the
            // format is checked before the read.
            const bool known = property->format == MPV_FORMAT_DOUBLE;
            state_.onPosition(known, known ? *static_cast<const double*>(property->data) : 0);
        } else if (name == "eof-reached") {
            state_.onEndReached(property->format == MPV_FORMAT_FLAG &&
                                *static_cast<const int*>(property->data) != 0);
        } else if (name == "current-ao") {
            // Only the first output a core reports is kept; startEngine clears it for the next
            // core.
            if (property->format == MPV_FORMAT_STRING && audioOutput_.isEmpty()) {
                audioOutput_ = QString::fromUtf8(*static_cast<char* const*>(property->data));
                RememberAudioOutput(audioOutput_);
            }
        } else if (name == "width" || name == "height" || name == "dwidth" || name == "dheight") {
            // Each dimension arrives in an event of its own, and one that becomes unavailable is
            // skipped, leaving the renderer its last value.
            if (renderer_ && property->format == MPV_FORMAT_INT64) {
                using D = MpvSwRenderer::Dimension;
                const D which = name == "width"    ? D::Width
                                : name == "height" ? D::Height
                                : name == "dwidth" ? D::DisplayWidth
                                                   : D::DisplayHeight;
                renderer_->setVideoDimension(which,
                                             *static_cast<const std::int64_t*>(property->data));
            }
        } else if (name == "frame-drop-count") {
            if (property->format == MPV_FORMAT_INT64) {
                dropped_ = *static_cast<const std::int64_t*>(property->data);
            }
        }
        break;
    }
    default:
        break;
    }
}

// Sends the request and returns its id at once, as the seeks and asks below do; the transport
// collects the answer with takeReply or gives it up with discard.
std::uint64_t MpvDevice::setPause(bool paused) {
    return client_->setFlag("pause", paused);
}

std::uint64_t MpvDevice::seekTo(std::int32_t ms, bool exact) {
    // Three decimals keep every millisecond: 1234567 goes out as "1234.567". The named array keeps
    // the text alive through the call.
    const QByteArray seconds = QByteArray::number(ms / 1000.0, 'f', 3);
    return client_->command(
        {"seek", seconds.constData(), exact ? "absolute+exact" : "absolute+keyframes"});
}

std::uint64_t MpvDevice::seekToShare(double share) {
    // A share seek to a keyframe is a byte seek in the files whose
    // timestamps may start again (program and transport streams); an exact
    // one would go by time.
    const QByteArray percent = QByteArray::number(std::clamp(share, 0.0, 1.0) * 100.0, 'f', 9);
    // A share of 0.25 goes out as "25.000000000"; nine decimals of a percent come to about one
    // byte in 100 GB.
    return client_->command({"seek", percent.constData(), "absolute-percent+keyframes"});
}

std::uint64_t MpvDevice::askPosition() {
    return client_->getProperty("time-pos");
}

std::uint64_t MpvDevice::askEndReached() {
    return client_->getProperty("eof-reached");
}

std::optional<PlaybackEngine::Reply> MpvDevice::takeReply(std::uint64_t id) {
    auto reply = client_->takeReply(id);
    if (!reply) {
        return std::nullopt;
    }
    return Reply{reply->error, std::move(reply->value)};
}

void MpvDevice::discard(std::uint64_t id) {
    // The transport forgets its requests also when the core they went to is
    // gone.
    if (client_) {
        client_->discard(id);
    }
}

bool MpvDevice::pauseAndWait(double& seconds) {
    pacer_.start();
    // Both requests share this deadline, so the call as a whole stays within kCommandTimeoutMs: a
    // pause that takes 2800 ms leaves 200 ms for the position.
    const QDeadlineTimer deadline(kCommandTimeoutMs);
    const auto reply = client_->waitReply(client_->setFlag("pause", true), deadline);
    if (!reply || reply->error < 0) {
        return false;
    }
    // Stays not-a-number when the position cannot be read; the pause has still succeeded, so the
    // result is true.
    seconds = NAN;
    const auto now = client_->waitReply(client_->getProperty("time-pos"), deadline);
    if (now && now->error >= 0 && now->value.canConvert<double>()) {
        seconds = now->value.toDouble();
    }
    return true;
}

std::int64_t MpvDevice::nowMs() {
    return QDeadlineTimer::current().deadline();
}

bool MpvDevice::play() {
    // Events already queued reach state_ first, so the command is judged by where the core stands
    // now, for instance at an end just reached. The calls below drain for the same reason.
    client_->drain();
    return state_.play();
}

bool MpvDevice::pause() {
    client_->drain();
    return state_.pause();
}

bool MpvDevice::resume() {
    client_->drain();
    return state_.resume();
}

bool MpvDevice::stop() {
    client_->drain();
    return state_.stop();
}

bool MpvDevice::seek(std::int32_t position) {
    client_->drain();
    return state_.seek(position);
}

std::int32_t MpvDevice::position() {
    client_->drain();
    takeMeasuredLength();
    return state_.position();
}

std::int32_t MpvDevice::length() {
    takeMeasuredLength();
    return state_.length();
}

// Polls without waiting. A pending scan is left for the next call; any other outcome ends it, so
// its result is handed over once. An outcome that is neither measured nor trusted leaves the
// length as it was.
void MpvDevice::takeMeasuredLength() {
    if (!lengthScan_) {
        return;
    }
    const StreamLength::Result r = lengthScan_->result();
    if (r.outcome == StreamLength::Outcome::Pending) {
        return;
    }
    lengthScan_.reset();
    if (r.outcome == StreamLength::Outcome::Measured) {
        // Capped rather than wrapped: 32-bit milliseconds end at 2147483647, a little under 25
        // days.
        state_.lengthMeasured(static_cast<std::int32_t>(std::min<std::int64_t>(r.ms, INT32_MAX)));
        // The byte count is the divisor below, so points without one are not used.
        if (!r.points.empty() && r.bytes > 0) {
            std::vector<PlaybackState::SeekPoint> points;
            points.reserve(r.points.size());
            const auto ms = [](std::int64_t v) {
                return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, INT32_MAX));
            };
            for (const StreamLength::Point& p : r.points) {
                // The byte offset becomes a share of the file, as seekToShare takes it: byte 250
                // of 1000 gives 0.25.
                points.push_back({ms(p.ms), ms(p.engineMs),
                                  static_cast<double>(p.byte) / static_cast<double>(r.bytes)});
            }
            state_.seekPoints(std::move(points));
        }
    } else if (r.outcome == StreamLength::Outcome::Trusted) {
        state_.lengthConfirmed();
    }
}

int MpvDevice::mode() {
    client_->drain();
    return state_.mode();
}

bool MpvDevice::seeking() {
    client_->drain();
    return state_.seeking();
}

bool MpvDevice::setWindow(QWidget* window) {
    if (!state_.isOpen() || !hasVideo_) {
        // Nothing to show: a sound-only file draws nothing anywhere.
        hideSurface();
        return true;
    }
    surface()->attach(window);
    return true;
}

bool MpvDevice::setRect(const QRect& rect) {
    // A rectangle needs a surface with a target window. Without one it is dropped, not stored, and
    // the command still counts as done, so setWindow has to come first.
    if (surface_ && surface_->target() != nullptr) {
        surface_->setTargetRect(rect);
    }
    return true;
}

std::int64_t MpvDevice::droppedFrames() {
    client_->drain();
    return dropped_;
}

std::int64_t MpvDevice::framesRendered() const {
    return framesBefore_ + (renderer_ ? renderer_->framesRendered() : 0);
}

// Holds the UI thread for up to a second; a timeout and an error both give an invalid value.
QVariant MpvDevice::engineProperty(const char* name) {
    const auto reply = client_->waitReply(client_->getProperty(name), QDeadlineTimer(1000));
    if (!reply || reply->error < 0) {
        return {};
    }
    return reply->value;
}

// Only the repaint hook is set; the other options keep their defaults, so the engine picks the
// audio output and an open gives up after kOpenTimeoutMs.
std::unique_ptr<MediaDevice> MakeMpvDevice(WaitPacer::Repaint repaint) {
    MpvDeviceOptions options;
    options.repaint = std::move(repaint);
    return std::make_unique<MpvDevice>(std::move(options));
}

} // namespace media
