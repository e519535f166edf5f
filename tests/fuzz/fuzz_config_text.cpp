// config.ini's reader and the settings it yields, against any bytes: whatever the file says, the sizes stay in
// their bounds and the allowed hosts hold no capital letter.
#include <cstdlib>
#include <string>

#include "config/app_config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const IniKeys keys = ParseIniText(std::string(reinterpret_cast<const char*>(data), size));
    gAppConfig = AppConfig();
    ApplyConfig(keys);
    if (gAppConfig.gameWidth < kMinGameSize || gAppConfig.gameWidth > kMaxGameSize) std::abort();
    if (gAppConfig.gameHeight < kMinGameSize || gAppConfig.gameHeight > kMaxGameSize) std::abort();
    for (const auto& host : gAppConfig.allowedHosts) {
        for (const wchar_t c : host) {
            if (c >= L'A' && c <= L'Z') std::abort();
        }
    }
    for (const auto& [key, value] : keys) {
        if (key.find(L'.') == std::wstring::npos || TrimWhitespace(value) != value) std::abort();
    }
    return 0;
}
