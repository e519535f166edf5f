#include <cmath>

#include "platform/events.h"

namespace {

// Font DPIs come as whole 1/1024ths of a dot per inch (XSETTINGS, GTK): closer than that is the same DPI.
constexpr double kDpiTolerance = 1.0 / 1024.0;

}  // namespace

std::optional<DesktopScale> ChooseDesktopScale(const DesktopScaleFacts& facts) {
    if (facts.isScaleNamed || facts.windowScale != 1) return std::nullopt;
    const double multiple = facts.fontDpi / kUnscaledDpi;
    const double whole = std::round(multiple);
    if (whole < 2 || std::abs(facts.fontDpi - whole * kUnscaledDpi) > kDpiTolerance) return std::nullopt;
    const int scale = static_cast<int>(whole);
    return DesktopScale{scale, facts.fontDpi / scale};
}
