#pragma once

#include "media/picture/EngineWakeup.h"

#include "media/Deadline.h"

#include <QDeadlineTimer>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct mpv_handle;
struct mpv_event;

namespace media {

// One mpv core, and the UI thread's end of its event queue.
//
// Threading: everything here runs on the thread that made the client (the UI
// thread). mpv's wakeup callback, which runs on the engine's threads, only
// posts one queued call of drain() to that thread and never calls mpv itself.
// Requests are asynchronous; a caller that must wait for one uses waitUntil,
// which handles events (and calls `idle` between them) until a condition
// holds or a deadline passes, so no call waits on a busy engine for ever.
class MpvClient {
public:
    // The result of one asynchronous request, once the engine answered it.
    struct Reply {
        int error = 0;  // an mpv error code, 0 on success
        QVariant value; // property value or command result, converted from mpv's node
    };

    // Makes and initializes a core with `options` (name, value), set before
    // initialization. An option the engine refuses makes the client invalid,
    // with `error` telling which.
    explicit MpvClient(const std::vector<std::pair<std::string, std::string>>& options);
    ~MpvClient();
    MpvClient(const MpvClient&) = delete;
    MpvClient& operator=(const MpvClient&) = delete;

    bool valid() const { return handle_ != nullptr; }
    // Gives the core away with no callback of ours left on it, for whoever
    // destroys it; the client is invalid from then on.
    mpv_handle* release();
    const QString& error() const { return error_; }
    mpv_handle* handle() const { return handle_; }

    // Every event that is not the reply to a request goes here.
    std::function<void(const mpv_event&)> onEvent;
    // Told the id of every reply as it is stored (not of discarded ones), in
    // the order of the engine's events, so a caller that does not wait can
    // tell what its request came before and after.
    std::function<void(std::uint64_t id)> onReply;
    // Called between events while waiting (the renderer uses it to draw the
    // frames the engine hands over meanwhile, so the engine never waits on
    // a UI thread that waits on the engine).
    std::function<void()> idle;

    // Asynchronous requests. Each returns the id its reply will carry, or 0
    // when the request could not even be queued.
    std::uint64_t command(std::initializer_list<const char*> args);
    std::uint64_t setFlag(const char* name, bool value);
    std::uint64_t setString(const char* name, const char* value);
    std::uint64_t getProperty(const char* name);
    void observe(const char* name, int format);

    // Hooks: the engine stops at hook `name` of every file until
    // continueHook is called with the id its MPV_EVENT_HOOK carries (the
    // event goes to onEvent like any other).
    void addHook(const char* name);
    void continueHook(std::uint64_t id);
    // Synchronous reads and writes, only for a hook's handler: the engine
    // waits on us there and answers them at once, and an asynchronous write
    // could come after the hook's end.
    QVariant readNow(const char* name);
    bool setNow(const char* name, const char* value);

    // The reply to request `id`, once it came; taking it forgets it.
    std::optional<Reply> takeReply(std::uint64_t id);
    bool hasReply(std::uint64_t id) const { return replies_.count(id) != 0; }
    // Forgets the reply of a request nobody waits for any more.
    void discard(std::uint64_t id);

    // Handles every event that is waiting, without blocking; costs nothing
    // when the engine has not woken us since the queue was last empty.
    void drain();
    // Handles events until `done()` holds (true) or `deadline` passes (false).
    bool waitUntil(const std::function<bool()>& done, const Deadline& deadline);
    // Waits for the reply to `id`; nullopt when the deadline passed first.
    std::optional<Reply> waitReply(std::uint64_t id, const Deadline& deadline);
    // Waits for the replies to all of `ids`, in that order; empty when the
    // deadline passed before the last came (the others are then forgotten).
    std::vector<Reply> waitReplies(std::initializer_list<std::uint64_t> ids,
                                   const Deadline& deadline);

private:
    void handle(const mpv_event& event);

    mpv_handle* handle_ = nullptr;
    QString error_;
    // One queued drain at a time is enough: it empties the whole queue. Its
    // request says the engine has queued events since the queue was last
    // found empty (at first, whatever came before the callback was set).
    EngineWakeup wakeup_{[this] { drain(); }, /*pending=*/true};
    std::uint64_t nextId_ = 1;
    std::map<std::uint64_t, Reply> replies_;
    std::set<std::uint64_t> abandoned_;
};

} // namespace media
