// Bringing the browser control up, at start and again after its browser process died, and closing it.
#pragma once

#include "platform/events.h"

#include <cstdint>

#include "browser/start_failure.h"
#include "platform/browser_calls.h"

extern const wchar_t kStartupFailureCaption[];
extern const wchar_t kProcessFailedLog[];
extern const wchar_t kProcessFailureKindLog[];
extern const wchar_t kRestartsExhaustedLog[];

// A browser whose browser process keeps exiting is brought back at most this often within the window; the next
// exit in it ends the restarts (the box asks the player to start the client again).
inline constexpr int kMaxBrowserRestarts = 3;
inline constexpr std::int64_t kBrowserRestartWindowMs = 60000;
// A control's start (the engine, the control in the window, its page script) that has not completed within this
// long has failed: runtimes that never complete a stage's callback are known. A cold start takes seconds.
inline constexpr int kBrowserStartBoundMs = 30000;
// For the tests' speed only: KAVRI_TEST_START_BOUND_MS may shorten the bound (never lengthen it).
inline constexpr char kStartBoundTestVariable[] = "KAVRI_TEST_START_BOUND_MS";
// The code the log gives a stage that did not complete in time (HRESULT_FROM_WIN32(ERROR_TIMEOUT), as a Windows
// failure code reads).
inline constexpr std::int32_t kStartTimedOutCode = static_cast<std::int32_t>(0x800705B4u);

// The start's bound has passed (CoreTimer::StartBound): before the control is in the window the start fails as any
// failed start does, with the stage it waited on, and a stage that completes later goes no further; once the control
// is in the window but not set up, the failure page shows (its retry loads the game), and a set-up that completes
// later loads the game.
void OnStartBoundElapsed();

// What runs in every document, frames included, before the page's own scripts, on every engine: each change of
// visibility told once (browser/visibility_once.js), then the count of the saves that the close waits for
// (browser/storage_settle.js).
std::wstring DocumentScript();
// What runs in every top document after it: the report of the game's shape (browser/orientation_script.js).
std::wstring PageScript();
// The control the shell asks for: the profile folder, the page script, the memory limit and the rendering choice
// of the settings read at start (LoadShellSettings), so that an engine started early gets the same.
BrowserStartOptions ShellBrowserOptions();
// Asks the backend for a control with the profile folder and the page script; what follows arrives through
// OnBrowserCreated, OnBrowserStarted or OnBrowserStartFailed (platform/events.h).
void StartBrowser();
// The close has let the page go: the control closes and the engine ends in its own orderly way. False when there is
// no engine to wait for; otherwise OnBrowserShutDown follows (platform/events.h), or the close's bound.
bool ShutDownBrowser();
// The player's retry starts afresh: restarts before it no longer count against the cap.
void ForgetBrowserRestarts();
// Forgets a start under way (tests).
void ForgetBrowserStart();
