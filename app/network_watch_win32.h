// The failure page's word that the network may be back, on Windows: a new or changed IP address on any interface
// (the machine joined a network, or its address came through) reaches the window as kNetworkChangedMessage.
#pragma once

#include <windows.h>

// Starts reporting address changes to `window` (posted from Windows' own notification thread). Where the system
// cannot report them, the failure page keeps only its timed retries.
void StartNetworkWatch(HWND window);
// Ends the reports; after it returns no further message is posted.
void StopNetworkWatch();
