// The scripts the Linux client adds to every top document besides the page script, embedded at build time: the two
// halves of the host bridge (browser/page_bridge_page_webkitgtk.js, browser/page_bridge_host_webkitgtk.js), the
// relabelling of FFmpeg's MP3 tags that lets GStreamer decode such files without their padding
// (browser/mp3_gapless_webkitgtk.js), and the reload of a looping element whose loop seek never finishes
// (browser/media_loop_webkitgtk.js).
#pragma once

// The script world of the host's half, where the host's message handler lives.
inline constexpr char kBridgeWorld[] = "kavri-bridge";

extern const char kPageBridgeScript[];
extern const char kHostBridgeScript[];
extern const char kMp3GaplessScript[];
extern const char kMediaLoopScript[];
