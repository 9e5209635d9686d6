#pragma once

#include <QString>

#include <memory>
#include <vector>

namespace forms {

// Turns the screen itself off and on again, for the hours a shop is shut:
// on X11 through the server's DPMS, on Wayland through the compositor's
// output power manager (zwlr_output_power_manager_v1) where it offers one,
// and a television through HDMI-CEC standby (cec-client, where a CEC
// adapter is present).
//
// UI thread only.
class ScreenPower {
public:
    virtual ~ScreenPower() = default;
    // True when the screen went off.
    virtual bool Off() = 0;
    virtual void On() = 0;
    // While off: an X server lights a screen its DPMS turned off at any
    // input, the pointer's too; this puts it off again where it has come on.
    virtual void KeepOff() {}
    // What it is, for the log ("DPMS", "HDMI-CEC").
    virtual QString Name() const = 0;
};

// Each way this session has to turn its screen off, in turn: Off is true
// where any of them turned it off.
class ScreenPowers : public ScreenPower {
public:
    explicit ScreenPowers(std::vector<std::unique_ptr<ScreenPower>> ways);
    bool Off() override;
    void On() override;
    void KeepOff() override;
    QString Name() const override;
    bool Empty() const { return ways_.empty(); }

private:
    std::vector<std::unique_ptr<ScreenPower>> ways_;
};

// The ways of this session (none where there is none: no DPMS, no output
// power manager, no CEC adapter).
std::unique_ptr<ScreenPowers> OpenScreenPowers();

// Each way by itself; null where it is not there.
std::unique_ptr<ScreenPower> OpenX11Dpms();
std::unique_ptr<ScreenPower> OpenWaylandOutputPower();
std::unique_ptr<ScreenPower> OpenCecStandby();

} // namespace forms
