// Test doubles only: a recording window and browser control standing in for the platform layer in unit tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/rect.h"
#include "platform/browser_calls.h"
#include "platform/events.h"
#include "platform/window_calls.h"

struct FakeWindow {
    Rect client{0, 0, 450, 800};
    Rect outer{100, 100, 100 + 466, 100 + 839};  // outer = client plus the frame below
    Rect frame{8, 31, 8, 8};                      // left, top, right, bottom thickness of the frame
    bool maximized = false;
    Rect workArea{0, 0, 1920, 1040};
    Rect monitor{0, 0, 1920, 1080};
    // Every monitor's work area; empty means only `workArea`.
    std::vector<Rect> workAreas;
    NormalPlacement placement{{100, 100, 566, 939}, PlacementState::Normal};
    // What the fake keeps from before full screen, as a real window does: its frame and its placement.
    Rect savedFrame;
    NormalPlacement savedPlacement;
    // Whether the shape's timer (CoreTimer::PendingShape) waits for RunFakeLoopTurn, as a real main loop does;
    // otherwise the shape is applied at once, so a test of one change reads its outcome directly.
    bool isLoopHeld = false;
    int shapeRequests = 0;  // the shape's timer started since the last turn of the loop
    bool isAwaitingWindowManager = false;  // a request of the window's is still unanswered (X11's window managers)
    std::vector<std::wstring> errorBoxes;  // "caption|text"
    bool logWrittenBeforeLastBox = false;  // client.log had grown since the box before, when the box showed
    std::vector<std::wstring> calls;       // every write, in order
    int retryTimerMs = 0;                  // the retry timer that runs, 0 when none does
    int serverCheckTimerMs = 0;            // the connection check's timer that runs, 0 when none does
};

struct FakeBrowser {
    std::vector<BrowserStartOptions> starts;
    std::vector<Rect> bounds;
    std::vector<std::wstring> navigations;  // URLs, and "markup:" + markup for shown markup
    std::vector<DocumentSource> documentSources;  // of each BrowserNavigate, in order
    BrowserVisibility visibility = BrowserVisibility::Visible;  // a new control is visible, as a real one is
    int focusRequests = 0;
    int moveNotices = 0;
    std::vector<std::wstring> calls;        // every call, in order
    std::vector<std::wstring> externalOpens;  // URLs handed to the player's default browser
    // Each TryServerConnection as "host port timeoutMs"; the test answers it with OnServerConnectionTried.
    std::vector<std::wstring> connectionTries;
    bool isLaunchFailing = false;              // the desktop has no handler
    bool isUnloadRefused = false;              // the control cannot let the page go
    bool isStorageAwaited = false;             // the control asks the page for its saves; the test settles them
    bool isShutdownImmediate = false;          // the engine has no processes to wait for
    int loadWatchMs = 0;                       // the load watch's running bound; 0 when none runs
    int startBoundMs = 0;                      // the start's running bound; 0 when none runs
    int pageHangBoundMs = 0;                   // the bound on a hanging page, while it runs; 0 when none runs
    std::int64_t pageHangBoundDueMs = 0;       // when it is due, on the fake clock
    // What the control says it waits on when the start's bound passes.
    BrowserStartStep waitingStep{BrowserStartFailure::EngineFailed, L"fake environment"};
    std::vector<int> pageMessageRefusals;      // each BrowserRefusePageMessagesFor, in ms (not in `calls`: one a refusal)
};

// What MonotonicMilliseconds (base/clock.h) answers; tests move it on by hand.
extern std::int64_t gFakeNowMs;

extern FakeWindow gFakeWindow;
extern FakeBrowser gFakeBrowser;

// Fresh fakes and fresh process-wide records (settings defaults, empty shell state) for one test.
void ResetFakes();
void ResetFakeTimers();
// Makes the shell look as if the browser control exists.
void AttachFakeBrowser();
// The last start request completes as a real control's does: created (and placed), then set up.
void CompleteFakeStart();
// One turn of the held main loop: the shape asked for, applied once however many times it was asked for.
void RunFakeLoopTurn();
// Error boxes shown with the start-up caption, their texts only.
std::vector<std::wstring> StartupFailureBoxes();
