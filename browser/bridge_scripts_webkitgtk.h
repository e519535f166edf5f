// The two halves of the host bridge under WebKitGTK, embedded from browser/page_bridge_page_webkitgtk.js and
// browser/page_bridge_host_webkitgtk.js at build time.
#pragma once

// The script world of the host's half, where the host's message handler lives.
inline constexpr char kBridgeWorld[] = "kavri-bridge";

extern const char kPageBridgeScript[];
extern const char kHostBridgeScript[];
