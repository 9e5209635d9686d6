/*
 * Turns opening hours written as text into ranges of minutes per weekday, and answers whether a
 * given local time falls in one. Parse splits the text into rules, has Weekdays and Times read the
 * two halves of each, and stores the ranges under the days named; one bad rule fails the whole
 * text. A range that runs past midnight stays whole under the day it starts on, so IsOpen looks at
 * two days: the one asked about and the one before.
 */
#include "program/OpeningHours.h"

#include <QRegularExpression>
#include <QStringList>

namespace program {

namespace {

constexpr int kDay = 24 * 60;

// The position in this list is the weekday's index in `days_`, 0 for Monday, so the order must
// stay. The match is exact: "mo" is not found.
const QStringList& DayNames() {
    static const QStringList names = {
        QStringLiteral("Mo"), QStringLiteral("Tu"), QStringLiteral("We"), QStringLiteral("Th"),
        QStringLiteral("Fr"), QStringLiteral("Sa"), QStringLiteral("Su")};
    return names;
}

// The weekdays a selector such as "Mo-Fr,Su" names (a range may wrap round:
// "Fr-Mo"), or nothing.
std::optional<std::array<bool, 7>> Weekdays(const QString& text) {
    std::array<bool, 7> named{};
    for (const QString& part : text.split(u',')) {
        const QStringList ends = part.split(u'-');
        if (ends.size() > 2) {
            return std::nullopt;
        }
        const qsizetype from = DayNames().indexOf(ends.front().trimmed());
        const qsizetype to = DayNames().indexOf(ends.back().trimmed());
        if (from < 0 || to < 0) {
            return std::nullopt;
        }
        // The day is marked before the test for the end, so a single name, whose two ends are the
        // same, marks one day. "Fr-Mo" goes 4, 5, 6, 0.
        for (qsizetype d = from;; d = (d + 1) % 7) {
            named[static_cast<size_t>(d)] = true;
            if (d == to) {
                break;
            }
        }
    }
    return named;
}

// "08:00" as minutes; hours up to `mostHours` (an end may say 24:00 or 26:00).
std::optional<int> Minutes(const QString& text, int mostHours) {
    static const QRegularExpression kTime(QStringLiteral("^(\\d{1,2}):(\\d{2})$"));
    const QRegularExpressionMatch m = kTime.match(text.trimmed());
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    const int h = m.captured(1).toInt();
    const int min = m.captured(2).toInt();
    if (min > 59 || h > mostHours || (h == mostHours && min > 0)) {
        return std::nullopt;
    }
    return h * 60 + min;
}

// "08:00-12:00,13:00-18:00": the ranges, an end at or before its start
// carried into the next day.
std::optional<std::vector<std::pair<int, int>>> Times(const QString& text) {
    std::vector<std::pair<int, int>> out;
    for (const QString& part : text.split(u',')) {
        const QStringList ends = part.split(u'-');
        if (ends.size() != 2) {
            return std::nullopt;
        }
        const auto start = Minutes(ends[0], 23);
        auto end = Minutes(ends[1], 48);
        if (!start || !end) {
            return std::nullopt;
        }
        // "18:00-02:00" is 1080 to 120 and becomes 1080 to 1560; "18:00-26:00" gives 1560 at once
        // and is left alone. Equal times, as in "08:00-08:00", make a full day.
        if (*end <= *start) {
            *end += kDay;
        }
        // No range is longer than a day, so none reaches beyond the day after its start; IsOpen
        // relies on this when it looks back one day. "08:00-33:00" is 1500 minutes and is refused.
        if (*end - *start > kDay) {
            return std::nullopt;
        }
        out.emplace_back(*start, *end);
    }
    return out;
}

} // namespace

OpeningHours::OpeningHours() = default;

std::optional<OpeningHours> OpeningHours::Parse(const QString& text, QString* why) {
    const auto fail = [why](const QString& reason) -> std::optional<OpeningHours> {
        if (why != nullptr) {
            *why = reason;
        }
        return std::nullopt;
    };
    OpeningHours hours;
    if (text.trimmed().isEmpty()) {
        return hours;
    }
    // From here the ranges decide, and "24/7" is kept as seven full days, so that a later rule can
    // still change one: "24/7; Su off" closes Sunday.
    hours.always_ = false;
    // A selector of weekdays, if any, then the times or "off".
    static const QRegularExpression kRule(
        QStringLiteral("^(?:([A-Z][a-z][A-Za-z,\\- ]*?)\\s+)?([0-9:,\\- ]+|off|closed)$"));
    for (const QString& raw : text.split(u';')) {
        const QString rule = raw.trimmed();
        if (rule.isEmpty()) {
            continue;
        }
        if (rule == QLatin1String("24/7")) {
            hours.days_.fill({{0, kDay}});
            continue;
        }
        const QRegularExpressionMatch m = kRule.match(rule);
        if (!m.hasMatch()) {
            return fail(QStringLiteral("\"%1\" is not a rule of weekdays and times").arg(rule));
        }
        std::array<bool, 7> days{};
        if (m.captured(1).isEmpty()) {
            days.fill(true);
        } else if (const auto named = Weekdays(m.captured(1))) {
            days = *named;
        } else {
            return fail(QStringLiteral("\"%1\" names no weekdays Mo to Su").arg(m.captured(1)));
        }
        // Left empty for "off" and "closed", which then clears the named days below.
        Ranges ranges;
        if (m.captured(2) != QLatin1String("off") && m.captured(2) != QLatin1String("closed")) {
            const auto times = Times(m.captured(2));
            if (!times) {
                return fail(
                    QStringLiteral("\"%1\" are not times such as 08:00-20:00").arg(m.captured(2)));
            }
            ranges = *times;
        }
        for (size_t d = 0; d < 7; ++d) {
            if (days[d]) {
                // Replaces the day's ranges and does not add to them: after "Mo-Fr 08:00-20:00; We
                // 10:00-12:00" Wednesday has 600 to 720 alone. In "Fr 18:00-02:00; Sa off" the
                // hours after midnight are Friday's and stay.
                hours.days_[d] = ranges;
            }
        }
    }
    return hours;
}

bool OpeningHours::IsOpen(const QDateTime& local) const {
    if (always_) {
        return true;
    }
    const auto day = static_cast<size_t>(local.date().dayOfWeek() - 1);
    // Seconds are dropped and the end is exclusive: with an end of 20:00 (1200), 19:59:59 counts
    // as 1199 and is open, 20:00:00 is shut.
    const int t = local.time().hour() * 60 + local.time().minute();
    for (const auto& [start, end] : days_[day]) {
        if (start <= t && t < end) {
            return true;
        }
    }
    // What the day before ran past its midnight.
    for (const auto& [start, end] : days_[(day + 6) % 7]) {
        // The time is put on the earlier day's scale: Saturday 01:30 is 90 + 1440 = 1530, inside
        // Friday's 1080 to 1560. For Monday, (0 + 6) % 7 gives Sunday.
        if (start <= t + kDay && t + kDay < end) {
            return true;
        }
    }
    return false;
}

} // namespace program
