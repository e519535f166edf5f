/*
 * Checks how GPU findings become a rendering mode, how that mode is logged, and that a browser
 * start carries it along. The findings are built by hand for the decision table, while the tests
 * for systems other than Windows let FindGpu read the real environment and feed its result to the
 * same decision. Tests that touch global state reset it or put it back, so their order does not
 * matter.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/shell_state.h"
#include "browser/browser_lifecycle.h"
#include "browser/rendering.h"
#include "tests/fakes/fakes.h"
#include "tests/unit/test_support.h"

namespace {

TEST(DecideRendering, SoftwareOnlyWhereNoGpuStandsBehindARenderNode) {
    const struct {
        const char* name;
        GpuFindings found;
        RenderingMode mode;
    } cases[] = {
        {"nothing read (Windows: WebView2 picks)", {false, 0, 0, false}, RenderingMode::EngineDecides},
        {"nothing read, whatever else it says", {false, 0, 0, true}, RenderingMode::EngineDecides},
        {"no render node", {true, 0, 0, false}, RenderingMode::Software},
        {"one GPU", {true, 1, 0, false}, RenderingMode::Hardware},
        {"only vgem", {true, 1, 1, false}, RenderingMode::Software},
        {"a GPU beside vgem", {true, 2, 1, false}, RenderingMode::Hardware},
        {"a GPU, Mesa told to draw in software", {true, 1, 0, true}, RenderingMode::Software},
    };
    // The first matching rule wins: unread findings leave the choice to the engine even with the
    // software switch set, and that switch in turn beats a real GPU.
    for (const auto& c : cases) {
        EXPECT_EQ(DecideRendering(c.found), c.mode) << c.name;
    }
}

TEST(RenderingLogLine, NamesTheChoice) {
    EXPECT_EQ(std::wstring(RenderingLogLine(RenderingMode::Software)), L"Rendering: software");
    EXPECT_EQ(std::wstring(RenderingLogLine(RenderingMode::Hardware)), L"Rendering: hardware");
    // The engine's own choice is not the client's to log.
    EXPECT_EQ(RenderingLogLine(RenderingMode::EngineDecides), nullptr);
}

TEST(StartBrowser, EveryStartCarriesTheChoiceMadeAtStartUp) {
    for (const RenderingMode mode : {RenderingMode::Software, RenderingMode::Hardware, RenderingMode::EngineDecides}) {
        ResetFakes();
        gShellState.rendering = mode;
        StartBrowser();
        // The count must be one in each round, so ResetFakes has to empty the recorded starts; the
        // assertion also guards the index below.
        ASSERT_EQ(gFakeBrowser.starts.size(), 1u);
        EXPECT_EQ(gFakeBrowser.starts[0].rendering, mode);
    }
}

#ifndef _WIN32
// Sets an environment variable for one scope and puts back what was there.
class ScopedEnv {
public:
    // Only the pointer to the name is kept, so the name must outlive the object; the callers pass
    // literals. A null value unsets the variable.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        // The text is copied because setenv or unsetenv may invalidate the pointer that getenv
        // returned.
        if (had_) old_ = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        // had_ keeps an unset variable apart from one set to an empty string, which old_ alone
        // could not.
        if (had_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

// Mesa's own switches to software count whatever the render nodes say.
TEST(FindGpu, ReadsMesasSwitchesToSoftware) {
    // Held for the whole test, so a driver set on the machine cannot sway the LIBGL cases; the
    // inner scopes on the same variable return to unset.
    ScopedEnv gallium("GALLIUM_DRIVER", nullptr);
    {
        ScopedEnv always("LIBGL_ALWAYS_SOFTWARE", "1");
        const GpuFindings found = FindGpu();
        EXPECT_TRUE(found.probed);
        EXPECT_TRUE(found.softwareAsked);
        EXPECT_EQ(DecideRendering(found), RenderingMode::Software);
    }
    {
        ScopedEnv always("LIBGL_ALWAYS_SOFTWARE", "0");
        EXPECT_FALSE(FindGpu().softwareAsked);
    }
    {
        ScopedEnv llvmpipe("GALLIUM_DRIVER", "llvmpipe");
        EXPECT_TRUE(FindGpu().softwareAsked);
    }
    {
        ScopedEnv radeonsi("GALLIUM_DRIVER", "radeonsi");
        EXPECT_FALSE(FindGpu().softwareAsked);
    }
}
#endif

}  // namespace
