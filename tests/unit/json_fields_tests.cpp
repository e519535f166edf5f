#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/shell_state.h"
#include "base/text.h"
#include "browser/page_bridge.h"
#include "config/app_config.h"
#include "tests/fakes/fakes.h"
#include "tests/fakes/json_fields_reference.h"

namespace {

constexpr std::size_t kMegabyte = 1024 * 1024;

std::wstring Repeat(const std::wstring& piece, std::size_t times) {
    std::wstring text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// A short description of a long case, for failure messages.
std::string Describe(const std::wstring& text) {
    const std::string head = Utf8FromWide(text.substr(0, 40));
    return head + (text.size() > 40 ? "... (" + std::to_string(text.size()) + " characters)" : "");
}

// Page messages of a few megabytes, shaped the ways that would hurt a backtracking matcher or a careless scan:
// key-like runs, long values and blank runs, many near-misses, unterminated quotation marks.
TEST(GetJsonString, MegabyteMessagesReadByTheSameRules) {
    const std::wstring longValue(3 * kMegabyte, L'a');
    const struct {
        const char* name;
        std::wstring json;
        std::wstring value;
    } cases[] = {
        {"a value of 3 MB", LR"({"type":")" + longValue + LR"("})", longValue},
        {"a key of 3 MB before the field", LR"({")" + longValue + LR"(":"x","type":"ok"})", L"ok"},
        {"a key of 3 MB ending in the name", LR"({")" + longValue + LR"(type":"x"})", L""},
        {"an unterminated value of 3 MB", LR"({"type":")" + longValue, L""},
        {"an unterminated key of 3 MB", LR"({"type)" + longValue, L""},
        {"3 MB of quotation marks", std::wstring(3 * kMegabyte, L'"'), L""},
        {"3 MB of blanks before the colon", LR"({"type")" + std::wstring(3 * kMegabyte, L' ') + LR"(:"v"})", L"v"},
        {"3 MB of blanks and no colon", LR"({"type")" + std::wstring(3 * kMegabyte, L'\n') + LR"(x,"type":"w"})",
         L"w"},
        {"3 MB of blanks after the colon", LR"({"type":)" + std::wstring(3 * kMegabyte, L'\t') + LR"("v"})", L"v"},
        {"300000 fields with a number first", Repeat(LR"("type":5,)", 300000) + LR"("type":"found")", L"found"},
        {"near names", Repeat(LR"("typ":"a","types":"b","Type":"c", "type" "d",)", 100000) + LR"("type":"e")",
         L"e"},
        {"key overlapping its own quotation marks", Repeat(LR"("type)", kMegabyte) + LR"("type":"z")", L"z"},
        {"colons without a value", Repeat(LR"("type": :)", 400000), L""},
    };
    for (const auto& c : cases) EXPECT_EQ(GetJsonString(c.json, L"type"), c.value) << c.name;
}

TEST(GetJsonInt, MegabyteMessagesReadByTheSameRules) {
    const struct {
        const char* name;
        std::wstring json;
        std::int32_t value;
    } cases[] = {
        {"3 MB of digits", LR"({"width":)" + std::wstring(3 * kMegabyte, L'7') + L"}", 0},
        {"3 MB of leading zeros", LR"({"width":)" + std::wstring(3 * kMegabyte, L'0') + L"1280}", 1280},
        {"3 MB of zeros", LR"({"width":)" + std::wstring(3 * kMegabyte, L'0'), 0},
        {"many fields without digits", Repeat(LR"("width":-1,"width":"2",)", 200000) + LR"("width":640)", 640},
        {"3 MB of blanks", LR"({"width" :)" + std::wstring(3 * kMegabyte, L'\r') + L"720}", 720},
        {"an unterminated key of 3 MB", LR"({"width)" + std::wstring(3 * kMegabyte, L'9'), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(GetJsonInt(c.json, L"width"), c.value) << c.name;
}

// The blanks around the colon are exactly tab, line feed, vertical tab, form feed, carriage return and space; the
// digits exactly 0 to 9. Other spaces and digits read alike on every build.
TEST(JsonFields, BlanksAndDigitsAreTheAsciiOnes) {
    const struct {
        std::wstring json;
        std::wstring text;
        std::int32_t number;
    } cases[] = {
        {L"{\"f\"\t\n\v\f\r :\t\n\v\f\r \"s\"}", L"s", 0},
        {L"{\"f\"\t\n\v\f\r :\t\n\v\f\r 42}", L"", 42},
        {L"{\"f\"\u00A0:\"s\",\"f\":1}", L"", 1},            // no-break space
        {L"{\"f\":\u3000\"s\"}", L"", 0},                    // ideographic space
        {L"{\"f\"\u2028:7}", L"", 0},                        // line separator
        {L"{\"f\":\u00B2}", L"", 0},                         // superscript two
        {L"{\"f\":\u0661\u0662}", L"", 0},                   // Arabic-Indic digits
        {L"{\"f\":\uFF11,\"f\":3}", L"", 3},                 // fullwidth digit one
        {L"{\"f\":12\u0663}", L"", 12},                      // digits end at the first other character
        {L"{\"f\":\"\u00A0\u3000\"}", L"\u00A0\u3000", 0},  // any character but a quotation mark is value
        {L"{\"f\":\"a\nb\"}", L"a\nb", 0},
        {std::wstring(L"{\"f\":\"a") + L'\0' + L"b\"}", std::wstring(L"a") + L'\0' + L"b", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetJsonString(c.json, L"f"), c.text) << Describe(c.json);
        EXPECT_EQ(GetJsonInt(c.json, L"f"), c.number) << Describe(c.json);
    }
}

// Random short texts built from the pieces that matter (quotation marks, names, colons, every blank, digits,
// backslashes): the readers and the expressions agree on every one. The seed is fixed, so a failure repeats.
TEST(JsonFields, AgreeWithTheRegularExpressionsOnShortTexts) {
    const std::vector<std::wstring> pieces = {
        L"\"", L"\"type\"", L"\"width\"", L"type", L"\"typ", L":", L" ", L"\t", L"\n", L"\v", L"\f", L"\r",
        L"0", L"7", L"1280", L"2147483647", L"2147483648", L"\"v\"", L"x", L"{", L"}", L",", L"\\", L".", L"-",
    };
    std::mt19937 random(20261221);
    std::uniform_int_distribution<std::size_t> count(0, 14), piece(0, pieces.size() - 1);
    int compared = 0;
    for (int round = 0; round < 40000; ++round) {
        std::wstring json;
        for (std::size_t n = count(random); n > 0; --n) json += pieces[piece(random)];
        for (const wchar_t* key : {L"type", L"width"}) {
            ASSERT_EQ(GetJsonString(json, key), RegexString(json, key)) << Describe(json);
            ASSERT_EQ(GetJsonInt(json, key), RegexInt(json, key)) << Describe(json);
            ++compared;
        }
    }
    EXPECT_EQ(compared, 80000);
}

// A hostile page: messages of megabytes change nothing, and the bridge still answers the next message.
TEST(HandleWebMessage, MegabyteMessagesChangeNothingAndTheNextMessageWorks) {
    ResetFakes();
    AttachFakeBrowser();
    const std::wstring big(kMegabyte, L'x');
    const std::wstring hostile[] = {
        LR"({"type":")" + big + LR"(","width":1280,"height":720})",
        LR"({")" + big + LR"(":")" + big + LR"(","type":"game-orientation )" + big + LR"("})",
        LR"({"type":"game-orientation","width":)" + std::wstring(kMegabyte, L'9') + LR"(,"height":720})",
        LR"({"type":"game-orientation","width":1280,"height)" + big,
        LR"({"type":")" + big,
    };
    for (const auto& json : hostile) HandleWebMessage(json, std::nullopt);
    HandleWebMessage(L"\"" + big + L"\"", big);
    EXPECT_TRUE(gFakeWindow.calls.empty());
    EXPECT_TRUE(gFakeBrowser.navigations.empty());

    HandleWebMessage(LR"("orientation:landscape")", L"orientation:landscape");
    EXPECT_TRUE(gShellState.isLandscape);
    EXPECT_EQ(gFakeWindow.client, (Rect{0, 0, 800, 450}));
    HandleWebMessage(LR"("retry")", L"retry");
    EXPECT_EQ(gFakeBrowser.navigations, std::vector<std::wstring>{gAppConfig.gameUrl});
}

}  // namespace
