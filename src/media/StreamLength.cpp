/*
 * Finds how long a media file plays, on a thread of its own. Measure() takes the container's
 * duration when it is more than a guess from the bitrate, and otherwise reads the whole file for
 * the latest end of its audio and video packets. Start() runs it on a detached thread that shares
 * ownership of the object, and result() can be polled meanwhile. The cancel flag is checked
 * between packets and also inside libavformat's blocking calls.
 */
#include "media/StreamLength.h"

#include <algorithm>
#include <limits>
#include <thread>

extern "C" {
#include <libavformat/avformat.h>
}

namespace media {

namespace {

// libavformat calls this during blocking input; a 1 makes the operation give up. A null flag means
// the measuring cannot be cancelled.
int Interrupted(void* opaque) {
    const auto* cancelled = static_cast<const std::atomic<bool>*>(opaque);
    return cancelled != nullptr && cancelled->load() ? 1 : 0;
}

struct Input {
    AVFormatContext* context = nullptr;
    // avformat_close_input accepts a null context, so this also holds after a failed open, which
    // frees the context and nulls the pointer.
    ~Input() { avformat_close_input(&context); }
};

struct Packet {
    AVPacket* packet = av_packet_alloc();
    ~Packet() { av_packet_free(&packet); }
};

} // namespace

StreamLength::Result StreamLength::Measure(const QByteArray& path,
                                           const std::atomic<bool>* cancelled) {
    Input in;
    in.context = avformat_alloc_context();
    if (in.context == nullptr) {
        return {Outcome::Unknown, 0};
    }
    in.context->interrupt_callback = {Interrupted, const_cast<std::atomic<bool>*>(cancelled)};
    if (avformat_open_input(&in.context, path.constData(), nullptr, nullptr) < 0) {
        return {Outcome::Unknown, 0}; // the context is freed on failure
    }
    if (avformat_find_stream_info(in.context, nullptr) < 0) {
        return {Outcome::Unknown, 0};
    }
    AVFormatContext* ic = in.context;
    if (ic->duration != AV_NOPTS_VALUE && ic->duration > 0 &&
        ic->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE) {
        // The duration is in microseconds (AV_TIME_BASE) and the result in milliseconds.
        return {Outcome::Trusted, ic->duration / 1000};
    }

    // Every packet's timestamps, in microseconds; the streams end where the
    // last of them ends.
    constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min();
    std::int64_t first = std::numeric_limits<std::int64_t>::max();
    std::int64_t last = kNone;
    Packet pkt;
    if (pkt.packet == nullptr) {
        return {Outcome::Unknown, 0};
    }
    while ((cancelled == nullptr || !cancelled->load()) && av_read_frame(ic, pkt.packet) >= 0) {
        const AVStream* st = ic->streams[pkt.packet->stream_index];
        const AVMediaType type = st->codecpar->codec_type;
        // Some packets carry no presentation time; their decoding time stands in, and a packet
        // with neither is left out.
        const std::int64_t ts =
            pkt.packet->pts != AV_NOPTS_VALUE ? pkt.packet->pts : pkt.packet->dts;
        if ((type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) && ts != AV_NOPTS_VALUE) {
            const std::int64_t span = std::max<std::int64_t>(pkt.packet->duration, 0);
            first = std::min(first, av_rescale_q(ts, st->time_base, AV_TIME_BASE_Q));
            // The packet's own length is added before rescaling. With a time base of 1/90000, a
            // timestamp of 900000 and a duration of 3600 end at 10,040,000 microseconds. The
            // maximum is needed because packets need not come in order of presentation, and the
            // streams may end at different times.
            last = std::max(last, av_rescale_q(ts + span, st->time_base, AV_TIME_BASE_Q));
        }
        av_packet_unref(pkt.packet);
    }
    // A cancelled scan has seen only part of the file, so its last timestamp must not pass for the
    // end.
    if ((cancelled != nullptr && cancelled->load()) || last == kNone) {
        return {Outcome::Unknown, 0};
    }
    // Positions count from the file's start, as the engine counts them.
    const std::int64_t start = ic->start_time != AV_NOPTS_VALUE ? ic->start_time : first;
    // With a start of 1,400,000 and an end of 11,440,000 the length is 10040 ms; an end at or
    // before the start gives no usable length.
    if (last <= start) {
        return {Outcome::Unknown, 0};
    }
    return {Outcome::Measured, (last - start) / 1000};
}

std::shared_ptr<StreamLength> StreamLength::Start(const QByteArray& path) {
    auto self = std::make_shared<StreamLength>();
    // The captured self keeps the object alive until the thread is done, even if the caller has
    // dropped its pointer.
    std::thread([self, path] {
        const Result r = Measure(path, &self->cancelled_);
        // The length is stored before the outcome, and result() reads them the other way round, so
        // whoever sees a finished outcome also sees its length.
        self->ms_ = r.ms;
        self->outcome_ = static_cast<int>(r.outcome);
    }).detach();
    return self;
}

StreamLength::Result StreamLength::result() const {
    const auto outcome = static_cast<Outcome>(outcome_.load());
    return {outcome, outcome == Outcome::Pending ? 0 : ms_.load()};
}

} // namespace media
