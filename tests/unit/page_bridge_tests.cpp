/*
 * Checks the path of a page message from raw JSON text to its effect on the shell. Two table tests
 * pin down the field lookups, which search text and do not parse a document. The fixture tests
 * then pass messages to HandleWebMessage and read the outcome from shared globals: navigations in
 * gFakeBrowser, size calls in gFakeWindow, and shape in gShellState. Those globals keep their
 * contents between messages, so the fixture resets them before each test. The last test compares
 * the embedded script with its source file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/shell_state.h"
#include "base/text.h"
#include "browser/page_bridge.h"
#include "config/app_config.h"
#include "tests/fakes/fakes.h"
#include "window/geometry.h"

namespace {

// Nesting is ignored: the first match in the text wins, even inside an inner object, and a match
// whose value is not a string is passed over. The value ends at the next quotation mark, escaped
// or not, so "say \"hi\"" yields say followed by the backslash. A missing field and an empty
// string both give an empty result.
TEST(GetJsonString, FirstStringFieldOfThatNameWins) {
    const struct {
        const wchar_t* json;
        const wchar_t* key;
        const wchar_t* value;
    } cases[] = {
        {LR"({"type":"game-orientation"})", L"type", L"game-orientation"},
        {LR"({ "type" :
              "x y" })", L"type", L"x y"},
        {LR"({"type":""})", L"type", L""},
        {LR"({"type":5})", L"type", L""},
        {LR"({"type":null,"inner":{"type":"late"}})", L"type", L"late"},
        {LR"({"a":{"type":"nested"},"type":"top"})", L"type", L"nested"},
        {LR"({"type":"say \"hi\""})", L"type", L"say \\"},
        {LR"({"Type":"x"})", L"type", L""},
        {LR"({"subtype":"x"})", L"type", L""},  // the key's own quotation marks are part of the pattern
        {LR"("type")", L"type", L""},
        {L"", L"type", L""},
        {LR"({"orientation":"横"})", L"orientation", L"横"},
    };
    for (const auto& c : cases) EXPECT_EQ(GetJsonString(c.json, c.key), c.value) << Utf8FromWide(c.json);
}

// Zero stands for every value that cannot be read, so callers cannot tell it from a real 0. A
// number beyond the 32-bit range is not clamped: 2147483647 is returned, 2147483648 gives 0.
// Reading stops at the decimal point, and a minus sign is not a digit, so -5 gives 0.
TEST(GetJsonInt, DigitsRightAfterTheColon) {
    const struct {
        const wchar_t* json;
        std::int32_t value;
    } cases[] = {
        {LR"({"width":1280})", 1280},
        {LR"({"width" : 
 720 })", 720},
        {LR"({"width":1280.75})", 1280},
        {LR"({"width":0001280})", 1280},
        {LR"({"width":2147483647})", 2147483647},
        {LR"({"width":2147483648})", 0},
        {LR"({"width":99999999999999999999})", 0},
        {LR"({"width":-5})", 0},
        {LR"({"width":"1280"})", 0},
        {LR"({"width":null})", 0},
        {LR"({"width":true,"x":{"width":640}})", 640},
        {LR"({"inner":{"width":100},"width":1280})", 100},
        {LR"({"height":720})", 0},
        {L"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(GetJsonInt(c.json, L"width"), c.value) << Utf8FromWide(c.json);
}

class WebMessages : public ::testing::Test {
protected:
    // Tests count calls and expect portrait at the start, so nothing may carry over from an
    // earlier test.
    void SetUp() override {
        ResetFakes();
        AttachFakeBrowser();
        gAppConfig.gameUrl = L"http://127.0.0.1:8080/h5/site/";
    }
    // As the control gives them: a posted string also arrives as its JSON literal, a posted object only as JSON.
    static void PostString(const std::wstring& text, const std::wstring& json) { HandleWebMessage(json, text); }
    static void PostObject(const std::wstring& json) { HandleWebMessage(json, std::nullopt); }
};

TEST_F(WebMessages, RetryNavigatesToTheGame) {
    PostString(L"retry", LR"("retry")");
    EXPECT_EQ(gFakeBrowser.navigations, std::vector<std::wstring>{L"http://127.0.0.1:8080/h5/site/"});
}

TEST_F(WebMessages, StringsMustMatchExactly) {
    // The last row is a string whose text looks like an orientation object; it must not be treated
    // as a posted object.
    const std::pair<const wchar_t*, const wchar_t*> ignored[] = {
        {L"Retry", LR"("Retry")"},
        {L"retry ", LR"("retry ")"},
        {L"retry\n", LR"("retry\n")"},
        {L"orientation:landscape!", LR"("orientation:landscape!")"},
        {L"ORIENTATION:LANDSCAPE", LR"("ORIENTATION:LANDSCAPE")"},
        {L"orientation:", LR"("orientation:")"},
        {L"", LR"("")"},
        {LR"({"type":"game-orientation","width":1280,"height":720})",
         LR"("{\"type\":\"game-orientation\",\"width\":1280,\"height\":720}")"},
    };
    // Effects accumulate in the fakes, so one check after the loop covers all rows.
    for (const auto& [text, json] : ignored) PostString(text, json);
    EXPECT_TRUE(gFakeBrowser.navigations.empty());
    EXPECT_TRUE(gFakeWindow.calls.empty());
    EXPECT_FALSE(gShellState.isLandscape);
}

TEST_F(WebMessages, OrientationStringsSwitchTheShape) {
    PostString(L"orientation:landscape", LR"("orientation:landscape")");
    EXPECT_TRUE(gShellState.isLandscape);
    EXPECT_EQ(gFakeWindow.client, (Rect{0, 0, 800, 450}));
    PostString(L"orientation:landscape", LR"("orientation:landscape")");  // already landscape: nothing
    // The count includes the first switch, so 1 means the repeated message made no window call.
    EXPECT_EQ(gFakeWindow.calls.size(), 1u);
    PostString(L"orientation:portrait", LR"("orientation:portrait")");
    EXPECT_FALSE(gShellState.isLandscape);
    EXPECT_EQ(gFakeWindow.client, (Rect{0, 0, 450, 800}));
}

TEST_F(WebMessages, GameOrientationObjectsSizeTheWindow) {
    // No orientation field is given here; landscape follows from the width exceeding the height.
    PostObject(LR"({"type":"game-orientation","width":1280,"height":720})");
    EXPECT_TRUE(gShellState.isLandscape);
    EXPECT_EQ(gFakeWindow.client, (Rect{0, 0, 1280, 720}));

    PostObject(L"{ \"type\" : \"game-orientation\",\n \"orientation\" : \"portrait\", \"width\" : 720,\n \"height\" : 1280 }");
    EXPECT_FALSE(gShellState.isLandscape);
    // The window does not get the requested 1280 height. At 936 high, the 720 to 1280 shape gives
    // 936 * 720 / 1280 = 526.5, which becomes 526.
    EXPECT_EQ(gFakeWindow.client, (Rect{0, 0, 526, 936}));
}

TEST_F(WebMessages, UnreadableGameOrientationObjectsChangeNothing) {
    // A quoted, negative, missing or too large dimension reads as 0, and one such dimension
    // rejects the whole object.
    const wchar_t* ignored[] = {
        LR"({"type":"game-orientation ","width":1280,"height":720})",
        LR"({"type":"Game-Orientation","width":1280,"height":720})",
        LR"({"kind":"game-orientation","width":1280,"height":720})",
        LR"({"type":"game-orientation","width":"1280","height":720})",
        LR"({"type":"game-orientation","width":3000000000,"height":720})",
        LR"({"type":"game-orientation","width":1280})",
        LR"({"type":"game-orientation","width":-1280,"height":720})",
        LR"("game-orientation")",
        L"",
    };
    for (const auto* json : ignored) PostObject(json);
    // A message with neither form must also be accepted and ignored.
    HandleWebMessage(std::nullopt, std::nullopt);
    EXPECT_TRUE(gFakeWindow.calls.empty());
    EXPECT_FALSE(gShellState.isLandscape);
    EXPECT_EQ(gShellState.aspectRatio, 450.0 / 800.0);
}

TEST_F(WebMessages, FractionalWidthReadsItsIntegerDigits) {
    PostObject(LR"({"type":"game-orientation","width":1280.75,"height":720})");
    // Exact comparison works because both sides divide the same whole numbers; keeping the .75
    // would give a different ratio.
    EXPECT_EQ(gShellState.aspectRatio, 1280.0 / 720.0);
}

TEST(OrientationScript, IsEmbeddedFromItsJavaScriptFile) {
    const std::wstring script = kOrientationScript;
    EXPECT_NE(script.find(L"post.call(webview, 'orientation:' + value)"), std::wstring::npos);
    EXPECT_NE(script.find(L", 1200)"), std::wstring::npos);
    // The program carries the file exactly, as the script tests run it in a browser.
    std::ifstream file(std::filesystem::path(KAVRI_TEST_DATA) / ".." / ".." / "browser" / "orientation_script.js",
                       std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A file that could not be opened also reads as empty, so the test stops here.
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(WideFromUtf8(bytes), script);
}

}  // namespace
