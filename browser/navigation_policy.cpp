#include "browser/navigation_policy.h"

#include "base/shell_state.h"
#include "base/text.h"
#include "platform/system_calls.h"
#include "browser/navigation_tracker.h"
#include "browser/url_parts.h"
#include "config/app_config.h"
#include "log/log.h"
#include "log/log_repeats.h"

bool IsUrlAllowed(const std::wstring& url) {
    const auto parts = SplitUrl(url, UrlPart::Scheme, HostEscapes::AsWritten);
    if (!parts) return false;
    const std::wstring scheme = LowerAscii(parts->scheme);
    if (scheme == L"https") {
        // The game's own host, on any port, and the hosts of Security.ExternalHostWhitelist.
        const std::wstring host = GetUrlHost(url);
        return !host.empty() && (host == GetUrlHost(gAppConfig.gameUrl) || gAppConfig.allowedHosts.count(host) > 0);
    }
    if (scheme == L"http") {
        // Over plain http only the game's own origin: same host, same port.
        const std::wstring gameOrigin = GetUrlOrigin(gAppConfig.gameUrl);
        const std::wstring origin = GetUrlOrigin(url);
        return !gameOrigin.empty() && !origin.empty() && gameOrigin == origin;
    }
    return false;
}

std::optional<std::wstring> ExternalBrowserUrl(const std::wstring& url) {
    if (gAppConfig.externalBrowserHosts.empty()) return std::nullopt;
    // Printable ASCII only (engines hand out canonical, percent-encoded URLs): no blank, quote or control character
    // can split it or reach a shell.
    for (const wchar_t c : url) {
        if (c <= 0x20 || c >= 0x7F || c == L'"' || c == L'\\' || c == L'`' || c == L'^') return std::nullopt;
    }
    const auto parts = SplitUrl(url, UrlPart::Scheme, HostEscapes::AsWritten);
    if (!parts || LowerAscii(parts->scheme) != L"https") return std::nullopt;
    const std::wstring host = GetUrlHost(url);
    if (host.empty() || gAppConfig.externalBrowserHosts.count(host) == 0) return std::nullopt;
    // Rebuilt from the checked scheme on: whatever the URL began with, the launcher sees "https://".
    const std::size_t colon = url.find(L':');
    if (colon == std::wstring::npos) return std::nullopt;
    return L"https" + url.substr(colon);
}

namespace {

// The decision for an address of the player's browser (or one too many of them); none for any other address.
std::optional<NavigationDecision> DecideExternally(const std::optional<std::wstring>& uri, NavigationGesture gesture) {
    // A frame loading on its own never opens the player's browser; a click does.
    if (!uri || gesture == NavigationGesture::None) return std::nullopt;
    const auto external = ExternalBrowserUrl(*uri);
    if (!external) return std::nullopt;
    // The engines' own gesture flag lasts through a whole handler (and WebView2's may be unknown): only the press
    // the window saw counts, once.
    if (gShellState.externalLaunch != ExternalLaunch::Allowed) {
        WriteRepeatableLog(L"Blocked external link beyond one per click or key press");
        return NavigationDecision{NavigationVerdict::Refused, {}};
    }
    return NavigationDecision{NavigationVerdict::ToPlayersBrowser, *external};
}

}  // namespace

// At most one launch per press of the player's: these lines go at the player's pace, never a page's, so a page's
// flood of refused links (the shared budget of log/log_repeats.h) never hides them.
void OnDefaultBrowserLaunched(LaunchResult result) {
    if (result == LaunchResult::Launched) {
        WriteLog(L"Opened external link in the default browser");
    } else {
        WriteLog(L"Could not open external link in the default browser");
    }
}

void OnPlayerGesture() { gShellState.externalLaunch = ExternalLaunch::Allowed; }

void LaunchPlayersBrowser(const std::wstring& url) {
    gShellState.externalLaunch = ExternalLaunch::Spent;
    OpenInDefaultBrowser(url);
}

NavigationDecision DecideNavigation(const std::optional<std::wstring>& uri, NavigationKind kind,
                                    NavigationGesture gesture) {
    const NavigationDecision go{NavigationVerdict::Go, {}};
    const NavigationDecision refused{NavigationVerdict::Refused, {}};
    // A step back or forward stays among the game's own pages: never back to the failure page or a blank document
    // (the host's own, which a retry leaves in the history), never to a place the policy would refuse.
    if (kind == NavigationKind::BackOrForward) {
        const bool isHostDocument = !uri || uri->starts_with(L"data:") || uri->starts_with(L"about:");
        if (isHostDocument || !IsUrlAllowed(*uri)) {
            WriteRepeatableLog(L"Blocked history navigation");
            return refused;
        }
        return go;
    }
    if (auto external = DecideExternally(uri, gesture)) return *external;
    if (uri) {
        // The failure page and blank documents are the host's own; they pass before the policy.
        if (uri->starts_with(L"data:") || uri->starts_with(L"about:")) return go;
        if (IsUrlAllowed(*uri)) return go;
    }
    WriteRepeatableLog(L"Blocked navigation to non-whitelisted host");
    return refused;
}

void OnNewWindowRequested(const std::optional<std::wstring>& uri, NavigationGesture gesture) {
    // An unloading page opens nothing, not even the player's browser: the window is going.
    if (gShellState.closeStage != CloseStage::Open) return;
    if (const auto external = DecideExternally(uri, gesture)) {
        if (external->verdict == NavigationVerdict::ToPlayersBrowser) LaunchPlayersBrowser(external->playersBrowserUrl);
        return;
    }
    if (uri && IsUrlAllowed(*uri)) {
        NavigateHostTo(*uri);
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
