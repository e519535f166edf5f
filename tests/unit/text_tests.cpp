/*
 * Checks the conversions between UTF-8 and wide strings, and ASCII lower-casing. Decoding is
 * strict and refuses malformed input as a whole, while encoding always yields text and puts a
 * replacement character where a surrogate stands alone. The expectations allow for wide characters
 * of 16 or 32 bits.
 */
#include <gtest/gtest.h>

#include "base/text.h"

namespace {

// No value in wide means the bytes must be refused, which differs from empty input: that is valid
// and gives an empty string.
struct Utf8Case {
    const char* name;
    std::string bytes;
    std::optional<std::wstring> wide;
};

TEST(WideFromUtf8, AcceptsValidAndRefusesEveryMalformedSequence) {
    // The overlong rows spell the same slash, U+002F, in two, three and four bytes. Some literals
    // are split because a hex escape swallows every hex digit after it: "\xBF" followed directly
    // by "a" would be read as one escape.
    const Utf8Case cases[] = {
        {"empty", "", L""},
        {"ascii", "Game.Url=x", L"Game.Url=x"},
        {"two bytes", "\xC3\xBC", L"\u00FC"},
        {"three bytes", "\xE5\x90\xAF\xE5\x8A\xA8", L"\u542F\u52A8"},
        {"four bytes", "\xF0\x9F\x8E\xAE", L"\U0001F3AE"},
        {"highest code point", "\xF4\x8F\xBF\xBF", L"\U0010FFFF"},
        {"byte-order mark is ordinary text here", "\xEF\xBB\xBF" "a", L"\uFEFFa"},
        {"overlong slash", "\xC0\xAF", std::nullopt},
        {"overlong two-byte lead C1", "\xC1\xBF", std::nullopt},
        {"overlong three bytes", "\xE0\x80\xAF", std::nullopt},
        {"overlong four bytes", "\xF0\x80\x80\xAF", std::nullopt},
        {"encoded high surrogate", "\xED\xA0\x80", std::nullopt},
        {"encoded low surrogate", "\xED\xBF\xBF", std::nullopt},
        {"above U+10FFFF", "\xF4\x90\x80\x80", std::nullopt},
        {"lead F5", "\xF5\x80\x80\x80", std::nullopt},
        {"lone continuation", "a\x80" "b", std::nullopt},
        {"truncated at the end", "abc\xE5\x90", std::nullopt},
        {"truncated by ascii", "\xE5" "a" "\x90", std::nullopt},
        {"latin-1 byte", "caf\xE9", std::nullopt},
        {"invalid byte FF", "\xFF", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WideFromUtf8(c.bytes), c.wide) << c.name;
    }
}

TEST(WideFromUtf8, UsesSurrogatePairsWhereWideCharactersAre16Bits) {
    const auto wide = WideFromUtf8("\xF0\x9F\x8E\xAE");
    ASSERT_TRUE(wide);
    if (sizeof(wchar_t) == 2) {
        ASSERT_EQ(wide->size(), 2u);
        // U+1F3AE less 0x10000 is 0xF3AE; its upper bits 0x3C added to 0xD800 give 0xD83C, and its
        // low ten bits 0x3AE added to 0xDC00 give 0xDFAE.
        EXPECT_EQ(static_cast<unsigned>((*wide)[0]), 0xD83Cu);
        EXPECT_EQ(static_cast<unsigned>((*wide)[1]), 0xDFAEu);
    } else {
        ASSERT_EQ(wide->size(), 1u);
    }
}

TEST(Utf8FromWide, RoundTripsAndReplacesLoneSurrogates) {
    const std::wstring text = L"启动失败 \U0001F3AE ok";
    EXPECT_EQ(WideFromUtf8(Utf8FromWide(text)), text);
    std::wstring lone;
    // Pushed as a number because a string literal may not name a surrogate by its code point.
    lone.push_back(static_cast<wchar_t>(0xD800));
    lone.push_back(L'x');
    EXPECT_EQ(Utf8FromWide(lone), "\xEF\xBF\xBDx");
}

TEST(LowerAscii, LowersOnlyAToZ) {
    EXPECT_EQ(LowerAscii(L"ExAmPlE.COM"), L"example.com");
    // The signs are the direct neighbours of A to Z and a to z in ASCII, so a range that is off by
    // one fails here; the two letters before them have lower-case forms but lie outside ASCII.
    EXPECT_EQ(LowerAscii(L"\u00C4\uFF25@[`{"), L"\u00C4\uFF25@[`{");
}

}  // namespace
