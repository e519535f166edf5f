// Field readers for the JSON text of a page message: the first field of a name, whatever its nesting.
// These are not a JSON parser; they read what a game page posts and nothing a page posts can crash them.
#pragma once

#include <cstdint>
#include <string>

// The text of the first field "key" whose value is a string ("key" : "text"), else empty. The value ends at the
// next quotation mark, so an escaped one ends it too (the backslash stays in the value).
std::wstring GetJsonString(const std::wstring& json, const std::wstring& key);
// The first field "key" whose value starts with decimal digits: all of them (1280.75 reads 1280, leading zeros are
// fine); 0 when there is none or the number is above 2147483647.
std::int32_t GetJsonInt(const std::wstring& json, const std::wstring& key);
