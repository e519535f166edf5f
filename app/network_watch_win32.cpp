#include "app/network_watch_win32.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <netioapi.h>

#include <atomic>

#include "window/keys_win32.h"

namespace {

HANDLE gNotification = nullptr;
std::atomic<HWND> gWindow{nullptr};

// IPHLPAPI.DLL is no KnownDLL: imported by name it would be searched in the exe's folder first, which a per-user
// install leaves writable. It is loaded from System32 only; without it there is no watch (the failure page's own
// retry still runs).
using NotifyAddressChangeFunction = DWORD(WINAPI*)(ADDRESS_FAMILY, PUNICAST_IPADDRESS_CHANGE_CALLBACK, PVOID,
                                                   BOOLEAN, HANDLE*);
using CancelNotifyFunction = DWORD(WINAPI*)(HANDLE);

struct IpHelper {
    NotifyAddressChangeFunction notifyAddressChange = nullptr;
    CancelNotifyFunction cancelNotify = nullptr;
};

const IpHelper& SystemIpHelper() {
    static const IpHelper helper = [] {
        IpHelper found;
        HMODULE module = LoadLibraryExW(L"iphlpapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!module) return found;
        found.notifyAddressChange = reinterpret_cast<NotifyAddressChangeFunction>(
            reinterpret_cast<void*>(GetProcAddress(module, "NotifyUnicastIpAddressChange")));
        found.cancelNotify = reinterpret_cast<CancelNotifyFunction>(
            reinterpret_cast<void*>(GetProcAddress(module, "CancelMibChangeNotify2")));
        if (!found.notifyAddressChange || !found.cancelNotify) found = {};
        return found;
    }();
    return helper;
}

bool IsLoopback(const MIB_UNICASTIPADDRESS_ROW& row) {
    const SOCKADDR_INET& address = row.Address;
    if (address.si_family == AF_INET) return address.Ipv4.sin_addr.s_net == 127;
    if (address.si_family == AF_INET6) return IN6_IS_ADDR_LOOPBACK(&address.Ipv6.sin6_addr);
    return false;
}

// Runs on a thread of Windows' own, one call at a time. An address added, or one that changed (a tentative address
// becoming usable), may mean the network is back; a removed one never does. The core acts only when its failure
// page is waiting for the network, so a report too many costs one load at most.
void CALLBACK OnUnicastAddressChanged(PVOID, PMIB_UNICASTIPADDRESS_ROW row, MIB_NOTIFICATION_TYPE type) {
    if (type != MibAddInstance && type != MibParameterNotification) return;
    if (row && IsLoopback(*row)) return;
    if (HWND window = gWindow.load()) PostMessageW(window, kNetworkChangedMessage, 0, 0);
}

}  // namespace

void StartNetworkWatch(HWND window) {
    const IpHelper& helper = SystemIpHelper();
    if (gNotification || !window || !helper.notifyAddressChange) return;
    gWindow = window;
    if (helper.notifyAddressChange(AF_UNSPEC, OnUnicastAddressChanged, nullptr, FALSE, &gNotification) != NO_ERROR)
        gNotification = nullptr;
}

void StopNetworkWatch() {
    gWindow = nullptr;
    // Waits for a callback under way to return, so nothing is posted after this.
    if (gNotification) SystemIpHelper().cancelNotify(gNotification);
    gNotification = nullptr;
}
