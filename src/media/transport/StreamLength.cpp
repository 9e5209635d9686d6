#include "media/transport/StreamLength.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace media {

namespace {

int Interrupted(void* opaque) {
    const auto* cancelled = static_cast<const std::atomic<bool>*>(opaque);
    return cancelled != nullptr && cancelled->load() ? 1 : 0;
}

struct Input {
    AVFormatContext* context = nullptr;
    ~Input() { avformat_close_input(&context); }
};

struct Packet {
    AVPacket* packet = av_packet_alloc();
    ~Packet() { av_packet_free(&packet); }
};

// How far a header's length may be from where the streams end and still
// be the file's: the last frame's duration, a sound that runs on a little.
constexpr std::int64_t kHeaderSlackUs = 1000000;

// Where the streams of an indexed file end, in microseconds from the file's
// start, read from the last keyframe its index names on: -1, with nothing
// read, when the file has no index. Leaves the file at its end.
std::int64_t EndByIndex(AVFormatContext* ic) {
    int guide = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (guide < 0) {
        guide = av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    }
    if (guide < 0) {
        return -1;
    }
    AVStream* st = ic->streams[guide];
    const AVIndexEntry* last = nullptr;
    for (int i = avformat_index_get_entries_count(st) - 1; i >= 0 && last == nullptr; --i) {
        const AVIndexEntry* e = avformat_index_get_entry(st, i);
        if (e != nullptr && (e->flags & AVINDEX_KEYFRAME) != 0) {
            last = e;
        }
    }
    if (last == nullptr) {
        return -1;
    }
    if (av_seek_frame(ic, guide, last->timestamp, AVSEEK_FLAG_BACKWARD) < 0) {
        return 0;
    }
    Packet pkt;
    if (pkt.packet == nullptr) {
        return 0;
    }
    std::int64_t end = 0;
    while (av_read_frame(ic, pkt.packet) >= 0) {
        const AVStream* s = ic->streams[pkt.packet->stream_index];
        const AVMediaType type = s->codecpar->codec_type;
        const std::int64_t ts =
            pkt.packet->pts != AV_NOPTS_VALUE ? pkt.packet->pts : pkt.packet->dts;
        if ((type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) && ts != AV_NOPTS_VALUE) {
            const std::int64_t span = std::max<std::int64_t>(pkt.packet->duration, 0);
            end = std::max(end, av_rescale_q(ts + span, s->time_base, AV_TIME_BASE_Q));
        }
        av_packet_unref(pkt.packet);
    }
    const std::int64_t start = ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0;
    return std::max<std::int64_t>(end - start, 0);
}

// An AVI's length as its header gives it, from each stream's count of
// frames, in microseconds; 0 when it gives none.
std::int64_t AviHeaderLength(const AVFormatContext* ic) {
    std::int64_t longest = 0;
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const AVStream* st = ic->streams[i];
        const AVMediaType type = st->codecpar->codec_type;
        if ((type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) &&
            st->duration != AV_NOPTS_VALUE && st->duration > 0) {
            longest = std::max(longest, av_rescale_q(st->duration, st->time_base, AV_TIME_BASE_Q));
        }
    }
    return longest;
}

} // namespace

StreamLength::Result StreamLength::Measure(const QByteArray& path,
                                           const std::atomic<bool>* cancelled) {
    Input in;
    in.context = avformat_alloc_context();
    if (in.context == nullptr) {
        return {Outcome::Unknown, 0, {}, 0};
    }
    in.context->interrupt_callback = {Interrupted, const_cast<std::atomic<bool>*>(cancelled)};
    if (avformat_open_input(&in.context, path.constData(), nullptr, nullptr) < 0) {
        return {Outcome::Unknown, 0, {}, 0}; // the context is freed on failure
    }
    // An AVI's header counts its frames, filled in by whoever wrote it last,
    // and the count can be anything (a tool that copied it from another
    // file); the index at its end, written with the frames, tells where they
    // really end. That needs no look into the streams (which decodes a few
    // pictures, beside the engine's own open).
    const bool avi = std::strcmp(in.context->iformat->name, "avi") == 0;
    if (avi) {
        const std::int64_t end = EndByIndex(in.context);
        const std::int64_t header = AviHeaderLength(in.context);
        if (end >= 0) {
            if (header > 0 && std::llabs(end - header) <= kHeaderSlackUs) {
                return {Outcome::Trusted, header / 1000, {}, 0};
            }
            return end > 0 ? Result{Outcome::Measured, end / 1000, {}, 0}
                           : Result{Outcome::Unknown, 0, {}, 0};
        }
        // No index (one written to a pipe): the header's length is a guess
        // from the file's size, and its streams tell.
    }
    if (avformat_find_stream_info(in.context, nullptr) < 0) {
        return {Outcome::Unknown, 0, {}, 0};
    }
    AVFormatContext* ic = in.context;
    // Program and transport streams may start their timestamps again in the
    // middle (files joined end to end), which the container's length, read
    // from the last timestamp, does not see: for them the streams tell.
    const bool restarts = (ic->iformat->flags & AVFMT_TS_DISCONT) != 0;
    if (!restarts && !avi && ic->duration != AV_NOPTS_VALUE && ic->duration > 0 &&
        ic->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE) {
        return {Outcome::Trusted, ic->duration / 1000, {}, 0};
    }

    // Every packet's timestamps, in microseconds, per stream: how long the
    // stream runs is the sum of its runs of timestamps, a run ending where
    // they jump back, or ahead by more than a gap could be.
    constexpr std::int64_t kJumpBack = 1000000;
    constexpr std::int64_t kJumpAhead = 5000000;
    struct Run {
        bool started = false;
        std::int64_t first = 0;  // of the stream
        std::int64_t begin = 0;  // of the run
        std::int64_t end = 0;    // of the run so far
        std::int64_t before = 0; // the runs before this one
    };
    std::vector<Run> runs(ic->nb_streams);
    // The seek points follow the first picture stream, or the first sound
    // stream where there is none; in the engine's terms until the start is
    // known.
    int guide = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (guide < 0) {
        guide = av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    }
    const bool guidedBySound =
        guide >= 0 && ic->streams[guide]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
    std::vector<Point> points;
    // A picture that does not begin its packet carries neither a timestamp
    // nor a byte of its own: it comes after the last that did, by the
    // pictures' own durations.
    std::int64_t guideNext = AV_NOPTS_VALUE;
    std::int64_t guideByte = -1;
    Packet pkt;
    if (pkt.packet == nullptr) {
        return {Outcome::Unknown, 0, {}, 0};
    }
    while ((cancelled == nullptr || !cancelled->load()) && av_read_frame(ic, pkt.packet) >= 0) {
        const AVStream* st = ic->streams[pkt.packet->stream_index];
        const AVMediaType type = st->codecpar->codec_type;
        std::int64_t ts = pkt.packet->pts != AV_NOPTS_VALUE ? pkt.packet->pts : pkt.packet->dts;
        if (pkt.packet->stream_index == guide) {
            if (ts == AV_NOPTS_VALUE) {
                ts = guideNext;
            }
            if (ts != AV_NOPTS_VALUE) {
                guideNext = ts + std::max<std::int64_t>(pkt.packet->duration, 0);
            }
            if (pkt.packet->pos >= 0) {
                guideByte = pkt.packet->pos;
            }
        }
        if ((type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) && ts != AV_NOPTS_VALUE) {
            const std::int64_t span = std::max<std::int64_t>(pkt.packet->duration, 0);
            const std::int64_t begin = av_rescale_q(ts, st->time_base, AV_TIME_BASE_Q);
            const std::int64_t end = av_rescale_q(ts + span, st->time_base, AV_TIME_BASE_Q);
            Run& r = runs[static_cast<std::size_t>(pkt.packet->stream_index)];
            if (!r.started) {
                r = {true, begin, begin, end, 0};
            } else if (begin < r.end - kJumpBack || begin > r.end + kJumpAhead) {
                r.before += r.end - r.begin;
                r.begin = begin;
                r.end = end;
            } else {
                // Pictures come out of order (B-frames): the run ends where
                // its latest one does.
                r.begin = std::min(r.begin, begin);
                r.end = std::max(r.end, end);
            }
            const Point at{r.first + r.before + (begin - r.begin), begin, guideByte};
            if (pkt.packet->stream_index == guide && at.byte >= 0 &&
                (guidedBySound ? points.empty() || at.ms >= points.back().ms + kPointEveryMs * 1000
                               : (pkt.packet->flags & AV_PKT_FLAG_KEY) != 0)) {
                points.push_back(at);
            }
        }
        av_packet_unref(pkt.packet);
    }
    if (cancelled != nullptr && cancelled->load()) {
        return {Outcome::Unknown, 0, {}, 0};
    }
    // Positions count from the file's start, as the engine counts them.
    std::int64_t start = ic->start_time;
    if (start == AV_NOPTS_VALUE) {
        start = std::numeric_limits<std::int64_t>::max();
        for (const Run& r : runs) {
            if (r.started) {
                start = std::min(start, r.first);
            }
        }
    }
    std::int64_t longest = -1;
    for (const Run& r : runs) {
        if (r.started) {
            longest = std::max(longest, r.first - start + r.before + (r.end - r.begin));
        }
    }
    if (longest <= 0) {
        return {Outcome::Unknown, 0, {}, 0};
    }
    Result measured{Outcome::Measured, longest / 1000, {}, 0};
    const std::int64_t size = avio_size(ic->pb);
    if (guide >= 0 && runs[static_cast<std::size_t>(guide)].before > 0 && size > 0) {
        for (Point& p : points) {
            p.ms = (p.ms - start) / 1000;
            p.engineMs = (p.engineMs - start) / 1000;
        }
        // Pictures out of order do not take a point back.
        std::stable_sort(points.begin(), points.end(),
                         [](const Point& a, const Point& b) { return a.ms < b.ms; });
        measured.points = std::move(points);
        measured.bytes = size;
    }
    return measured;
}

namespace {

// Measures already made, so that a show going round a folder for hours
// reads each file through once, not once a round. A file is the same while
// its size and modification time are; the measuring threads add to it.
struct Measured {
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0;
    StreamLength::Result result;
};
struct MeasuredFiles {
    std::mutex lock;
    std::map<QByteArray, Measured> files;
};
// Never destroyed: a measuring thread may still add to it while the process
// ends.
MeasuredFiles& Cache() {
    static auto* cache = new MeasuredFiles;
    return *cache;
}
constexpr std::size_t kMeasuredKept = 1024;

bool Identify(const QByteArray& path, Measured& m) {
    struct stat st {};
    if (::stat(path.constData(), &st) != 0) {
        return false;
    }
    m.size = st.st_size;
    m.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

} // namespace

std::shared_ptr<StreamLength> StreamLength::Start(const QByteArray& path) {
    auto self = std::make_shared<StreamLength>();
    std::thread([self, path] {
        // Even the file's stat may never come back: it is taken here, not
        // on the caller's thread.
        Measured m;
        const bool identified = Identify(path, m);
        if (identified) {
            MeasuredFiles& cache = Cache();
            std::lock_guard<std::mutex> lock(cache.lock);
            const auto it = cache.files.find(path);
            if (it != cache.files.end() && it->second.size == m.size &&
                it->second.mtimeNs == m.mtimeNs) {
                self->ms_ = it->second.result.ms;
                self->points_ = it->second.result.points;
                self->bytes_ = it->second.result.bytes;
                self->outcome_ = static_cast<int>(it->second.result.outcome);
                return;
            }
        }
        m.result = Measure(path, &self->cancelled_);
        self->ms_ = m.result.ms;
        self->points_ = m.result.points;
        self->bytes_ = m.result.bytes;
        self->outcome_ = static_cast<int>(m.result.outcome);
        // A cancelled measure says nothing of the file.
        if (identified && !self->cancelled_) {
            MeasuredFiles& cache = Cache();
            std::lock_guard<std::mutex> lock(cache.lock);
            if (cache.files.size() >= kMeasuredKept) {
                cache.files.clear();
            }
            cache.files[path] = m;
        }
    }).detach();
    return self;
}

StreamLength::Result StreamLength::result() const {
    const auto outcome = static_cast<Outcome>(outcome_.load());
    if (outcome == Outcome::Pending) {
        return {};
    }
    return {outcome, ms_.load(), points_, bytes_};
}

} // namespace media
