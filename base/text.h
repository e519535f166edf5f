// Text conversions at the edges of the core. Inside, text is std::wstring: UTF-16 on Windows, UTF-32 elsewhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Strict UTF-8: fails as a whole on any overlong form, encoded surrogate, code point above U+10FFFF or truncated
// sequence. A byte-order mark is not special here.
std::optional<std::wstring> WideFromUtf8(std::string_view bytes);
// Unpaired surrogates become U+FFFD.
std::string Utf8FromWide(std::wstring_view text);
std::wstring LowerAscii(std::wstring text);
