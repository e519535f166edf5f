// Whether the engine composites on the GPU, as decided at start-up (browser/rendering.h decides it).
#pragma once

enum class RenderingMode {
    EngineDecides,  // nothing was read (Windows: WebView2 picks for itself); the engine keeps its default, unlogged
    Hardware,       // a GPU stands behind a render node: the engine keeps its default
    Software,       // the engine is told never to use GPU compositing
};
