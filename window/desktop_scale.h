// The desktop's scale: which integer window scale the window takes when the desktop says its scale only through the
// font DPI, and how the core's physical pixels become the logical pixels of a scaled window system and back.
#pragma once

#include <optional>

// The font DPI of an unscaled desktop; a desktop at 200 % sets twice this.
constexpr double kUnscaledDpi = 96.0;

// What the window system says about the desktop before the window exists.
struct DesktopScaleFacts {
    // The player (GDK_SCALE) or the desktop's settings daemon named a window scale: it stands as given.
    bool isScaleNamed = false;
    int windowScale = 1;  // the scale windows get now
    double fontDpi = kUnscaledDpi;
};

// The window scale to take and the font DPI that goes with it: the page is then drawn at the desktop's scale
// (devicePixelRatio = windowScale) instead of being zoomed by the font DPI at one pixel per CSS pixel.
struct DesktopScale {
    int windowScale = 1;
    double fontDpi = kUnscaledDpi;
    bool operator==(const DesktopScale&) const = default;
};

// Absent when nothing is to change: a named scale, a window already scaled, or a font DPI that is not a whole
// multiple (2 or more) of kUnscaledDpi (150 % stays a zoom: there is no integer scale for it).
std::optional<DesktopScale> ChooseDesktopScale(const DesktopScaleFacts& facts);

// A physical length in logical pixels of `scale` physical pixels each, to the nearest one (halves up).
int LogicalFromPhysical(int physical, int scale);
// The most logical pixels that fit in `physical` pixels: a size asked for is never overshot (a window sized to fit
// its work area stays inside it).
int LogicalWithin(int physical, int scale);
// The fewest logical pixels that cover `physical` pixels: a minimum stays a minimum at every scale.
int LogicalCovering(int physical, int scale);
