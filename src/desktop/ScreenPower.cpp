/*
 * Passes each call on to a list of mechanisms, in the order they were opened, so a caller handles
 * one object whether the session offers several or none. With an empty list Off gives false.
 */
#include "desktop/ScreenPower.h"

#include <QStringList>

namespace forms {

ScreenPowers::ScreenPowers(std::vector<std::unique_ptr<ScreenPower>> ways)
    : ways_(std::move(ways)) {}

bool ScreenPowers::Off() {
    bool off = false;
    for (const auto& way : ways_) {
        // The call stands left of the ||, so a way is still asked after an earlier one has
        // succeeded.
        off = way->Off() || off;
    }
    return off;
}

void ScreenPowers::On() {
    for (const auto& way : ways_) {
        way->On();
    }
}

void ScreenPowers::KeepOff() {
    for (const auto& way : ways_) {
        way->KeepOff();
    }
}

QString ScreenPowers::Name() const {
    QStringList names;
    for (const auto& way : ways_) {
        names << way->Name();
    }
    return names.join(QStringLiteral(" and "));
}

std::unique_ptr<ScreenPowers> OpenScreenPowers() {
    std::vector<std::unique_ptr<ScreenPower>> ways;
    for (auto open : {OpenX11Dpms, OpenWaylandOutputPower, OpenCecStandby}) {
        if (auto way = open()) {
            ways.push_back(std::move(way));
        }
    }
    return std::make_unique<ScreenPowers>(std::move(ways));
}

} // namespace forms
