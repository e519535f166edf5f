// The settings record, filled once from config.ini beside the executable and read-only afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "base/data_paths.h"

constexpr std::int32_t kMinGameSize = 320;
constexpr std::int32_t kMaxGameSize = 3840;
constexpr wchar_t kDefaultGameUrl[] = L"http://127.0.0.1:8080/h5/site/";
// A real config.ini is a few hundred bytes; anything past this is not read at all.
constexpr std::size_t kMaxConfigBytes = 1024 * 1024;

struct AppConfig {
    std::wstring gameUrl = kDefaultGameUrl;
    std::wstring gameTitle = L"Nerit";
    std::int32_t gameWidth = 450;
    std::int32_t gameHeight = 800;
    // Security.ExternalHostWhitelist: hosts whose https pages the game may load besides its own (lower-case host
    // texts); the game's own host is the policy's to allow (browser/navigation_policy.cpp).
    std::set<std::wstring> allowedHosts;
    // Hosts whose https pages open in the player's default browser instead (lower-case host texts).
    std::set<std::wstring> externalBrowserHosts;
    // [Browser] MemoryLimitMB: the page process's memory limit in MiB; 0 for the default (browser/browser_memory.h).
    std::int32_t memoryLimitMiB = 0;
};

inline AppConfig gAppConfig;

using IniKeys = std::map<std::wstring, std::wstring>;

std::wstring TrimWhitespace(const std::wstring& text);
// Flattens INI text (UTF-8 bytes) into "Section.Key" entries; empty when the bytes are not entirely valid UTF-8.
IniKeys ParseIniText(const std::string& bytes);
// The key map of the file at `path`; empty when it is missing, no regular file, unreadable or over kMaxConfigBytes.
IniKeys ReadIniFile(const std::wstring& path);
// Signed 32-bit decimal: leading blanks, optional sign, digits up to the first non-digit.
std::optional<std::int32_t> ParseConfigInt(const std::wstring& text);
// Applies the known keys to gAppConfig, in place.
void ApplyConfig(const IniKeys& keys);
// Platform: the whole content of a regular file (a symbolic link to one is followed), or nothing when the path names
// no file, a folder, a FIFO, a device or a socket, the file holds more than maxBytes, or reading fails. Never waits
// for a writer and never throws.
std::optional<std::string> ReadRegularFile(const std::wstring& path, std::size_t maxBytes);
// For the platforms' ReadRegularFile: reads an open file said to hold `expectedBytes` through `readSome` (the bytes
// read into the buffer, 0 at its end, below 0 when reading fails) and returns its content, or nothing when reading
// fails or the file turns out to hold more than maxBytes.
std::optional<std::string> ReadAtMost(std::size_t expectedBytes, std::size_t maxBytes,
                                      const std::function<std::ptrdiff_t(char*, std::size_t)>& readSome);
void LoadConfig();
