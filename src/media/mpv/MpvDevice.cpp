/*
 * Runs one engine core at a time and turns its events into the state that the playback calls read.
 * startEngine() makes the client, then the renderer, and connects both to the device. Events reach
 * onEvent() when the client is drained or waited on, and go on to the load in progress, the
 * playback state, the audio memory or the renderer. A stuck core goes through retireEngine(),
 * which detaches it and clears what was learnt from it, before startEngine() makes the next.
 */
#include "media/mpv/MpvDevice.h"

#include "common/EventLog.h"
#include "media/mpv/MpvClient.h"
#include "media/mpv/MpvEngineOptions.h"
#include "media/mpv/MpvRenderChoice.h"

#include <mpv/client.h>

#include <cstring>
#include <string>
#include <utility>

namespace media {

// Members are built in the header's order: options_ must stay ahead of those built from it, and
// client_ is still empty when transport_ receives it.
MpvDevice::MpvDevice(MpvDeviceOptions options)
    : options_(std::move(options)), pacer_(options_.repaint), transport_(client_, pacer_),
      state_(transport_, kCommandTimeoutMs), audio_(options_.audioOutput),
      loopFilter_(options_.skipLoopFilterWhenSmall) {
    startEngine();
}

MpvDevice::~MpvDevice() {
    if (state_.isOpen()) {
        closeFile(/*restart=*/false);
    }
    // closeFile() may have left the core behind, which empties client_.
    if (client_) {
        settleAbandoned(/*restart=*/false);
    }
    // The renderer goes before the core it renders for.
    renderer_.reset();
    client_.reset();
}

void MpvDevice::startEngine() {
    client_ = std::make_unique<MpvClient>(
        MpvEngineOptions(options_.audioOutput, options_.engineOverrides));
    audio_.newCore();
    audioDevice_.newCore();
    ++engines_;
    // An invalid client is kept, but without callbacks, hook or renderer, so renderer_ stays null.
    if (!client_->valid()) {
        return;
    }
    client_->onEvent = [this](const mpv_event& event) { onEvent(event); };
    client_->onReply = [this](std::uint64_t id) { state_.onReply(id); };
    client_->observe("time-pos", MPV_FORMAT_DOUBLE);
    client_->observe("eof-reached", MPV_FORMAT_FLAG);
    client_->observe("current-ao", MPV_FORMAT_STRING);
    for (const char* name : {"frame-drop-count", "width", "height", "dwidth", "dheight"}) {
        client_->observe(name, MPV_FORMAT_INT64);
    }
    renderer_ = MakeVideoRenderer(*client_);
    wireRenderer();
    client_->addHook("on_preloaded");
    client_->idle = [this] { whileWaiting(); };
}

void MpvDevice::wireRenderer() {
    renderer_->setPictureSmall = [this](bool small) {
        return loopFilter_.pictureSmall(*client_, small, state_.isOpen() && !state_.seeking());
    };
    // Told on a later turn: the device, or this renderer, may be gone by then.
    renderer_->failed = [this, failed = renderer_.get(), alive = std::weak_ptr<int>(alive_)] {
        // alive is tested first because renderer_ is read through the device itself. The captured
        // pointer is only compared: if another renderer has taken over, the old one's failure no
        // longer matters.
        if (!alive.expired() && renderer_.get() == failed) {
            renderer_ = SoftwareInstead(*client_, std::move(renderer_));
            wireRenderer();
        }
    };
    place_.handTo(*renderer_);
}

void MpvDevice::whileWaiting() {
    if (renderer_) {
        renderer_->service(/*waiting=*/true);
    }
    pacer_.tick();
}

void MpvDevice::retireEngine() {
    std::function<void()> freeRender;
    if (renderer_) {
        // The count goes with the renderer, so it is read before the reset.
        framesBefore_ += renderer_->framesRendered();
        freeRender = renderer_->release();
        renderer_.reset();
    }
    mpv_handle* handle = client_ ? client_->release() : nullptr;
    client_.reset();
    if (handle != nullptr) {
        RetireCore(handle, std::move(freeRender));
    }
    // What the old core said is no more.
    abandoned_.clear();
    length_.drop();
    // Entry ids are numbered per core, so an old one could match a different file on the next
    // core.
    entryId_ = 0;
    dropped_ = 0;
    state_.engineGone();
    place_.clearFrame();
}

void MpvDevice::replaceEngine() {
    // Only a core that a read holds is ever replaced.
    event_log::Log(event_log::Priority::Warning,
                   QStringLiteral("engine stuck in a read, replaced by a new one"));
    // Retired first: if client_ were just overwritten, its destructor would end the old core here
    // and wait for the stuck read.
    retireEngine();
    startEngine();
}

void MpvDevice::onEvent(const mpv_event& event) {
    switch (event.event_id) {
    case MPV_EVENT_START_FILE:
        return onStartFile(event);
    case MPV_EVENT_FILE_LOADED:
        return onFileLoaded(event);
    case MPV_EVENT_END_FILE:
        return onEndFile(event);
    case MPV_EVENT_HOOK:
        return onHook(event);
    case MPV_EVENT_SEEK:
        return state_.onSeekStarted();
    case MPV_EVENT_PLAYBACK_RESTART:
        state_.onPlaybackRestart();
        // The first frame is shown by now, drawn or not (a held UI thread).
        if (renderer_) {
            renderer_->firstFrameShown();
        }
        return;
    case MPV_EVENT_PROPERTY_CHANGE:
        return onProperty(*static_cast<const mpv_event_property*>(event.data));
    default:
        return;
    }
}

void MpvDevice::onStartFile(const mpv_event& event) {
    if (load_ != nullptr) {
        load_->current = static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id;
    }
}

void MpvDevice::onFileLoaded(const mpv_event& /*event*/) {
    if (load_ != nullptr) {
        // mpv's file-loaded event names no entry, so it is credited to the entry that started
        // last.
        load_->loaded.insert(load_->current);
    }
}

void MpvDevice::onEndFile(const mpv_event& event) {
    const auto* end = static_cast<const mpv_event_end_file*>(event.data);
    if (load_ != nullptr) {
        load_->ended[end->playlist_entry_id] = {end->reason, end->error};
    }
    abandoned_.fileEnded(end->playlist_entry_id);
    // With entry 5 open, a late end of entry 4 must not drop it.
    if (end->playlist_entry_id == entryId_) {
        state_.fileDropped();
    }
    audio_.betweenFiles(*client_);
}

void MpvDevice::onHook(const mpv_event& event) {
    const auto* hook = static_cast<const mpv_event_hook*>(event.data);
    if (std::strcmp(hook->name, "on_preloaded") == 0 && renderer_) {
        VideoView* view = place_.current();
        // An expected area wins: 1920x1080 expected over a 640x360 view gives 1920x1080. Without
        // one the view's size counts, and without a view the size stays empty.
        const QSize area =
            !expectedArea_.isEmpty() || !view ? expectedArea_ : view->widget()->size();
        loopFilter_.choose(*client_, area, *renderer_);
    }
    // Needed for every hook, acted on or not, since the engine holds the file until then.
    client_->continueHook(hook->id);
}

void MpvDevice::onProperty(const mpv_event_property& property) {
    const std::string name = property.name;
    const bool isInt = property.format == MPV_FORMAT_INT64;
    const auto integer = [&] { return *static_cast<const std::int64_t*>(property.data); };
    if (name == "time-pos") {
        // A property without a value arrives with no format and no data, so the format is checked
        // before data is read.
        const bool known = property.format == MPV_FORMAT_DOUBLE;
        state_.onPosition(known, known ? *static_cast<const double*>(property.data) : 0);
    } else if (name == "eof-reached") {
        state_.onEndReached(property.format == MPV_FORMAT_FLAG &&
                            *static_cast<const int*>(property.data) != 0);
    } else if (name == "current-ao" && property.format == MPV_FORMAT_STRING) {
        audio_.found(QString::fromUtf8(*static_cast<char* const*>(property.data)));
    } else if (name == "frame-drop-count" && isInt) {
        dropped_ = integer();
    } else if (renderer_ && isInt) {
        using D = VideoRenderer::Dimension;
        static const std::map<std::string, D> kDimensions = {{"width", D::Width},
                                                             {"height", D::Height},
                                                             {"dwidth", D::DisplayWidth},
                                                             {"dheight", D::DisplayHeight}};
        if (const auto it = kDimensions.find(name); it != kDimensions.end()) {
            renderer_->setVideoDimension(it->second, integer());
        }
    }
}

bool MpvDevice::play() {
    NotePicture(*client_);
    return drained().play();
}

// Handling waiting events first lets the transport act on the engine's latest reports.
PlaybackState& MpvDevice::drained() {
    client_->drain();
    return state_;
}

std::int32_t MpvDevice::position() {
    client_->drain();
    length_.take(state_);
    return state_.position();
}

// Unlike position(), this does not drain the client itself.
std::int32_t MpvDevice::length() {
    length_.take(state_);
    return state_.length();
}

bool MpvDevice::setWindow(QWidget* window) {
    // Nothing to show: a sound-only file draws nothing anywhere.
    if (state_.isOpen() && hasVideo_) {
        place_.show(window, renderer_.get());
    } else {
        place_.hide();
    }
    return true;
}

} // namespace media
