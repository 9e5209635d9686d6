#pragma once

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace program {

// A shop's opening hours in the part of OpenStreetMap's opening_hours syntax
// that shop hours need:
//
//   24/7
//   Mo-Fr 08:00-20:00; Sa 10:00-14:00,15:00-18:00; Su off
//   Fr,Sa 18:00-02:00          (past midnight: belongs to the day it starts)
//   10:00-18:00                (no days: every day)
//
// Rules are separated by `;`; a later rule replaces what earlier ones said
// of the days it names. Days no rule names are closed. Times are whole
// minutes; an end of 24:00 is midnight, an end before its start runs into
// the next day, as does an end past 24:00 (26:00).
//
// A pure value: read the clock elsewhere and ask IsOpen.
class OpeningHours {
public:
    // Open at every instant (an empty setting).
    OpeningHours();

    // The schedule `text` states, or nothing with `why` set to a short
    // English reason. Empty or blank text is always open.
    static std::optional<OpeningHours> Parse(const QString& text, QString* why = nullptr);

    // Whether the shop is open at the local wall-clock time `local`.
    bool IsOpen(const QDateTime& local) const;
    bool AlwaysOpen() const { return always_; }

private:
    // Per weekday (0 Monday), the ranges that start on that day, in minutes
    // from its midnight; an end may lie past 24 * 60.
    using Ranges = std::vector<std::pair<int, int>>;
    std::array<Ranges, 7> days_;
    bool always_ = true;
};

} // namespace program
