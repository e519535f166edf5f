// Plain rectangles and placements in the window's own (physical) pixels.
#pragma once

#include <cstdint>

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

// What a window needs to come back exactly where it was: the layout of a Win32 WINDOWPLACEMENT, which the GTK
// build fills with the same meaning (showCmd 3 for maximised, 1 for normal; normalPosition the outer rectangle).
struct WindowPlacement {
    std::uint32_t flags = 0;
    std::uint32_t showCmd = 0;
    int minX = 0;
    int minY = 0;
    int maxX = 0;
    int maxY = 0;
    Rect normalPosition;
    bool operator==(const WindowPlacement&) const = default;
};
