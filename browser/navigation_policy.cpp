#include "browser/navigation_policy.h"

#include "app/text.h"
#include "browser/browser_control.h"
#include "browser/browser_events.h"
#include "browser/url_parts.h"
#include "config/app_config.h"
#include "log/log_repeats.h"

bool IsUrlAllowed(const std::wstring& url) {
    const auto parts = SplitUrl(url, UrlPart::Scheme, HostEscapes::AsWritten);
    if (!parts) return false;
    const std::wstring scheme = LowerAscii(parts->scheme);
    if (scheme == L"https") {
        const std::wstring host = GetUrlHost(url);
        return !host.empty() && gAppConfig.allowedHosts.count(host) > 0;
    }
    if (scheme == L"http") {
        // Over plain http only the game's own origin: same host, same port.
        const std::wstring gameOrigin = GetUrlOrigin(gAppConfig.gameUrl);
        const std::wstring origin = GetUrlOrigin(url);
        return !gameOrigin.empty() && !origin.empty() && gameOrigin == origin;
    }
    return false;
}

bool OnNavigationStarting(const std::optional<std::wstring>& uri) {
    if (uri) {
        // The failure page and blank documents are the host's own; they pass before the policy.
        if (uri->starts_with(L"data:") || uri->starts_with(L"about:")) return false;
        if (IsUrlAllowed(*uri)) return false;
    }
    WriteRepeatableLog(L"Blocked navigation to non-whitelisted host");
    return true;
}

void OnNewWindowRequested(const std::optional<std::wstring>& uri) {
    if (uri && IsUrlAllowed(*uri)) {
        BrowserNavigate(*uri);
        return;
    }
    WriteRepeatableLog(L"Blocked external window request");
}

// Nothing a page offers is saved to the player's disk: every download is cancelled before it writes.
bool OnDownloadStarting() {
    WriteRepeatableLog(L"Blocked download");
    return true;
}

// A game has nothing to print; a print dialog would be a second window over the game.
bool OnPrintRequested() { return true; }
