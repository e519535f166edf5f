/*
 * Checks how URLs are split into host and origin, first against a table file and then against URLs
 * built at the length limits. Each table row holds an escaped URL, the expected host and the
 * expected origin, parted by tabs; the URL is unescaped before the calls, while the expected cells
 * are compared as written. The limit tests pair the longest accepted input with one a character
 * longer, or one whose written and decoded lengths differ.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/text.h"
#include "browser/url_parts.h"
#include "tests/unit/test_support.h"

namespace {

// The escapes of the table file: \t \n \r \\ \xHH \uHHHH.
std::wstring Unescape(const std::wstring& text) {
    std::wstring out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (text[i] != L'\\' || i + 1 >= text.size()) {
            out.push_back(text[i]);
            continue;
        }
        const wchar_t kind = text[++i];
        if (kind == L't') out.push_back(L'\t');
        else if (kind == L'n') out.push_back(L'\n');
        else if (kind == L'r') out.push_back(L'\r');
        else if (kind == L'\\') out.push_back(L'\\');
        else {
            const std::size_t digits = kind == L'x' ? 2 : 4;
            out.push_back(static_cast<wchar_t>(std::stoi(text.substr(i + 1, digits), nullptr, 16)));
            i += digits;
        }
    }
    return out;
}

// A dash in the table stands for an expected empty result.
std::wstring Cell(const std::wstring& cell) { return cell == L"-" ? std::wstring() : cell; }

TEST(UrlParts, TableOfUrls) {
    const auto text = WideFromUtf8(ReadBytes(std::filesystem::path(KAVRI_TEST_DATA) / "url_cases.tsv"));
    ASSERT_TRUE(text);
    std::wistringstream lines(*text);
    std::wstring line;
    int rows = 0;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == L'#') continue;
        const auto tab1 = line.find(L'\t');
        const auto tab2 = line.find(L'\t', tab1 + 1);
        // One check covers a missing first tab too: npos + 1 wraps to 0, so the second search also
        // finds nothing.
        ASSERT_NE(tab2, std::wstring::npos) << Utf8FromWide(line);
        const std::wstring url = Unescape(line.substr(0, tab1));
        EXPECT_EQ(GetUrlHost(url), Cell(line.substr(tab1 + 1, tab2 - tab1 - 1))) << Utf8FromWide(line);
        EXPECT_EQ(GetUrlOrigin(url), Cell(line.substr(tab2 + 1))) << Utf8FromWide(line);
        ++rows;
    }
    // Keeps a table that is empty or cut short from passing unnoticed.
    EXPECT_GT(rows, 50);
}

TEST(UrlParts, HostBufferHolds511Characters) {
    // 499 letters and the 12 characters of .example.com make 511; one more letter gives an empty
    // host and origin, not a shortened one.
    const std::wstring host511 = std::wstring(499, L'a') + L".example.com";
    ASSERT_EQ(host511.size(), 511u);
    EXPECT_EQ(GetUrlHost(L"https://" + host511 + L"/"), host511);
    EXPECT_EQ(GetUrlOrigin(L"https://" + host511 + L"/"), L"https://" + host511 + L":443");
    const std::wstring host512 = L"a" + host511;
    EXPECT_EQ(GetUrlHost(L"https://" + host512 + L"/"), L"");
    EXPECT_EQ(GetUrlOrigin(L"https://" + host512 + L"/"), L"");
}

TEST(UrlParts, EscapedHostCountsAsDecodedForTheHostAndAsWrittenForTheOrigin) {
    // 200 escapes decode to 200 characters, but are 600 as written.
    std::wstring escaped;
    for (int i = 0; i < 200; ++i) escaped += L"%61";
    EXPECT_EQ(GetUrlHost(L"http://" + escaped + L"/"), std::wstring(200, L'a'));
    // The 600 written characters exceed the 511 that fit, so the origin is empty although the
    // decoded host fits.
    EXPECT_EQ(GetUrlOrigin(L"http://" + escaped + L"/"), L"");
}

TEST(UrlParts, SchemeBufferHolds15Characters) {
    // The letters a to o make 15; adding p makes 16, which is refused.
    EXPECT_TRUE(SplitUrl(L"abcdefghijklmno://x/", UrlPart::Scheme, HostEscapes::AsWritten));
    EXPECT_FALSE(SplitUrl(L"abcdefghijklmnop://x/", UrlPart::Scheme, HostEscapes::AsWritten));
}

}  // namespace
