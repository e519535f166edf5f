// The settings record, filled once from config.ini beside the executable and read-only afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

constexpr std::int32_t kMinGameSize = 320;
constexpr std::int32_t kMaxGameSize = 3840;
constexpr wchar_t kDefaultGameUrl[] = L"http://127.0.0.1:8080/h5/site/";

struct AppConfig {
    std::wstring gameUrl = kDefaultGameUrl;
    std::wstring gameTitle = L"Nerit";
    std::int32_t gameWidth = 450;
    std::int32_t gameHeight = 800;
    std::set<std::wstring> allowedHosts;
    // Hosts whose https pages open in the player's default browser instead (lower-case host texts).
    std::set<std::wstring> externalBrowserHosts;
};

inline AppConfig gAppConfig;

using IniKeys = std::map<std::wstring, std::wstring>;

std::wstring TrimWhitespace(const std::wstring& text);
// Flattens INI text (UTF-8 bytes) into "Section.Key" entries; empty when the bytes are not entirely valid UTF-8.
IniKeys ParseIniText(const std::string& bytes);
IniKeys ReadIniFile(const std::wstring& path);
// Signed 32-bit decimal: leading blanks, optional sign, digits up to the first non-digit.
std::optional<std::int32_t> ParseConfigInt(const std::wstring& text);
// Applies the known keys to gAppConfig, in place.
void ApplyConfig(const IniKeys& keys);
std::wstring GetExeDirectory();
void LoadConfig();
