// The X server's DPMS, through libXext on Qt's own Xlib display.
#include "desktop/ScreenPower.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

namespace forms {

namespace {

class X11Dpms : public ScreenPower {
public:
    explicit X11Dpms(Display* display) : display_(display) {}

    bool Off() override {
        // A level can only be forced while DPMS is enabled; the server's
        // own setting is given back with the screen.
        CARD16 level = 0;
        BOOL enabled = False;
        DPMSInfo(display_, &level, &enabled);
        enabledBefore_ = enabled != False;
        if (!enabledBefore_) {
            DPMSEnable(display_);
        }
        DPMSForceLevel(display_, DPMSModeOff);
        XFlush(display_);
        off_ = true;
        return true;
    }

    void On() override {
        if (!off_) {
            return;
        }
        off_ = false;
        DPMSForceLevel(display_, DPMSModeOn);
        if (!enabledBefore_) {
            DPMSDisable(display_);
        }
        XFlush(display_);
    }

    void KeepOff() override {
        CARD16 level = 0;
        BOOL enabled = False;
        if (off_ && DPMSInfo(display_, &level, &enabled) && level != DPMSModeOff) {
            DPMSForceLevel(display_, DPMSModeOff);
            XFlush(display_);
        }
    }

    QString Name() const override { return QStringLiteral("DPMS"); }

private:
    Display* display_;
    bool enabledBefore_ = true;
    bool off_ = false;
};

} // namespace

std::unique_ptr<ScreenPower> OpenX11Dpms() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (display == nullptr) {
        return nullptr;
    }
    int event = 0;
    int error = 0;
    // Xvfb and Xorg's dummy driver have no DPMS; a real server's does.
    if (!DPMSQueryExtension(display, &event, &error) || !DPMSCapable(display)) {
        return nullptr;
    }
    return std::make_unique<X11Dpms>(display);
}

} // namespace forms
