#include "media/mpv/MpvLengthMeasure.h"

#include "media/transport/PlaybackState.h"
#include "media/transport/StreamLength.h"

#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace media {

namespace {

// Kinds whose length is read from the last timestamp, which misses the
// timestamps starting again in the middle (files joined end to end), and
// falls back to the bit rate when they are damaged.
bool MayGuess(const QString& format) {
    return format == QLatin1String("mpeg") || format == QLatin1String("mpegts");
}

// Kinds whose header's length the file may not bear out: an AVI's frame
// count can be anything its writer left there (its index tells, cheaply).
bool HeaderMayMislead(const QString& format) {
    return format == QLatin1String("avi");
}

} // namespace

bool MpvLengthMeasure::Guessed(const QString& format) {
    static const QStringList kinds = {"mpegvideo", "h261", "h263", "h264", "hevc", "m4v",
                                      "cavsvideo", "vc1",  "mp3",  "aac",  "ac3"};
    return kinds.contains(format);
}

void MpvLengthMeasure::start(const QByteArray& file, const QString& format, bool known) {
    drop();
    if (!known || Guessed(format) || MayGuess(format) || HeaderMayMislead(format)) {
        scan_ = StreamLength::Start(file);
    }
}

void MpvLengthMeasure::drop() {
    if (scan_) {
        scan_->cancel();
        scan_.reset();
    }
}

void MpvLengthMeasure::take(PlaybackState& state) {
    if (!scan_) {
        return;
    }
    const StreamLength::Result r = scan_->result();
    if (r.outcome == StreamLength::Outcome::Pending) {
        return;
    }
    scan_.reset();
    if (r.outcome == StreamLength::Outcome::Trusted) {
        state.lengthConfirmed();
        return;
    }
    if (r.outcome != StreamLength::Outcome::Measured) {
        return;
    }
    state.lengthMeasured(static_cast<std::int32_t>(std::min<std::int64_t>(r.ms, INT32_MAX)));
    if (r.points.empty() || r.bytes <= 0) {
        return;
    }
    std::vector<PlaybackState::SeekPoint> points;
    points.reserve(r.points.size());
    const auto ms = [](std::int64_t v) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, INT32_MAX));
    };
    for (const StreamLength::Point& p : r.points) {
        points.push_back(
            {ms(p.ms), ms(p.engineMs), static_cast<double>(p.byte) / static_cast<double>(r.bytes)});
    }
    state.seekPoints(std::move(points));
}

} // namespace media
