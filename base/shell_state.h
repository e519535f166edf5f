// The running shell's process-wide state: one instance. Each field, or each state machine, has one owner that
// writes it (named beside it); everyone else only reads it. Platform handles are not here: each platform file keeps
// its own in a state object of its own, and reads the core's state rather than keeping a copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/rect.h"
#include "base/rendering_mode.h"

// Where the main window is on its way out (app/close_sequence.cpp).
enum class CloseStage {
    Open,
    UnloadingPage,       // asked to close: the window is off the screen, the page hidden and unloading
    ShuttingDownEngine,  // the page has gone: the engine writes what the page stored and ends its processes
    Closed,              // the window is being destroyed
};

// Whether the session asked to end and has not said yet whether it does (app/close_sequence.cpp; Windows).
enum class SessionEnd {
    None,
    Queried,  // asked (WM_QUERYENDSESSION): the page is hidden, the game waits for the answer
};

// Who places the main window on the screen (app/display_session.cpp, from the display that was opened).
enum class WindowPlacing {
    Program,     // X11, Windows: the program puts the window where it wants and reads back where it is
    Compositor,  // Wayland: the compositor places the window and never tells where; the program only sizes it
};

// What the browser area holds (browser/failure_page.cpp and browser/browser_lifecycle.cpp).
enum class PageState {
    None,                // nothing asked for yet, or the page went with its process
    GameLoading,         // a navigation to the game (first load or retry) is under way: retries fold into it
    Showing,             // a document has finished loading (the game, a page of the game's, or the failure page)
    FailurePagePending,  // the failure page is on its way; after a browser-process exit, the new control shows it
};

// The game's own retry after a network error or a server's "come back later" (browser/failure_page.cpp).
enum class AutoRetryState {
    Off,               // no retry of its own: the game shows or loads, or the page shown waits for the player
    Waiting,           // after a network error: the retry timer runs; its end (or the network coming back) loads
                       // the game
    WaitingForServer,  // after a 429, 502, 503 or 504: the retry timer runs; only its end loads the game
};

// The connection checks while the failure page waits after a network error (browser/failure_page.cpp): the
// game's server is asked for a connection (no request) every few seconds, and one that connects loads the game.
enum class ServerCheckState {
    Idle,        // none due: no network error's wait, or its timed retry comes before a check would
    Due,         // the check's timer runs
    Connecting,  // a connection is being tried for this wait
    Outdated,    // a connection is still being tried for a wait that has ended: its answer is dropped
};

// Whether the checks may still run in this outage (browser/failure_page.cpp).
enum class ServerChecks {
    Allowed,  // checks run while the page waits after a network error
    Spent,    // a check connected and brought a load of the game: if that load fails all the same, only the timed
              // retries are left, so a server that takes connections but fails the game is asked no more often than
              // the waits say; the game loading, or the player's retry, allows the checks again
};

struct AutoRetry {
    AutoRetryState state = AutoRetryState::Off;
    int lastDelayMs = 0;  // the wait of the last scheduled retry; 0 when the next one is the first
    std::int64_t retryDueMs = 0;  // when the running retry timer is due (the core's monotonic clock)
    ServerCheckState check = ServerCheckState::Idle;
    ServerChecks checks = ServerChecks::Allowed;
    // When the network's coming back last cut a wait short (the core's monotonic clock); none yet.
    std::optional<std::int64_t> lastNetworkRetryMs;
};

// Whether the window manager reports the main window wholly covered by other windows.
enum class WindowCover {
    Uncovered,  // all of it or a part of it can be seen
    Covered,    // none of it can be seen
};

// Whose full screen the window is in (window/page_fullscreen.cpp and window/geometry.cpp).
enum class FullscreenState {
    None,
    Player,  // F11: only the player leaves it (F11, Escape)
    Page,    // entered for the page's own full screen: the page leaving it leaves it too
};

// The browser control (browser/browser_lifecycle.cpp).
enum class BrowserState {
    None,        // not created yet, closed, or failed to start
    Running,     // the control exists in the window
    Restarting,  // its browser process exited; a new control is being brought up
};

// Whether the page may hand a link to the player's browser (browser/navigation_policy.cpp): a press of a button or
// key on the window allows one launch, and the launch (or the attempt) spends it.
enum class ExternalLaunch {
    Spent,    // no press since the last launch (or none yet)
    Allowed,  // the player pressed a button or key since
};

// A shape asked for and not yet applied (window/geometry.cpp): a turn (the orientation is already recorded), or the
// size a game reported. It waits for the main loop to come round, and while the window is minimised, maximised or
// in full screen, for the window to be normal again.
struct PendingShape {
    enum class Kind {
        Turn,              // to the recorded orientation
        GameSize,          // to the game's size, as the game reported its orientation
        GameSizeThenTurn,  // the game's size, then a turn asked for after it
    };
    Kind kind = Kind::Turn;
    int gameWidth = 0;
    int gameHeight = 0;
};

// The page messages' budget (browser/page_bridge.cpp): a window of kPageMessageWindowMs opened by its first message,
// and what that window's messages have cost; a new top document starts afresh.
enum class PageMessageWindowState {
    None,   // no message of this document yet
    Open,   // within the budget: messages are read
    Spent,  // past the budget: the window's further messages are refused unread
};

struct PageMessageWindow {
    PageMessageWindowState state = PageMessageWindowState::None;
    std::int64_t openedAtMs = 0;  // MonotonicMilliseconds of its first message
    std::size_t cost = 0;
};

struct ShellState {
    // Written at start-up (app/shell_startup.cpp).
    std::wstring profileFolder;        // browser profile; empty when the data folder is unknown
    std::wstring logPath;              // client.log, which log/log.cpp appends to; empty when the data folder is unknown
    std::wstring windowPlacementPath;  // window.ini; empty when the data folder is unknown
    std::wstring crashReportFolder;    // crash reports (app/crash_reports.h); empty when the data folder is unknown
    // Whether the engine composites on the GPU: decided once from what the machine shows (browser/rendering.h).
    RenderingMode rendering = RenderingMode::EngineDecides;
    WindowPlacing windowPlacing = WindowPlacing::Program;

    // Shape of the window; first values at start-up, then window/geometry.cpp.
    bool isLandscape = false;
    double aspectRatio = 450.0 / 800.0;
    FullscreenState fullscreen = FullscreenState::None;
    // Minimised (iconified; window/window_events.cpp): the page is hidden, and the window's shape waits in
    // `pendingShape` until it is back.
    bool isMinimized = false;
    // Whether another window covers this one wholly (window/window_events.cpp): the page rests, hidden as when
    // minimised, until a part of the window shows again.
    WindowCover cover = WindowCover::Uncovered;
    std::optional<PendingShape> pendingShape;

    BrowserState browser = BrowserState::None;
    // The browser area last given to the control; a re-fit to the same rectangle is not sent again.
    std::optional<Rect> browserBounds;
    PageState page = PageState::None;
    AutoRetry autoRetry;
    ExternalLaunch externalLaunch = ExternalLaunch::Spent;
    PageMessageWindow pageMessages;

    CloseStage closeStage = CloseStage::Open;
    SessionEnd sessionEnd = SessionEnd::None;
};

inline ShellState gShellState;

inline bool IsFullscreen() { return gShellState.fullscreen != FullscreenState::None; }
inline bool HasBrowser() { return gShellState.browser == BrowserState::Running; }
