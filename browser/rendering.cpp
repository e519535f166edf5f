/*
 * Turns the findings about the GPU into a rendering mode, and that mode into its log line.
 */
#include "browser/rendering.h"

RenderingMode DecideRendering(const GpuFindings& found) {
    // Must come first: unprobed findings hold zero nodes, which the last line would read as
    // Software.
    if (!found.probed) return RenderingMode::EngineDecides;
    if (found.softwareAsked) return RenderingMode::Software;
    // Two nodes with one on vgem give 2 > 1, Hardware; no nodes give 0 > 0, Software.
    return found.renderNodes > found.softwareRenderNodes ? RenderingMode::Hardware : RenderingMode::Software;
}

const wchar_t* RenderingLogLine(RenderingMode mode) {
    switch (mode) {
        case RenderingMode::Software:
            return L"Rendering: software";
        case RenderingMode::Hardware:
            return L"Rendering: hardware";
        case RenderingMode::EngineDecides:
            break;
    }
    return nullptr;
}
