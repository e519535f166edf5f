// Whether the engine composites on the GPU. On a machine that renders in software (no DRI render node: virtual
// machines, remote desktops, a GPU driver missing or blocked) WebKit's GPU compositing runs on Mesa's llvmpipe and
// costs far more than it gives, so there the client turns it off. Decided once at start-up (app/shell_startup.cpp),
// kept in ShellState::rendering, handed to every start of the control (BrowserStartOptions::rendering).
#pragma once

#include "base/rendering_mode.h"

// What the machine shows of its GPU, in plain values. Read without making a GL context or an EGL display (each would
// load the GL driver, tens of milliseconds before the window).
struct GpuFindings {
    bool probed = false;          // false where the platform reads nothing (Windows: WebView2 picks for itself)
    int renderNodes = 0;          // DRI render nodes (/dev/dri/renderD*)
    int softwareRenderNodes = 0;  // of them, those whose kernel driver draws in memory (vgem)
    bool softwareAsked = false;   // the GL library is told to render in software (LIBGL_ALWAYS_SOFTWARE, GALLIUM_DRIVER)
};

// Platform (browser/rendering_linux.cpp, browser/rendering_win32.cpp).
GpuFindings FindGpu();

// Software when the platform looked and found no render node that a GPU stands behind, or the GL library is told
// to draw in software; otherwise the engine keeps its default.
RenderingMode DecideRendering(const GpuFindings& found);
// The log line that names the choice ("Rendering: software" or "Rendering: hardware"); null when the engine
// decides, since the client chose nothing.
const wchar_t* RenderingLogLine(RenderingMode mode);
