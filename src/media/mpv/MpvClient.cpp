/*
 * Turns mpv's asynchronous C interface into numbered requests and stored replies. A request takes
 * the next id and is queued with the engine; drain() and waitUntil() later pull the events and
 * pass them to handle(), which stores a reply under its id, drops it if the id was abandoned, and
 * gives everything else to onEvent. The waiting calls are built on waitUntil(). After a failed
 * construction or release(), handle_ is null, which methods check before they reach the engine.
 */
#include "media/mpv/MpvClient.h"

#include <QVariantList>
#include <QVariantMap>

#include <mpv/client.h>

#include <algorithm>
#include <clocale>
#include <vector>

namespace media {

namespace {

// Copies the node recursively, so the result outlives mpv's memory. A format without a case here
// gives an invalid QVariant.
QVariant ToVariant(const mpv_node& node) {
    switch (node.format) {
    case MPV_FORMAT_STRING:
    case MPV_FORMAT_OSD_STRING:
        return QString::fromUtf8(node.u.string);
    case MPV_FORMAT_FLAG:
        return node.u.flag != 0;
    case MPV_FORMAT_INT64:
        return QVariant::fromValue<qint64>(node.u.int64);
    case MPV_FORMAT_DOUBLE:
        return node.u.double_;
    case MPV_FORMAT_NODE_ARRAY: {
        QVariantList list;
        for (int i = 0; i < node.u.list->num; ++i) {
            list.append(ToVariant(node.u.list->values[i]));
        }
        return list;
    }
    case MPV_FORMAT_NODE_MAP: {
        QVariantMap map;
        for (int i = 0; i < node.u.list->num; ++i) {
            map.insert(QString::fromUtf8(node.u.list->keys[i]), ToVariant(node.u.list->values[i]));
        }
        return map;
    }
    default:
        return {};
    }
}

// getProperty() asks for the node format, so anything else, or a node without data, becomes an
// invalid value.
QVariant ToVariant(const mpv_event_property& property) {
    if (property.format == MPV_FORMAT_NODE && property.data != nullptr) {
        return ToVariant(*static_cast<const mpv_node*>(property.data));
    }
    return {};
}

} // namespace

MpvClient::MpvClient(const std::vector<std::pair<std::string, std::string>>& options) {
    // The engine will not start while the C library formats numbers the
    // user's way (a decimal comma, as in Russian), and QApplication has just
    // taken the user's locale. Only numbers are switched back; Qt's own
    // texts go through QLocale and keep the user's.
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle* h = mpv_create();
    if (h == nullptr) {
        error_ = QStringLiteral("The media engine could not be started");
        return;
    }
    for (const auto& [name, value] : options) {
        const int rc = mpv_set_option_string(h, name.c_str(), value.c_str());
        if (rc < 0) {
            error_ = QStringLiteral("The media engine refused option %1=%2: %3")
                         .arg(QString::fromStdString(name), QString::fromStdString(value),
                              QString::fromUtf8(mpv_error_string(rc)));
            // handle_ is not set yet, so the destructor would not end this core.
            mpv_terminate_destroy(h);
            return;
        }
    }
    if (mpv_initialize(h) < 0) {
        error_ = QStringLiteral("The media engine could not be started");
        mpv_terminate_destroy(h);
        return;
    }
    // Set only now, so valid() holds for none but an initialized core.
    handle_ = h;
    mpv_set_wakeup_callback(handle_, &EngineWakeup::Callback, &wakeup_);
}

MpvClient::~MpvClient() {
    if (handle_ != nullptr) {
        // After this returns the engine calls no callback of ours any more.
        mpv_set_wakeup_callback(handle_, nullptr, nullptr);
        mpv_terminate_destroy(handle_);
    }
}

mpv_handle* MpvClient::release() {
    mpv_handle* h = handle_;
    if (h != nullptr) {
        // mpv calls the callback under the lock this takes: once it returns,
        // no wakeup of ours is running or will run.
        mpv_set_wakeup_callback(h, nullptr, nullptr);
        handle_ = nullptr;
    }
    replies_.clear();
    abandoned_.clear();
    return h;
}

std::uint64_t MpvClient::command(std::initializer_list<const char*> args) {
    if (handle_ == nullptr) {
        return 0;
    }
    std::vector<const char*> argv(args);
    argv.push_back(nullptr);
    const std::uint64_t id = nextId_++;
    // mpv copies the arguments before it returns, so argv may be local. A failed call still uses
    // up its id, and since ids start at 1, 0 is free to mean "not queued".
    return mpv_command_async(handle_, id, argv.data()) >= 0 ? id : 0;
}

std::uint64_t MpvClient::setFlag(const char* name, bool value) {
    if (handle_ == nullptr) {
        return 0;
    }
    int flag = value ? 1 : 0;
    const std::uint64_t id = nextId_++;
    return mpv_set_property_async(handle_, id, name, MPV_FORMAT_FLAG, &flag) >= 0 ? id : 0;
}

std::uint64_t MpvClient::setString(const char* name, const char* value) {
    if (handle_ == nullptr) {
        return 0;
    }
    // For a string mpv wants a pointer to the char pointer, not the text itself.
    const char* data = value;
    const std::uint64_t id = nextId_++;
    return mpv_set_property_async(handle_, id, name, MPV_FORMAT_STRING, &data) >= 0 ? id : 0;
}

std::uint64_t MpvClient::getProperty(const char* name) {
    if (handle_ == nullptr) {
        return 0;
    }
    const std::uint64_t id = nextId_++;
    return mpv_get_property_async(handle_, id, name, MPV_FORMAT_NODE) >= 0 ? id : 0;
}

void MpvClient::observe(const char* name, int format) {
    if (handle_ != nullptr) {
        // Changes come as events of their own, not as replies, so they need no id and reach
        // onEvent.
        mpv_observe_property(handle_, 0, name, static_cast<mpv_format>(format));
    }
}

void MpvClient::addHook(const char* name) {
    if (handle_ != nullptr) {
        mpv_hook_add(handle_, 0, name, 0);
    }
}

void MpvClient::continueHook(std::uint64_t id) {
    if (handle_ != nullptr) {
        mpv_hook_continue(handle_, id);
    }
}

QVariant MpvClient::readNow(const char* name) {
    mpv_node node{};
    if (handle_ == nullptr || mpv_get_property(handle_, name, MPV_FORMAT_NODE, &node) < 0) {
        return {};
    }
    QVariant value = ToVariant(node);
    // The node's contents belong to the caller; ToVariant() has copied them by now.
    mpv_free_node_contents(&node);
    return value;
}

bool MpvClient::setNow(const char* name, const char* value) {
    const char* data = value;
    return handle_ != nullptr && mpv_set_property(handle_, name, MPV_FORMAT_STRING, &data) >= 0;
}

std::optional<MpvClient::Reply> MpvClient::takeReply(std::uint64_t id) {
    const auto it = replies_.find(id);
    if (it == replies_.end()) {
        return std::nullopt;
    }
    Reply reply = std::move(it->second);
    replies_.erase(it);
    return reply;
}

void MpvClient::discard(std::uint64_t id) {
    // A stored reply is dropped at once; for one still to come the id is noted, and handle() drops
    // it on arrival. Id 0 gets no reply, so noting it would leave it in the set. An id whose reply
    // was already taken would stay there too, so don't discard those.
    if (replies_.erase(id) == 0 && id != 0) {
        abandoned_.insert(id);
    }
}

void MpvClient::drain() {
    // Asking an empty queue costs a system call that puts the thread to
    // sleep and wakes it: a timer that drains every 50 ms while nothing
    // happens would wake the process for nothing.
    if (handle_ == nullptr || !wakeup_.take()) {
        return;
    }
    for (;;) {
        // The event is valid only until the next mpv_wait_event on this core, so a callback must
        // copy what it needs before it drains or waits again.
        const mpv_event* event = mpv_wait_event(handle_, 0);
        if (event->event_id == MPV_EVENT_NONE) {
            return;
        }
        handle(*event);
    }
}

bool MpvClient::waitUntil(const std::function<bool()>& done, const Deadline& deadline) {
    if (handle_ == nullptr) {
        return done();
    }
    // Events already queued are handled before the deadline is looked at, so even an expired
    // deadline gives true when they satisfy done().
    drain();
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        if (idle) {
            idle();
        }
        // Short slices, so that `idle` runs while no event comes.
        const double slice =
            static_cast<double>(std::clamp<std::int64_t>(deadline.remainingTime(), 0, 5)) / 1000.0;
        // mpv takes seconds: 1200 ms left gives 0.005, 3 ms left gives 0.003. The lower bound
        // matters as well, since a negative timeout would make mpv wait without limit.
        const mpv_event* event = mpv_wait_event(handle_, slice);
        if (event->event_id != MPV_EVENT_NONE) {
            handle(*event);
            // One event was taken above; others the engine has signalled are handled before done()
            // is asked again.
            drain();
        }
    }
    return true;
}

std::optional<MpvClient::Reply> MpvClient::waitReply(std::uint64_t id, const Deadline& deadline) {
    // A request that was not queued gets no reply, and waiting would use up the whole deadline.
    if (id == 0) {
        return std::nullopt;
    }
    if (!waitUntil([&] { return hasReply(id); }, deadline)) {
        discard(id);
        return std::nullopt;
    }
    return takeReply(id);
}

std::vector<MpvClient::Reply> MpvClient::waitReplies(std::initializer_list<std::uint64_t> ids,
                                                     const Deadline& deadline) {
    const auto all = [&] {
        return std::all_of(ids.begin(), ids.end(), [&](std::uint64_t id) { return hasReply(id); });
    };
    std::vector<Reply> replies;
    // One unqueued request spoils the set without any wait: for ids 7, 0 and 9, the replies to 7
    // and 9 are discarded and the result is empty.
    if (std::find(ids.begin(), ids.end(), 0) != ids.end() || !waitUntil(all, deadline)) {
        for (const std::uint64_t id : ids) {
            discard(id);
        }
        return replies;
    }
    for (const std::uint64_t id : ids) {
        // The ids must differ from each other, because takeReply() forgets the reply it gives.
        replies.push_back(*takeReply(id));
    }
    return replies;
}

void MpvClient::handle(const mpv_event& event) {
    switch (event.event_id) {
    case MPV_EVENT_COMMAND_REPLY:
    case MPV_EVENT_SET_PROPERTY_REPLY:
    case MPV_EVENT_GET_PROPERTY_REPLY: {
        const std::uint64_t id = event.reply_userdata;
        if (abandoned_.erase(id) != 0) {
            return;
        }
        Reply reply;
        reply.error = event.error;
        if (event.event_id == MPV_EVENT_COMMAND_REPLY && event.data != nullptr) {
            reply.value = ToVariant(static_cast<const mpv_event_command*>(event.data)->result);
        } else if (event.event_id == MPV_EVENT_GET_PROPERTY_REPLY && event.data != nullptr) {
            reply.value = ToVariant(*static_cast<const mpv_event_property*>(event.data));
        }
        // Stored before onReply is called, so that the callback can already take it.
        replies_[id] = std::move(reply);
        if (onReply) {
            onReply(id);
        }
        return;
    }
    default:
        if (onEvent) {
            onEvent(event);
        }
    }
}

} // namespace media
