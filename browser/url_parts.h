// The parts of a URL that settings and the navigation policy compare. One splitter for every platform, so all
// builds judge a URL alike; it refuses text on which a browser could find another host than it would name.
#pragma once

#include <optional>
#include <string>

constexpr std::size_t kSchemeBufferSize = 16;  // characters, terminator included
constexpr std::size_t kHostBufferSize = 512;

struct UrlParts {
    std::wstring scheme;  // as written
    std::wstring host;    // as written, or percent-decoded when asked; empty when the URL has no authority
    int port = 0;         // written port, else 80 for http and 443 for https, else 0
};

enum class UrlPart { Scheme, SchemeAndHost };
// Whether the host comes back percent-decoded or as written.
enum class HostEscapes { Decoded, AsWritten };

std::optional<UrlParts> SplitUrl(const std::wstring& url, UrlPart wanted, HostEscapes escapes);

std::wstring GetUrlHost(const std::wstring& url);
std::wstring GetUrlOrigin(const std::wstring& url);
