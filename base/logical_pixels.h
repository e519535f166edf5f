// The core's lengths are physical pixels; a window system that scales its windows measures them in logical pixels of
// `scale` physical pixels each. The arithmetic between the two, so that every rounding is decided once.
#pragma once

// A physical length in logical pixels, to the nearest one (halves up).
int LogicalFromPhysical(int physical, int scale);
// The most logical pixels that fit in `physical` pixels: a size asked for is never overshot (a window sized to fit
// its work area stays inside it).
int LogicalWithin(int physical, int scale);
// The fewest logical pixels that cover `physical` pixels: a minimum stays a minimum at every scale.
int LogicalCovering(int physical, int scale);
