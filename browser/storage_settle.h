// The saves a page begins as it is hidden, and as it is told it goes (beforeunload, pagehide), finish before it
// unloads, on every engine: the document script counts each document's IndexedDB transactions
// (browser/storage_settle.js, in every document, frames included), tells the page it goes ahead of the unload, and
// the close asks the hidden page when none is left before it lets the page go
// (UnloadPageForClose, browser/navigation_tracker.cpp; the engines' means: BrowserAwaitPageStorage and
// kPageStorageSettledFunctionBody, platform/browser_calls.h).
#pragma once

extern const wchar_t kStorageSettleScript[];
