// The display server the window runs on: X11 whenever there is an X display, and the log line that says so.
#include <gtest/gtest.h>

#include "app/display_session.h"
#include "base/shell_state.h"
#include "tests/fakes/fakes.h"
#include "tests/unit/test_support.h"

namespace {

TEST(ChooseGdkBackends, AnXDisplayComesFirstWhateverGdkBackendAsks) {
    const struct {
        const char* name;
        // The X display's name, empty when there is none, then GDK_BACKEND, where nullopt means
        // not set.
        DisplayEnvironment session;
        // The value GDK_BACKEND should get, or nullopt to leave it alone. "x11," goes before the
        // whole old value, so "wayland,x11" keeps its second x11; an empty value gives plain "x11"
        // with no comma. The first entry is compared as a whole name, so "x11foo" does not pass
        // for X11.
        std::optional<std::string> backends;
    } cases[] = {
        {"Wayland asked, X display there", {":0", "wayland"}, "x11,wayland"},
        {"Wayland then X11", {":0", "wayland,x11"}, "x11,wayland,x11"},
        {"any backend", {":0", "*"}, "x11,*"},
        {"set but empty", {":0", ""}, "x11"},
        {"X11 asked", {":0", "x11"}, std::nullopt},
        {"X11 first", {":0", "x11,wayland"}, std::nullopt},
        {"not set: the program's own order, X11 first", {":0", std::nullopt}, std::nullopt},
        {"no X display: as the session asks", {"", "wayland"}, std::nullopt},
        {"no X display, nothing asked", {"", std::nullopt}, std::nullopt},
        {"a name that only starts like X11", {":0", "x11foo"}, "x11,x11foo"},
    };
    for (const auto& c : cases) EXPECT_EQ(ChooseGdkBackends(c.session), c.backends) << c.name;
}

class DisplayOpened : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFakes();
        LogInto(folder);
    }
    ScratchFolder folder;
};

TEST_F(DisplayOpened, TheLogSaysWhatTheWindowRunsOnAndWhoPlacesIt) {
    const struct {
        const char* name;
        // What really opened decides the placing, not what the session named: the ":9" row has an
        // X display yet runs on Wayland.
        DisplayServer opened;
        DisplayEnvironment session;
        // Empty when X11 opened and GDK_BACKEND did not ask for anything else. In the quoted value
        // each byte that is a space, a control character or outside ASCII becomes "?", so "\r\n"
        // gives two and " \xc3\xa9" three; past 40 characters it is cut and "..." added.
        std::vector<std::string> log;
        WindowPlacing placing;
    } cases[] = {
        {"X11 over a Wayland wish", DisplayServer::X11, {":0", "wayland"},
         {"Display: X11, GDK_BACKEND=wayland overridden"}, WindowPlacing::Program},
        {"plain X11", DisplayServer::X11, {":0", std::nullopt}, {}, WindowPlacing::Program},
        {"X11 as asked", DisplayServer::X11, {":0", "x11"}, {}, WindowPlacing::Program},
        {"Wayland alone", DisplayServer::Wayland, {"", "wayland"},
         {"Display: Wayland, the compositor places the window"}, WindowPlacing::Compositor},
        {"Wayland when the X display would not open", DisplayServer::Wayland, {":9", "wayland"},
         {"Display: Wayland, the compositor places the window"}, WindowPlacing::Compositor},
        {"a session's text is logged on one line, printable", DisplayServer::X11, {":0", "way\r\nland \xc3\xa9"},
         {"Display: X11, GDK_BACKEND=way??land??? overridden"}, WindowPlacing::Program},
        {"and cut short", DisplayServer::X11, {":0", std::string(60, 'w')},
         {"Display: X11, GDK_BACKEND=" + std::string(40, 'w') + "... overridden"}, WindowPlacing::Program},
    };
    for (const auto& c : cases) {
        // Starts the log afresh in the same folder; the rows that expect no file come after one
        // that wrote it.
        LogInto(folder);
        // Reset for each row, so that Compositor from a Wayland row does not reach the next.
        gShellState.windowPlacing = WindowPlacing::Program;
        OnDisplayOpened(c.opened, c.session);
        if (c.log.empty()) {
            // Checks that the file is absent, which is stricter than finding no messages in it.
            EXPECT_FALSE(std::filesystem::exists(folder.path() / "client.log")) << c.name;
        } else {
            EXPECT_EQ(LogMessages(), c.log) << c.name;
        }
        EXPECT_EQ(gShellState.windowPlacing, c.placing) << c.name;
    }
}

}  // namespace
