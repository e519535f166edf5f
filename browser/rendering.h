// Whether the engine composites on the GPU. On a machine that renders in software (no DRI render node: virtual
// machines, remote desktops, a GPU driver missing or blocked) WebKit's GPU compositing runs on Mesa's llvmpipe and
// costs far more than it gives, so there the client turns it off. Decided once at start-up (app/shell_startup.cpp),
// kept in ShellState::rendering, handed to every start of the control (BrowserStartOptions::rendering).
#pragma once

#include "base/rendering_mode.h"
#include "platform/system_calls.h"

// Software when the platform looked and found no render node that a GPU stands behind, or the GL library is told
// to draw in software; otherwise the engine keeps its default.
RenderingMode DecideRendering(const GpuFindings& found);
// The log line that names the choice ("Rendering: software" or "Rendering: hardware"); null when the engine
// decides, since the client chose nothing.
const wchar_t* RenderingLogLine(RenderingMode mode);
