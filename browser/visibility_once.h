// The page is told each change of its visibility once (browser/visibility_once.js, part of every top document's page
// script).
#pragma once

extern const wchar_t kVisibilityOnceScript[];
