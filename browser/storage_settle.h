// The saves a page begins as it is hidden finish before it unloads, on every engine: the page script counts the
// page's IndexedDB transactions (browser/storage_settle.js, the first part of every top document's page script),
// and the close asks the hidden page when none is left before it lets the page go
// (UnloadPageForClose, browser/navigation_tracker.cpp; the engines' means: BrowserAwaitPageStorage and
// kPageStorageSettledFunctionBody, platform/browser_calls.h).
#pragma once

extern const wchar_t kStorageSettleScript[];
