#include "desktop/ScreenPower.h"

namespace forms {

std::unique_ptr<ScreenPower> OpenWaylandOutputPower() {
    return nullptr;
}

} // namespace forms
