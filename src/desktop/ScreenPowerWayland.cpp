// The compositor's output power manager (zwlr_output_power_manager_v1, which
// wlroots' compositors such as sway offer), on each of Qt's outputs.
#include "desktop/ScreenPower.h"
#include "desktop/WaylandClient.h"

#include <QGuiApplication>
#include <QScreen>
#include <qpa/qplatformnativeinterface.h>

#include "wlr-output-power-management-unstable-v1-client-protocol.h"

#include <vector>

namespace forms {

namespace {

class WaylandOutputPower : public ScreenPower {
public:
    WaylandOutputPower(std::unique_ptr<WaylandQueue> queue, zwlr_output_power_manager_v1* manager)
        : queue_(std::move(queue)), manager_(manager) {}
    ~WaylandOutputPower() override {
        Release();
        // The controls go first, then the manager that made them. queue_ is a member and outlives
        // this body, so its objects are gone before it is.
        zwlr_output_power_manager_v1_destroy(manager_);
        queue_->Flush();
    }

    bool Off() override {
        // A repeated Off starts afresh: controls of an earlier call do not pile up in powers_, and
        // failed_ speaks for this call's controls alone.
        Release();
        failed_ = false;
        for (QScreen* screen : QGuiApplication::screens()) {
            auto* output = static_cast<wl_output*>(
                QGuiApplication::platformNativeInterface()->nativeResourceForScreen("output",
                                                                                    screen));
            // A screen without a wl_output is passed over; if that leaves no control at all,
            // powers_ stays empty and Off gives false.
            if (output == nullptr) {
                continue;
            }
            // Made on the manager's queue, ours, like every object it makes.
            zwlr_output_power_v1* power =
                zwlr_output_power_manager_v1_get_output_power(manager_, output);
            zwlr_output_power_v1_add_listener(power, &kListener, this);
            zwlr_output_power_v1_set_mode(power, ZWLR_OUTPUT_POWER_V1_MODE_OFF);
            powers_.push_back(power);
        }
        // The compositor answers a control it cannot honour with `failed`.
        return queue_->Roundtrip() && !failed_ && !powers_.empty();
    }

    void On() override {
        // Works on the controls the last Off kept, so without one there is nothing to switch. The
        // round trip lets the compositor handle the mode requests before Release destroys the
        // controls.
        for (zwlr_output_power_v1* power : powers_) {
            zwlr_output_power_v1_set_mode(power, ZWLR_OUTPUT_POWER_V1_MODE_ON);
        }
        queue_->Roundtrip();
        Release();
    }

    QString Name() const override { return QStringLiteral("the compositor's output power"); }

private:
    void Release() {
        for (zwlr_output_power_v1* power : powers_) {
            zwlr_output_power_v1_destroy(power);
        }
        powers_.clear();
        queue_->Flush();
    }

    static void Mode(void*, zwlr_output_power_v1*, uint32_t) {}
    static void Failed(void* data, zwlr_output_power_v1*) {
        static_cast<WaylandOutputPower*>(data)->failed_ = true;
    }
    // The entries follow the protocol's event order, mode and then failed. The listener is static,
    // so the object comes back through the data pointer given in Off.
    static constexpr zwlr_output_power_v1_listener kListener = {Mode, Failed};

    std::unique_ptr<WaylandQueue> queue_;
    zwlr_output_power_manager_v1* manager_;
    std::vector<zwlr_output_power_v1*> powers_;
    bool failed_ = false;
};

} // namespace

std::unique_ptr<ScreenPower> OpenWaylandOutputPower() {
    wl_display* display = QtWaylandDisplay();
    if (!display) {
        return nullptr;
    }
    auto queue = std::make_unique<WaylandQueue>(display);
    auto* manager = static_cast<zwlr_output_power_manager_v1*>(
        queue->Bind(&zwlr_output_power_manager_v1_interface, 1));
    if (!manager) {
        return nullptr;
    }
    return std::make_unique<WaylandOutputPower>(std::move(queue), manager);
}

} // namespace forms
