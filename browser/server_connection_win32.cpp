// The connection check of the game's server under Windows: a thread of its own per try resolves the host
// (GetAddrInfoW) and makes a non-blocking TCP connection to each address in turn, waited on with select() up to the
// try's timeout; the socket is closed at once and nothing is sent. The outcome reaches the main window as
// kServerConnectionTriedMessage, which the window hands on as OnServerConnectionTried. Implements TryServerConnection
// (platform/system_calls.h).
// Leaves out: proxies (WebView2 finds its own; a try goes to the server's own address), and a bound on the name's
// resolution (GetAddrInfoW takes its own time; the core tries again only after the answer).
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <string>
#include <thread>

#include "platform/events.h"
#include "platform/system_calls.h"
#include "window/keys_win32.h"
#include "window/window_win32.h"

namespace {

// ws2_32.dll is a KnownDLL: imported by name it always comes from System32, like user32 and the others.
bool StartWinsock() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

// One address: a non-blocking connect, given the time left until `deadline` (GetTickCount64). A connection that
// completes is reported writable; one refused, in the exception set.
bool ConnectsBefore(const ADDRINFOW& address, ULONGLONG deadline) {
    const SOCKET socket = ::socket(address.ai_family, address.ai_socktype, address.ai_protocol);
    if (socket == INVALID_SOCKET) return false;
    u_long nonBlocking = 1;
    bool connected = false;
    if (ioctlsocket(socket, FIONBIO, &nonBlocking) == 0) {
        if (connect(socket, address.ai_addr, static_cast<int>(address.ai_addrlen)) == 0) {
            connected = true;
        } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
            const ULONGLONG now = GetTickCount64();
            if (now < deadline) {
                const ULONGLONG left = deadline - now;
                timeval wait{static_cast<long>(left / 1000), static_cast<long>((left % 1000) * 1000)};
                fd_set writable;
                fd_set failed;
                FD_ZERO(&writable);
                FD_ZERO(&failed);
                FD_SET(socket, &writable);
                FD_SET(socket, &failed);
                connected = select(0, nullptr, &writable, &failed, &wait) > 0 && FD_ISSET(socket, &writable);
            }
        }
    }
    closesocket(socket);
    return connected;
}

bool Connects(const std::wstring& host, int port, int timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    ADDRINFOW* found = nullptr;
    if (GetAddrInfoW(host.c_str(), std::to_wstring(port).c_str(), &hints, &found) != 0) return false;
    bool connected = false;
    for (const ADDRINFOW* address = found; address && !connected && GetTickCount64() < deadline;
         address = address->ai_next)
        connected = ConnectsBefore(*address, deadline);
    FreeAddrInfoW(found);
    return connected;
}

}  // namespace

void TryServerConnection(const std::wstring& host, int port, int timeoutMs) {
    const HWND window = MainWindowHandle();
    if (!window) return;
    if (!StartWinsock()) {
        PostMessageW(window, kServerConnectionTriedMessage, 0, 0);
        return;
    }
    // The thread owns copies of what it needs; a window gone by the time it ends makes the post fail, nothing more.
    std::thread([window, host, port, timeoutMs] {
        const bool connected = Connects(host, port, timeoutMs);
        PostMessageW(window, kServerConnectionTriedMessage, connected ? 1 : 0, 0);
    }).detach();
}
