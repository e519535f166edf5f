// The URL splitter and the policy built on it, against any text: hosts come out lower-case, an origin is
// scheme://host:port, and a URL is only ever allowed over http or https with a host.
#include <cstdlib>
#include <string>

#include "browser/navigation_policy.h"
#include "browser/url_parts.h"
#include "config/app_config.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

bool HasCapital(const std::wstring& text) {
    for (const wchar_t c : text) {
        if (c >= L'A' && c <= L'Z') return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool configured = [] {
        gAppConfig.allowedHosts = {L"127.0.0.1", L"cdn.example", L"xn--bcher-kva.example"};
        return true;
    }();
    (void)configured;
    const std::wstring url = WideFromFuzzBytes(data, size);
    const std::wstring host = GetUrlHost(url);
    const std::wstring origin = GetUrlOrigin(url);
    if (HasCapital(host) || HasCapital(origin)) std::abort();
    if (!origin.empty()) {
        const auto separator = origin.find(L"://");
        const auto colon = origin.rfind(L':');
        if (separator == std::wstring::npos || colon == std::wstring::npos || colon < separator + 3) std::abort();
        for (std::size_t i = colon + 1; i < origin.size(); ++i) {
            if (origin[i] < L'0' || origin[i] > L'9') std::abort();
        }
    }
    if (IsUrlAllowed(url)) {
        const std::wstring scheme = LowerAscii(url.substr(0, url.find(L':')));
        if ((scheme != L"http" && scheme != L"https") || origin.empty()) std::abort();
    }
    return 0;
}
