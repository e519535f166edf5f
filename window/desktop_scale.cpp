#include "window/desktop_scale.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "log/log.h"
#include "platform/events.h"

namespace {

// Font DPIs come as whole 1/1024ths of a dot per inch (XSETTINGS, GTK): closer than that is the same DPI.
constexpr double kDpiTolerance = 1.0 / 1024.0;

// What the choices left out of the desktop's settings, written once the log has its first line.
std::vector<std::wstring> gIgnoredScaleLines;

// The largest scale the screen holds: its shorter side keeps kMinScaledScreenSide logical pixels; 1 at least. 0
// when the screen is unknown: no ceiling.
double LargestScale(int screenShortSide) {
    if (screenShortSide <= 0) return 0;
    return std::max(1.0, static_cast<double>(screenShortSide) / kMinScaledScreenSide);
}

std::wstring WholeNumber(double value) {
    return std::to_wstring(static_cast<long long>(std::llround(std::clamp(value, -1e15, 1e15))));
}

}  // namespace

std::optional<DesktopScale> ChooseDesktopScale(const DesktopScaleFacts& facts) {
    // Asked again once the scale is set (before the engine and at the application's start-up), it finds nothing
    // more to change: the lines of the first answer stand.
    const double largest = LargestScale(facts.screenShortSide);
    // Window scales are whole: the largest whole one the screen holds.
    const int largestWhole = static_cast<int>(largest);
    DesktopScale scale{facts.windowScale, facts.fontDpi};
    if (!facts.isScaleNamed && facts.windowScale == 1) {
        const double multiple = facts.fontDpi / kUnscaledDpi;
        const double whole = std::round(multiple);
        if (whole >= 2 && std::abs(facts.fontDpi - whole * kUnscaledDpi) <= kDpiTolerance) {
            const double taken = largest > 0 ? std::min<double>(whole, largestWhole) : whole;
            scale = DesktopScale{static_cast<int>(taken), facts.fontDpi / taken};
        }
    }
    if (scale.windowScale < 1 || (largest > 0 && scale.windowScale > largestWhole)) {
        const int taken = scale.windowScale < 1 ? 1 : largestWhole;
        gIgnoredScaleLines.push_back(L"Ignored window scale " + std::to_wstring(scale.windowScale) + L"; using " +
                                     std::to_wstring(taken));
        scale.windowScale = taken;
    }
    // What is left of the font DPI zooms the page on top of the window scale: together they stay within the screen.
    if (largest > 0 && scale.fontDpi / kUnscaledDpi * scale.windowScale > largest + kDpiTolerance) {
        const double taken = kUnscaledDpi * largest / scale.windowScale;
        gIgnoredScaleLines.push_back(L"Ignored font DPI " + WholeNumber(facts.fontDpi) + L"; using " +
                                     WholeNumber(taken * scale.windowScale));
        scale.fontDpi = taken;
    }
    if (scale.windowScale == facts.windowScale && scale.fontDpi == facts.fontDpi) return std::nullopt;
    return scale;
}

void WriteIgnoredDesktopScale() {
    for (const std::wstring& line : gIgnoredScaleLines) WriteLog(line);
    gIgnoredScaleLines.clear();
}
