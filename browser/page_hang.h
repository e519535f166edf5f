// A page whose process has stopped answering: the game is kept while a long script may still come back, and after
// a bound the page's process is ended and the failure page shows.
#pragma once

#include <cstdint>

extern const wchar_t kPageHangGivenUpLog[];

// A page reported hanging for this long without a break is given up. A long script (a level being built, a save
// packed) comes back within seconds; a page that has not answered for half a minute is taken for lost. The engines
// report a hang only after seconds of their own (WebKit about 3 s, WebView2's hang monitor about 15 s).
inline constexpr int kPageHangBoundMs = 30000;
// For the tests' speed only: KAVRI_TEST_PAGE_HANG_BOUND_MS may shorten the bound (never lengthen it).
inline constexpr char kPageHangBoundTestVariable[] = "KAVRI_TEST_PAGE_HANG_BOUND_MS";

// A hang reported by an engine that repeats its report while the hang lasts and never says when it ends
// (WebView2's RenderProcessUnresponsive, raised again every few seconds): the page counts as answering again once no
// report has come for two thirds of the bound. Called for every such report, after its log lines.
void NotePageHangReport();
// The bound on the page's hang has passed (CoreTimer::PageHangBound).
void OnPageHangBoundElapsed();
// The page a hang was reported for has gone (its process exited, the control closed or came up anew): a hang of
// the next page starts afresh.
void ForgetPageHang();
