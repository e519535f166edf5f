#include "platform/system_calls.h"

// WebView2 chooses for itself: with no usable GPU its browser process falls back to software compositing on its own
// (see docs/game-developers.md, "What the Windows build does differently for a page"), so nothing is read here and
// the engine keeps its default.
GpuFindings FindGpu() { return {}; }
