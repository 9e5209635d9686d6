#pragma once

#include <QString>

#include <cstdint>
#include <limits>

namespace program {

// The log's line for a show coming round to its first file. A folder of
// many files comes round now and then, and each round gets its line; one
// short clip comes round every few seconds, and a line for each would push
// the night's real events out of the kiosk's log. So a round is said at
// once when the last round line is at least kQuietMs old, and otherwise
// counted into the next line that is said.
class ShowRounds {
public:
    static constexpr std::int64_t kQuietMs = 10 * 60 * 1000;

    // The show is back at `file` at `nowMs` (a monotonic clock): the words
    // to log, or an empty string for a round that is only counted.
    QString CameRound(std::int64_t nowMs, const QString& file) {
        ++rounds_;
        if (nowMs - lastSaidMs_ < kQuietMs) {
            return {};
        }
        lastSaidMs_ = nowMs;
        const int rounds = rounds_;
        rounds_ = 0;
        const QString words = QStringLiteral("show back at its first file, %1").arg(file);
        return rounds == 1 ? words
                           : words + QStringLiteral(" (%1 rounds since the last line)").arg(rounds);
    }

private:
    std::int64_t lastSaidMs_ = std::numeric_limits<std::int64_t>::min() / 2;
    int rounds_ = 0;
};

} // namespace program
