/*
 * Maps GPU findings to a rendering mode, and a mode to its log line, keeping no state.
 */
#include "browser/rendering.h"

RenderingMode DecideRendering(const GpuFindings& found) {
    // Tested first, since unprobed findings with zero nodes would otherwise come out as Software.
    if (!found.probed) return RenderingMode::EngineDecides;
    if (found.softwareAsked) return RenderingMode::Software;
    // Two nodes, one of them software, give Hardware; one and one, or none at all, give Software.
    return found.renderNodes > found.softwareRenderNodes ? RenderingMode::Hardware : RenderingMode::Software;
}

const wchar_t kSoftwareRenderingLog[] = L"Rendering: software";
const wchar_t kHardwareRenderingLog[] = L"Rendering: hardware";

const wchar_t* RenderingLogLine(RenderingMode mode) {
    switch (mode) {
        case RenderingMode::Software:
            return kSoftwareRenderingLog;
        case RenderingMode::Hardware:
            return kHardwareRenderingLog;
        case RenderingMode::EngineDecides:
            break;
    }
    return nullptr;
}
