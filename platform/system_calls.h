// What the core asks of the system around the window and the control: the player's own browser, the machine's
// memory, what the machine shows of its GPU, a connection to the game's server. Each platform defines them
// (browser/external_browser_gtk.cpp and _win32.cpp, browser/browser_memory_linux.cpp and _win32.cpp,
// browser/rendering_linux.cpp and _win32.cpp, browser/server_connection_gtk.cpp and _win32.cpp); tests/fakes/ records
// the launch and the connection tries.
#pragma once

#include <cstdint>
#include <string>

// Hands `url` to the desktop's default handler (the player's browser, for the few pages an operator names: payment,
// support, community). The core passes only https URLs it has checked. The outcome comes back through
// OnDefaultBrowserLaunched (platform/events.h) once the launch has run: on Windows from the message loop, after the
// WebView2 handler that asked has returned.
void OpenInDefaultBrowser(const std::wstring& url);

// The machine's physical memory in MiB; 0 when it cannot be read.
std::int64_t MachineMemoryMiB();

// What the machine shows of its GPU, in plain values. Read without making a GL context or an EGL display (each would
// load the GL driver, tens of milliseconds before the window).
struct GpuFindings {
    bool probed = false;          // false where the platform reads nothing (Windows: WebView2 picks for itself)
    int renderNodes = 0;          // DRI render nodes (/dev/dri/renderD*)
    int softwareRenderNodes = 0;  // of them, those whose kernel driver draws in memory (vgem)
    bool softwareAsked = false;   // the GL library is told to render in software (LIBGL_ALWAYS_SOFTWARE, GALLIUM_DRIVER)
};
GpuFindings FindGpu();

// Tries a TCP connection to `host` (a name or an IPv4 address) at `port`: a connection only,
// closed as soon as it is made; nothing is sent. Gives up after `timeoutMs`. The outcome comes back through
// OnServerConnectionTried (platform/events.h) from the main loop, never from within this call. The core has one
// try out at a time.
void TryServerConnection(const std::wstring& host, int port, int timeoutMs);
