#include "media/MpvDevice.h"

#include "media/MpvClient.h"
#include "media/MpvSwRenderer.h"

#include <mpv/client.h>
#include <mpv/render.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace media {

namespace {
std::atomic<int> g_stopping{0};
} // namespace

MpvDevice::MpvDevice(MpvDeviceOptions options) : options_(std::move(options)) {
    startEngine();
}

MpvDevice::~MpvDevice() {
    if (open_) {
        closeFile(/*restart=*/false);
    }
    if (client_) {
        settleAbandoned(/*restart=*/false);
    }
    delete surface_.data();
    // The renderer goes before the core it renders for.
    renderer_.reset();
    client_.reset();
}

int MpvDevice::EnginesStopping() {
    return g_stopping.load();
}

void MpvDevice::startEngine() {
    client_ = std::make_unique<MpvClient>(EngineOptions(options_));
    ++engines_;
    if (!client_->valid()) {
        return;
    }
    client_->onEvent = [this](const mpv_event& event) { onEvent(event); };
    client_->onReply = [this](std::uint64_t id) { onReply(id); };
    client_->observe("time-pos", MPV_FORMAT_DOUBLE);
    client_->observe("eof-reached", MPV_FORMAT_FLAG);
    client_->observe("frame-drop-count", MPV_FORMAT_INT64);
    renderer_ = std::make_unique<MpvSwRenderer>(client_->handle());
    renderer_->setSurface(surface_);
    client_->idle = [this] {
        renderer_->service();
        painter_.tick();
    };
}

void MpvDevice::retireEngine() {
    mpv_render_context* context = nullptr;
    if (renderer_) {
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
    loaded_ = false;
    entryId_ = 0;
    timePos_ = 0;
    timePosKnown_ = false;
    eof_ = false;
    dropped_ = 0;
    resetSeek();
    if (surface_) {
        surface_->clearFrame();
    }
}

void MpvDevice::replaceEngine() {
    retireEngine();
    startEngine();
}

VideoSurface* MpvDevice::surface() {
    if (!surface_) {
        // A new one also when the window it lived in took it down with it.
        surface_ = new VideoSurface;
        surface_->frameNeeded = [this] {
            if (renderer_) {
                renderer_->redraw();
            }
        };
        if (renderer_) {
            renderer_->setSurface(surface_);
        }
    }
    return surface_;
}

void MpvDevice::hideSurface() {
    if (surface_) {
        surface_->hide();
        surface_->clearFrame();
    }
}

void MpvDevice::onEvent(const mpv_event& event) {
    switch (event.event_id) {
    case MPV_EVENT_START_FILE:
        if (load_ != nullptr) {
            load_->current =
                static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id;
        }
        break;
    case MPV_EVENT_FILE_LOADED:
        if (load_ != nullptr) {
            load_->loaded.insert(load_->current);
        }
        break;
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(event.data);
        if (load_ != nullptr) {
            load_->ended[end->playlist_entry_id] = {end->reason, end->error};
        }
        if (abandoned_.active) {
            abandoned_.ended.insert(end->playlist_entry_id);
        }
        if (open_ && loaded_ && end->playlist_entry_id == entryId_) {
            // The engine let go of our file on its own (a read error): the
            // device stays open, stopped where it was.
            loaded_ = false;
            resetSeek();
            if (!holding_) {
                hold_ = toMs(timePos_);
                holdEngine_ = timePos_;
                holding_ = true;
            }
            mode_ = Stopped;
        }
        break;
    }
    case MPV_EVENT_SEEK:
        onSeekExecuted();
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        onSeekLanded();
        break;
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* property = static_cast<const mpv_event_property*>(event.data);
        const std::string name = property->name;
        if (name == "time-pos") {
            timePosKnown_ = property->format == MPV_FORMAT_DOUBLE;
            if (timePosKnown_) {
                timePos_ = *static_cast<const double*>(property->data);
            }
        } else if (name == "eof-reached") {
            eof_ = property->format == MPV_FORMAT_FLAG &&
                   *static_cast<const int*>(property->data) != 0;
            // An end passed on the way of a seek is not the end: the seek's
            // landing tells.
            if (eof_ && open_ && loaded_ && !seek_.active) {
                atEnd_ = true;
                if (mode_ == Playing) {
                    mode_ = Stopped;
                }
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

std::int32_t MpvDevice::toMs(double seconds) const {
    if (!std::isfinite(seconds) || seconds <= 0) {
        return 0;
    }
    const double ms = std::floor(seconds * 1000.0 + 1e-6);
    return static_cast<std::int32_t>(std::min<double>(ms, length_));
}

double MpvDevice::enginePosition(QDeadlineTimer deadline) {
    const auto reply = client_->waitReply(client_->getProperty("time-pos"), deadline);
    if (!reply || reply->error < 0 || !reply->value.canConvert<double>()) {
        return NAN;
    }
    return reply->value.toDouble();
}

bool MpvDevice::pauseEngine() {
    painter_.start();
    const QDeadlineTimer deadline(kCommandTimeoutMs);
    const auto reply = client_->waitReply(client_->setFlag("pause", true), deadline);
    if (!reply || reply->error < 0) {
        return false;
    }
    const double now = enginePosition(deadline);
    if (std::isfinite(now)) {
        timePos_ = now;
        timePosKnown_ = true;
    }
    // A position still held (playback had not moved on yet) stays as it is.
    if (!holding_) {
        hold_ = toMs(timePos_);
        holdEngine_ = timePos_;
        holding_ = true;
    }
    return true;
}

bool MpvDevice::unpauseEngine() {
    // Playing on is asked for and not waited for: play and resume return at
    // once, and the engine's own report confirms it later.
    const std::uint64_t id = client_->setFlag("pause", false);
    if (id == 0) {
        return false;
    }
    client_->discard(id);
    mode_ = Playing;
    return true;
}

bool MpvDevice::play() {
    client_->drain();
    if (!open_ || !loaded_) {
        return false;
    }
    if (atEnd_) {
        // As a device at its end does: it stays stopped there.
        mode_ = Stopped;
        return true;
    }
    return unpauseEngine();
}

bool MpvDevice::pause() {
    client_->drain();
    if (!open_ || !loaded_) {
        return false;
    }
    if (mode_ == Paused) {
        return true;
    }
    if (mode_ != Playing || !pauseEngine()) {
        return false;
    }
    // The end may have come while the pause was on its way.
    mode_ = atEnd_ ? Stopped : Paused;
    return true;
}

bool MpvDevice::resume() {
    client_->drain();
    if (!open_ || !loaded_ || mode_ != Paused) {
        return false;
    }
    return unpauseEngine();
}

bool MpvDevice::stop() {
    client_->drain();
    if (!open_) {
        return false;
    }
    if (loaded_ && (mode_ == Playing || mode_ == Paused) && !pauseEngine()) {
        return false;
    }
    mode_ = Stopped;
    return true;
}

std::int32_t MpvDevice::position() {
    client_->drain();
    if (!open_) {
        return 0;
    }
    expireSeek();
    if (seek_.active) {
        return hold_;
    }
    if (atEnd_) {
        return length_;
    }
    if (holding_) {
        // Playback has moved on once the engine's position has changed and
        // caught up: an engine that starts a little before the target (sound
        // still in the output's buffer) does not make the position go back.
        if (mode_ == Playing && timePosKnown_ && timePos_ != holdEngine_ &&
            toMs(timePos_) >= hold_) {
            holding_ = false;
        } else {
            return hold_;
        }
    }
    return toMs(timePos_);
}

std::int32_t MpvDevice::length() {
    return open_ ? length_ : 0;
}

int MpvDevice::mode() {
    client_->drain();
    return open_ ? mode_ : NotReady;
}

bool MpvDevice::setWindow(QWidget* window) {
    if (!open_ || !hasVideo_) {
        // Nothing to show: a sound-only file draws nothing anywhere.
        hideSurface();
        return true;
    }
    surface()->attach(window);
    return true;
}

bool MpvDevice::setRect(const QRect& rect) {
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

QVariant MpvDevice::engineProperty(const char* name) {
    const auto reply = client_->waitReply(client_->getProperty(name), QDeadlineTimer(1000));
    if (!reply || reply->error < 0) {
        return {};
    }
    return reply->value;
}

} // namespace media