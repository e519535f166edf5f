// The saves a page begins as it is hidden finish before it unloads, on every engine: the page script counts the
// page's IndexedDB transactions (browser/storage_settle.js, the first part of every top document's page script),
// and the close asks the hidden page when none is left before it lets the page go
// (UnloadPageForClose, browser/navigation_tracker.cpp; the engines' means: BrowserAwaitPageStorage).
#pragma once

extern const wchar_t kStorageSettleScript[];

// The body of a function whose promise settles once the page is hidden and its saves are in; null where the
// document has no page script (markup of the host's, a page that never ran it). No quotation mark or backslash:
// the backends put it in their engine's call as it is.
inline constexpr wchar_t kPageStorageSettledFunctionBody[] =
    L"const settled = window[Symbol.for('kavri.storageSettled')]; return settled ? settled() : null;";
