#include "browser/url_parts.h"

#include "base/text.h"

namespace {

bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
bool IsHexDigit(wchar_t c) { return IsDigit(c) || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'); }
int HexValue(wchar_t c) { return IsDigit(c) ? c - L'0' : (c | 0x20) - L'a' + 10; }

// Letters, digits, '-', '.', '_': the only host characters taken at face value. Anything else a browser might
// map, strip or read as a delimiter, so such a host is refused rather than guessed.
bool IsPlainHostChar(wchar_t c) { return IsAsciiLetter(c) || IsDigit(c) || c == L'-' || c == L'.' || c == L'_'; }

// Percent escapes decoded; absent when an escape is malformed or decodes to anything but a plain host character.
std::optional<std::wstring> DecodeHost(const std::wstring& raw) {
    std::wstring decoded;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        wchar_t c = raw[i];
        if (c == L'%') {
            if (i + 2 >= raw.size()) return std::nullopt;
            if (!IsHexDigit(raw[i + 1]) || !IsHexDigit(raw[i + 2])) return std::nullopt;
            c = static_cast<wchar_t>(HexValue(raw[i + 1]) * 16 + HexValue(raw[i + 2]));
            i += 2;
        }
        if (!IsPlainHostChar(c)) return std::nullopt;
        decoded.push_back(c);
    }
    return decoded;
}

bool IsAllDigits(const std::wstring& text) {
    if (text.empty()) return false;
    for (const wchar_t c : text) {
        if (!IsDigit(c)) return false;
    }
    return true;
}

// A browser reads a host whose last label is a number as an IPv4 address in any of its old forms (2130706433,
// 0x7f.1, 127.1, 010.0.0.1). Only the canonical dotted quad names itself; the other forms are refused.
bool IsAcceptableNumericForm(const std::wstring& host) {
    std::wstring last = host;
    if (!last.empty() && last.back() == L'.') last.pop_back();
    last = last.substr(last.find_last_of(L'.') == std::wstring::npos ? 0 : last.find_last_of(L'.') + 1);
    const bool hexNumber = last.size() >= 2 && last[0] == L'0' && (last[1] == L'x' || last[1] == L'X') &&
                           [&] {
                               for (std::size_t i = 2; i < last.size(); ++i) {
                                   if (!IsHexDigit(last[i])) return false;
                               }
                               return true;
                           }();
    if (!IsAllDigits(last) && !hexNumber) return true;  // an ordinary name

    int labels = 0;
    std::size_t start = 0;
    while (start <= host.size()) {
        auto end = host.find(L'.', start);
        if (end == std::wstring::npos) end = host.size();
        const std::wstring label = host.substr(start, end - start);
        if (!IsAllDigits(label) || label.size() > 3 || (label.size() > 1 && label[0] == L'0')) return false;
        if (std::stoi(label) > 255) return false;
        ++labels;
        start = end + 1;
    }
    return labels == 4;
}

}  // namespace

std::optional<UrlParts> SplitUrl(const std::wstring& url, UrlPart wanted, HostEscapes escapes) {
    // Blanks and control characters anywhere: a browser strips or removes them, which can move the host.
    for (const wchar_t c : url) {
        if (c <= 0x20 || c == 0x7F) return std::nullopt;
    }

    const auto colon = url.find(L':');
    if (colon == std::wstring::npos || colon == 0 || !IsAsciiLetter(url[0])) return std::nullopt;
    for (std::size_t i = 1; i < colon; ++i) {
        const wchar_t c = url[i];
        if (!IsAsciiLetter(c) && !IsDigit(c) && c != L'+' && c != L'-' && c != L'.') return std::nullopt;
    }
    UrlParts parts;
    parts.scheme = url.substr(0, colon);
    if (parts.scheme.size() + 1 > kSchemeBufferSize) return std::nullopt;
    const std::wstring scheme = LowerAscii(parts.scheme);
    const bool special = scheme == L"http" || scheme == L"https";
    parts.port = scheme == L"http" ? 80 : scheme == L"https" ? 443 : 0;
    if (wanted == UrlPart::Scheme) return parts;

    // Without "//" a browser still finds a host for http and https ("http:host", "http:\host"): refuse those.
    if (url.compare(colon + 1, 2, L"//") != 0) {
        if (special) return std::nullopt;
        return parts;
    }
    const std::size_t authorityStart = colon + 3;
    auto authorityEnd = url.find_first_of(L"/?#", authorityStart);
    if (authorityEnd == std::wstring::npos) authorityEnd = url.size();
    const std::wstring authority = url.substr(authorityStart, authorityEnd - authorityStart);

    // User info, IPv6 brackets and backslashes each let a browser pick another host than a plain split would.
    if (authority.find_first_of(L"@[]\\") != std::wstring::npos) return std::nullopt;
    for (const wchar_t c : authority) {
        if (c > 0x7E) return std::nullopt;  // international names are mapped by the browser first
    }

    std::wstring rawHost = authority;
    const auto portColon = authority.find(L':');
    if (portColon != std::wstring::npos) {
        rawHost = authority.substr(0, portColon);
        const std::wstring port = authority.substr(portColon + 1);
        if (!port.empty()) {
            if (!IsAllDigits(port)) return std::nullopt;
            const auto significant = port.find_first_not_of(L'0');
            if (significant != std::wstring::npos && port.size() - significant > 5) return std::nullopt;
            const int number = significant == std::wstring::npos ? 0 : std::stoi(port.substr(significant));
            if (number > 65535) return std::nullopt;
            parts.port = number;
        }
    }
    if (rawHost.empty()) {
        if (special) return std::nullopt;
        return parts;
    }
    const auto decoded = DecodeHost(rawHost);
    if (!decoded || decoded->empty() || !IsAcceptableNumericForm(LowerAscii(*decoded))) return std::nullopt;

    parts.host = escapes == HostEscapes::Decoded ? *decoded : rawHost;
    if (parts.host.size() + 1 > kHostBufferSize) return std::nullopt;
    return parts;
}

std::wstring GetUrlHost(const std::wstring& url) {
    const auto parts = SplitUrl(url, UrlPart::SchemeAndHost, HostEscapes::Decoded);
    return parts ? LowerAscii(parts->host) : std::wstring();
}

std::wstring GetUrlOrigin(const std::wstring& url) {
    const auto parts = SplitUrl(url, UrlPart::SchemeAndHost, HostEscapes::AsWritten);
    if (!parts) return {};
    return LowerAscii(parts->scheme) + L"://" + LowerAscii(parts->host) + L":" + std::to_wstring(parts->port);
}
