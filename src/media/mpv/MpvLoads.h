#pragma once

#include "media/mpv/MpvClient.h"

#include <QDeadlineTimer>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

// What the libmpv device's open and close wait for and learn of a file (see
// MpvDeviceOpen.cpp). UI thread only.

namespace media {

// What one open (or close) waits for: the engine's playlist entry for the
// file, and what it reported about entries while we waited.
struct MpvLoad {
    std::int64_t entry = 0;   // ours, once loadfile answered
    std::int64_t current = 0; // the entry the engine started last
    std::set<std::int64_t> loaded;
    std::map<std::int64_t, std::pair<int, int>> ended; // entry -> reason, error
};

// The file of an open that ran out of time, which the core was told to stop
// and may not have let go of yet. The open fails at once; whether the core
// lets go is seen later, so that the failure comes at the open's bound and
// not a grace after it.
class MpvAbandoned {
public:
    bool active() const { return active_; }
    // The open gave up on `load`; `request` is its loadfile while the reply
    // has not come (0 when it has).
    void start(const MpvLoad& load, std::uint64_t request, int graceMs);
    void fileEnded(std::int64_t entry);
    // Waits what is left of the grace for the core to let go of the file;
    // false when it has not. Forgets the file either way.
    bool waitLetGo(MpvClient& client);
    void clear() { *this = {}; }

private:
    bool active_ = false;
    std::uint64_t request_ = 0;    // the load's request, while its entry is unknown
    std::int64_t entry_ = 0;       // -1: the load was refused, nothing to let go
    std::set<std::int64_t> ended_; // entries the core ended since
    QDeadlineTimer grace_;
};

// All the device needs to know of a loaded file, from its track list, its
// duration and its format as the engine gave them.
struct MpvFileFacts {
    bool video = false; // a selected picture (not album art)
    bool audio = false;
    QString format;
    bool lengthKnown = false;
    std::int32_t lengthMs = 0;
    // Whether its demuxer finds a seek target by searching timestamps.
    bool searched = false;

    static MpvFileFacts From(const std::vector<MpvClient::Reply>& trackListDurationFormat);
};

enum class MpvDecoded { Yes, Nothing, TimedOut };
// Waits until the engine decoded a first picture (`video`) or sound of the
// file being opened, or read all of it without (Nothing): `over` says the
// engine has reached the file's end.
MpvDecoded WaitDecoded(MpvClient& client, bool video, const std::function<bool()>& over,
                       const Deadline& deadline);

} // namespace media
