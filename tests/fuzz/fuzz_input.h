// Turns a fuzzer's bytes into the wide text that the readers take. Plain text (the seed files) is read as UTF-8,
// and bytes that are no UTF-8 one character each; a first byte 0x01 reads the rest as raw 16-bit units as on Windows
// (lone surrogates included), 0x02 one character per byte. So one corpus reaches every code unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"

inline std::wstring WideFromFuzzBytes(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::wstring text;
    if (size > 0 && data[0] == 0x01) {
        for (std::size_t i = 1; i + 1 < size; i += 2)
            text.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
        return text;
    }
    if (size > 0 && data[0] == 0x02) {
        bytes.remove_prefix(1);
    } else if (auto wide = WideFromUtf8(bytes)) {
        return *wide;
    }
    for (const char c : bytes) text.push_back(static_cast<wchar_t>(static_cast<std::uint8_t>(c)));
    return text;
}
