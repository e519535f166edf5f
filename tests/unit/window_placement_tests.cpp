// The window stays on its monitor's work area, and opens where the player left it (window.ini).
#include <gtest/gtest.h>

#include "base/shell_state.h"
#include "config/app_config.h"
#include "tests/fakes/fakes.h"
#include "tests/unit/test_support.h"
#include "window/commands.h"
#include "window/geometry.h"
#include "window/page_fullscreen.h"
#include "window/window_placement.h"

namespace {

// Left and top are negative because the client starts at 0,0. An outer rectangle is therefore 16
// wider and 39 taller than its client: 450 x 800 gives the 466 x 839 seen throughout these tests.
constexpr Rect kFrame{-8, -31, 8, 8};  // the fake's frame as WindowOuterRectForClient gives it for an empty client

// A window that fits is only shifted, by as much as it sticks out: a bottom of 1139 against 1040
// moves it up 99, from 300 to 201. One that does not fit has its client scaled, since the frame
// cannot shrink. On 1366 x 728 the client height is 728 - 39 = 689 and its width 689 * 450 / 800 =
// 387, rounded down; the outer width is 403 and the left edge (1366 - 403) / 2 = 481. An empty
// work area leaves the rectangle as it was.
TEST(KeepOuterInWorkArea, MovesInWhatFitsAndScalesDownWhatDoesNot) {
    const struct {
        const char* name;
        Rect outer, work, kept;
    } cases[] = {
        {"inside stays exactly", {100, 100, 566, 939}, {0, 0, 1920, 1040}, {100, 100, 566, 939}},
        {"exactly the work area", {0, 0, 1366, 728}, {0, 0, 1366, 728}, {0, 0, 1366, 728}},
        {"below the bottom moves up", {100, 300, 566, 1139}, {0, 0, 1920, 1040}, {100, 201, 566, 1040}},
        {"left of the work area moves right", {-50, 10, 416, 849}, {0, 0, 1920, 1040}, {0, 10, 466, 849}},
        {"a work area below a top panel", {10, 0, 476, 839}, {0, 40, 1920, 1080}, {10, 40, 476, 879}},
        // 450 x 800 on 1366 x 728: the client becomes 387 x 689 (ratio kept), the frame stays.
        {"tall game on a small screen", {458, 0, 924, 839}, {0, 0, 1366, 728}, {481, 0, 884, 728}},
        // Shrunk windows are centred in the work area, not left against its edge.
        {"tall game on 1280 x 720", {458, 0, 924, 839}, {0, 0, 1280, 680}, {452, 0, 828, 680}},
        {"wide game on a 1080 x 1920 screen", {0, 0, 1296, 759}, {0, 0, 1080, 1880}, {0, 621, 1080, 1258}},
        {"shrunk on a work area off the origin", {0, 0, 466, 839}, {100, 40, 1466, 768}, {581, 40, 984, 768}},
        // 1280 x 720 turned: 720 x 1280 client, scaled to 387 x 689.
        {"turned landscape game", {100, 100, 836, 1419}, {0, 0, 1366, 728}, {481, 0, 884, 728}},
        {"too wide", {0, 0, 3856, 759}, {0, 0, 1920, 1040}, {0, 322, 1920, 718}},
        {"a second monitor", {3000, 900, 3466, 1739}, {1920, 0, 3840, 1040}, {3000, 201, 3466, 1040}},
        {"no work area known", {100, 100, 566, 939}, {0, 0, 0, 0}, {100, 100, 566, 939}},
    };
    for (const auto& c : cases) EXPECT_EQ(KeepOuterInWorkArea(c.outer, kFrame, c.work), c.kept) << c.name;
}

TEST(KeepOuterInWorkArea, ScaledWindowsKeepTheClientRatio) {
    const Rect kept = KeepOuterInWorkArea({100, 100, 836, 1419}, kFrame, {0, 0, 1366, 728});
    // The ratio belongs to the client, so the frame's 16 and 39 are taken off first. The tolerance
    // is for whole pixels: 387 / 689 is about 0.5617, while 720 / 1280 is 0.5625.
    const double ratio = static_cast<double>(kept.Width() - 16) / (kept.Height() - 39);
    EXPECT_NEAR(ratio, 720.0 / 1280.0, 0.005);
}

// A 1366 x 768 monitor whose bottom 40 pixels are taken, so a 450 x 800 game with its frame, 839
// tall, cannot fit into the 728 that remain.
class SmallScreen : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes first, so that the small screen set below is what the test sees.
        ResetFakes();
        AttachFakeBrowser();
        gFakeWindow.workArea = {0, 0, 1366, 728};
        gFakeWindow.monitor = {0, 0, 1366, 768};
    }
};

// Turning 1280 x 720 gives a client 1280 tall, far over the 689 this screen has room for, so the
// command has to turn and shrink in one go. The four edge checks hold the window on screen, and
// the height check shows that it is no smaller than it needs to be.
TEST_F(SmallScreen, F10OfALandscapeGameKeepsTheWholeWindowOnScreen) {
    gShellState.isLandscape = true;
    gShellState.aspectRatio = 1280.0 / 720.0;
    // Client and outer rectangle are set by hand and have to agree with the frame: 1280 + 16 =
    // 1296 and 720 + 39 = 759.
    gFakeWindow.client = {0, 0, 1280, 720};
    gFakeWindow.outer = {30, 5, 30 + 1296, 5 + 759};
    RunWindowCommand(WindowCommand::ToggleOrientation);
    const Rect& outer = gFakeWindow.outer;
    EXPECT_GE(outer.left, 0);
    EXPECT_GE(outer.top, 0);
    EXPECT_LE(outer.right, 1366);
    EXPECT_LE(outer.bottom, 728);
    EXPECT_EQ(outer.Height(), 728);
    EXPECT_NEAR(static_cast<double>(gFakeWindow.client.Width()) / gFakeWindow.client.Height(), kPortraitRatio, 0.005);
    // Integer division drops the half pixel when the space left over is odd.
    EXPECT_EQ(outer.left, (1366 - outer.Width()) / 2);  // shrunk, so centred in the work area
    // The page has to be fitted to the client as it is after shrinking. Reading the last bounds
    // also relies on the command having placed the page at least once.
    EXPECT_EQ(gFakeBrowser.bounds.back(), FitBrowserArea(gFakeWindow.client.Width(), gFakeWindow.client.Height(),
                                                         kPortraitRatio));
}

TEST_F(SmallScreen, ATallWindowAsCreatedIsBroughtOnScreenAtStart) {
    // The window starts 20 above the screen and is 839 tall, so moving it down alone would not
    // bring it in. Only the outer rectangle is set; the client checked below has to follow from
    // the placing.
    gFakeWindow.outer = {458, -20, 458 + 466, -20 + 839};
    PlaceWindowAtStart();
    EXPECT_EQ(gFakeWindow.outer, (Rect{481, 0, 884, 728}));  // shrunk, so centred in the work area
    EXPECT_EQ(gFakeWindow.client, (Rect{0, 0, 387, 689}));
}

// At 466 x 728 this window already fits the work area, so a check of the outer rectangle alone
// would leave it. The width has to come from the game's 450 x 800, as 689 * 450 / 800 = 387, and
// not from the cut client of 450 x 689.
TEST_F(SmallScreen, AWindowTheWindowManagerCutToTheScreenIsScaledAtTheGameRatio) {
    // The window manager made the 450 x 800 window as tall as the work area without keeping its ratio.
    gFakeWindow.outer = {458, 0, 458 + 466, 728};
    gFakeWindow.client = {0, 0, 450, 689};
    PlaceWindowAtStart();
    EXPECT_EQ(gFakeWindow.outer, (Rect{481, 0, 884, 728}));  // shrunk, so centred in the work area
    EXPECT_EQ(gFakeWindow.client, (Rect{0, 0, 387, 689}));
}

TEST_F(SmallScreen, AWindowThatFitsIsLeftAlone) {
    // Replaces the fixture's small work area with one that has room for the window. An empty call
    // list then means that it was not even moved to the place it already had.
    gFakeWindow.workArea = {0, 0, 1920, 1040};
    PlaceWindowAtStart();
    EXPECT_TRUE(gFakeWindow.calls.empty());
}

// A saved placement for a 450 x 800 portrait game; tests vary the rectangle and the state. Design
// size and orientation are stored as well because a placement counts only for a game of the same
// shape.
SavedWindowPlacement Saved(Rect outer, PlacementState state = PlacementState::Normal) {
    SavedWindowPlacement saved;
    saved.placement = {outer, state};
    saved.designWidth = 450;
    saved.designHeight = 800;
    saved.isLandscape = false;
    return saved;
}

// The second sample has a negative left edge, as on a monitor to the left of the main one, and is
// maximised, so both the sign and the state have to survive the round trip.
TEST(WindowPlacementFile, WhatIsWrittenReadsBack) {
    for (const auto& saved : {Saved({100, 120, 600, 1000}), Saved({-1800, 5, -1200, 900}, PlacementState::Maximized)}) {
        const auto read = ParseWindowPlacement(FormatWindowPlacement(saved));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->placement.normalOuter, saved.placement.normalOuter);
        EXPECT_EQ(read->placement.state, saved.placement.state);
        EXPECT_EQ(read->designWidth, 450);
        EXPECT_EQ(read->designHeight, 800);
        EXPECT_EQ(read->isLandscape, false);
    }
    // Fixes the exact text, including the order of the keys and the last line break. Rectangles
    // hold edges but the file holds position and size: 100,120,600,1000 is written as 100,120 and
    // then 600 - 100 = 500 and 1000 - 120 = 880.
    EXPECT_EQ(FormatWindowPlacement(Saved({100, 120, 600, 1000})),
              "[KavriGameClient.Window]\nDesign=450x800\nOrientation=portrait\nNormal=100,120,500,880\nState=normal\n");
}

TEST(WindowPlacementFile, DamagedOrForeignFilesAreIgnored) {
    const std::string good = "[KavriGameClient.Window]\nDesign=450x800\nOrientation=portrait\n"
                             "Normal=100,120,500,880\nState=normal\n";
    // The unchanged text has to be accepted first, or the rejections below would prove nothing
    // about the one thing each row changes.
    ASSERT_TRUE(ParseWindowPlacement(good));
    // A blank first line and CR LF line ends are accepted, as after a visit to a text editor.
    ASSERT_TRUE(ParseWindowPlacement("\r\n[KavriGameClient.Window]\r\nDesign=450x800\r\nOrientation=portrait\r\n"
                                     "Normal=100,120,500,880\r\nState=maximized\r\n"));
    // Anything but the exact set of keys with whole, usable values is refused outright, with no
    // part of it kept. A key given twice is refused even when both values agree. The row cut short
    // loses 14 characters, the 13 of the State line and the line break before it, so a key is
    // missing. In the garbage row the literal is split after \x7f because the E that follows would
    // be read as another hex digit.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"garbage", "\x7f" "ELF\x02\x01\x01\0\0\0"},
        {"another program's ini", "[Game]\nUrl=http://x/\n"},
        {"header only", "[KavriGameClient.Window]\n"},
        {"cut short", good.substr(0, good.size() - 14)},
        {"minimised", "[KavriGameClient.Window]\nDesign=450x800\nOrientation=portrait\nNormal=100,120,500,880\n"
                      "State=minimized\n"},
        {"zero width", "[KavriGameClient.Window]\nDesign=450x800\nOrientation=portrait\nNormal=100,120,0,880\n"
                       "State=normal\n"},
        {"negative height", "[KavriGameClient.Window]\nDesign=450x800\nOrientation=portrait\nNormal=1,1,500,-880\n"
                            "State=normal\n"},
        {"three numbers", "[KavriGameClient.Window]\nDesign=450x800\nOrientation=portrait\nNormal=100,120,500\n"
                          "State=normal\n"},
        {"a number with a tail", "[KavriGameClient.Window]\nDesign=450x800\nOrientation=portrait\n"
                                 "Normal=100,120,500px,880\nState=normal\n"},
        {"huge number", "[KavriGameClient.Window]\nDesign=450x800\nOrientation=portrait\n"
                        "Normal=99999999999,120,500,880\nState=normal\n"},
        {"unknown orientation", "[KavriGameClient.Window]\nDesign=450x800\nOrientation=upside\n"
                                "Normal=100,120,500,880\nState=normal\n"},
        {"a key twice", good + "State=normal\n"},
        {"an extra key", good + "Zoom=2\n"},
        {"a line without =", good + "oops\n"},
    };
    for (const auto& c : cases) EXPECT_FALSE(ParseWindowPlacement(c.text)) << c.name;
}

// The rectangle has to lie inside one single work area. The one from 1700 to 2166 crosses the
// border at 1920 and is refused, although the two areas together cover it. Size counts as well:
// 300 x 200 lies on the monitor but is too small. A maximised placement is judged by its normal
// rectangle, since that is where the window returns to.
TEST(WindowPlacementFile, UsableOnlyForTheSameShapeWhollyOnAMonitorsWorkArea) {
    const std::vector<Rect> oneMonitor{{0, 0, 1920, 1040}};
    const std::vector<Rect> twoMonitors{{0, 0, 1920, 1040}, {1920, 0, 3840, 1040}};
    const struct {
        const char* name;
        SavedWindowPlacement saved;
        int designW, designH;
        bool isLandscape;
        std::vector<Rect> areas;
        bool usable;
    } cases[] = {
        {"on the monitor", Saved({100, 100, 566, 939}), 450, 800, false, oneMonitor, true},
        {"on the second monitor", Saved({2000, 100, 2466, 939}), 450, 800, false, twoMonitors, true},
        {"second monitor gone", Saved({2000, 100, 2466, 939}), 450, 800, false, oneMonitor, false},
        {"across two monitors", Saved({1700, 100, 2166, 939}), 450, 800, false, twoMonitors, false},
        {"partly off screen", Saved({100, 500, 566, 1339}), 450, 800, false, oneMonitor, false},
        {"no monitors", Saved({100, 100, 566, 939}), 450, 800, false, {}, false},
        {"other design size", Saved({100, 100, 566, 939}), 720, 1280, false, oneMonitor, false},
        {"other orientation", Saved({100, 100, 566, 939}), 450, 800, true, oneMonitor, false},
        {"smaller than the window can be", Saved({100, 100, 400, 300}), 450, 800, false, oneMonitor,
         false},
        {"maximised", Saved({100, 100, 566, 939}, PlacementState::Maximized), 450, 800, false,
         oneMonitor, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsPlacementUsable(c.saved, c.designW, c.designH, c.isLandscape, c.areas), c.usable) << c.name;
    }
}

// Saves to and opens from a window.ini in a folder of the test's own. GoogleTest builds a new
// fixture object for each test, so no file is carried from one test to the next.
class PlacementAtStart : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFakes();
        AttachFakeBrowser();
        // Set after the reset, so that saving and placing find the scratch folder and not a path
        // from the reset state.
        gShellState.windowPlacementPath = folder.Wide(L"window.ini");
    }
    ScratchFolder folder;
};

TEST_F(PlacementAtStart, TheWindowOpensWhereItWasClosed) {
    gFakeWindow.placement = {{300, 50, 800, 950}, PlacementState::Normal};
    SaveWindowPlacement();
    // The reset plays the part of a restart: the place can now come only from the file, whose path
    // has to be given again.
    ResetFakes();
    gShellState.windowPlacementPath = folder.Wide(L"window.ini");
    PlaceWindowAtStart();
    // The fake logs the four edges, not the position and size that the file holds. At 500 x 900
    // the window is larger than the 466 x 839 of the design size, so it is restored unchanged.
    EXPECT_EQ(gFakeWindow.calls, std::vector<std::wstring>{L"restore 300,50,800,950"});
    EXPECT_EQ(gFakeWindow.outer, (Rect{300, 50, 800, 950}));
}

// A saved window smaller than the design size both ways is taken for one that was shrunk to fit,
// and its size is worked out again for the monitor it is on. On the big screen 403 x 728 at 481,0
// becomes 466 x 839 at the same corner. Being smaller one way only is the player's choice: 536 x
// 799 is shorter than 839 but wider than 466, so it stays. With two monitors the saved position
// decides: a left edge of 1400 is on the second, which has room for the full 1296 x 759.
TEST(PlaceAtDesignSize, ASizeShrunkForASmallScreenIsDerivedAgain) {
    const std::vector<Rect> big{{0, 0, 1920, 1040}};
    const std::vector<Rect> small{{0, 0, 1366, 728}};
    const std::vector<Rect> two{{0, 0, 1366, 728}, {1366, 0, 3286, 1040}};
    const struct {
        const char* name;
        Rect saved;
        int designW, designH;
        std::vector<Rect> areas;
        Rect placed;
    } cases[] = {
        {"shrunk on a small screen, opened on a big one", {481, 0, 884, 728}, 450, 800, big, {481, 0, 947, 839}},
        {"shrunk on a small screen, opened there again", {481, 0, 884, 728}, 450, 800, small, {481, 0, 884, 728}},
        {"the design size, where it was", {300, 50, 766, 889}, 450, 800, big, {300, 50, 766, 889}},
        {"the player's larger size stays", {300, 50, 800, 950}, 450, 800, big, {300, 50, 800, 950}},
        {"the player's wider, shorter size stays", {300, 120, 836, 919}, 450, 800, big, {300, 120, 836, 919}},
        {"near the bottom: moved up to fit", {300, 600, 676, 1000}, 450, 800, big, {300, 201, 766, 1040}},
        {"a landscape game on the second monitor", {1400, 100, 2200, 600}, 1280, 720, two, {1400, 100, 2696, 859}},
        {"a landscape game shrunk on the small one, still there", {62, 0, 1303, 728}, 1280, 720, two,
         {62, 0, 1303, 728}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlaceAtDesignSize(c.saved, c.designW, c.designH, kFrame, c.areas), c.placed) << c.name;
    }
}

TEST_F(PlacementAtStart, AMaximisedWindowComesBackMaximisedOverItsNormalPlace) {
    gFakeWindow.placement = {{300, 50, 800, 950}, PlacementState::Maximized};
    SaveWindowPlacement();
    // Only the window is made new here; the shell state keeps the path, so the file is found
    // without setting it again.
    gFakeWindow = FakeWindow{};
    PlaceWindowAtStart();
    // The normal rectangle is passed along with the maximised state, so leaving that state has a
    // place to return to.
    EXPECT_EQ(gFakeWindow.calls, std::vector<std::wstring>{L"restore 300,50,800,950 maximized"});
    EXPECT_TRUE(gFakeWindow.maximized);
}

// The placement is set before the switch to full screen, and the file has to hold that rectangle,
// not the monitor's.
TEST_F(PlacementAtStart, FullScreenIsNotKeptButThePlaceBeforeItIs) {
    gFakeWindow.placement = {{300, 50, 800, 950}, PlacementState::Normal};
    TogglePlayerFullscreen();
    SaveWindowPlacement();
    // Position and size again: 800 - 300 = 500 wide and 950 - 50 = 900 tall.
    EXPECT_NE(ReadBytes(folder.path() / "window.ini").find("Normal=300,50,500,900\n"), std::string::npos);
}

// The first text fails to parse. The other two are well formed but do not apply, one because it
// starts at 2200, off the screen, the other because it was saved for a 1280 x 720 landscape game.
TEST_F(PlacementAtStart, AnUnusableFileGivesTheDefaultPlace) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"garbage", "not a placement\n"},
        {"monitor gone", "[KavriGameClient.Window]\nDesign=450x800\nOrientation=portrait\n"
                         "Normal=2200,100,466,839\nState=normal\n"},
        {"other game size", "[KavriGameClient.Window]\nDesign=1280x720\nOrientation=landscape\n"
                            "Normal=100,100,1296,759\nState=normal\n"},
    };
    for (const auto& c : cases) {
        // A new window for each row, so that calls and position left by one row cannot decide the
        // next.
        gFakeWindow = FakeWindow{};
        WriteBytes(folder.path() / "window.ini", c.text);
        PlaceWindowAtStart();
        // The default place is the one the window was created with, so falling back to it takes no
        // call at all.
        EXPECT_TRUE(gFakeWindow.calls.empty()) << c.name;
        EXPECT_EQ(gFakeWindow.outer, FakeWindow{}.outer) << c.name;
    }
}

TEST_F(PlacementAtStart, WhereTheCompositorPlacesTheWindowTheSavedPlaceIsNeitherUsedNorOverwritten) {
    // The same place that an ordinary start restores in the test above, so the file itself gives
    // no reason for leaving the window alone; only the placing mode does.
    const std::string saved = "[KavriGameClient.Window]\nDesign=450x800\nOrientation=portrait\n"
                              "Normal=300,50,500,900\nState=normal\n";
    WriteBytes(folder.path() / "window.ini", saved);
    gShellState.windowPlacing = WindowPlacing::Compositor;
    PlaceWindowAtStart();
    EXPECT_TRUE(gFakeWindow.calls.empty());
    // What the compositor reports of the window's place is nothing to keep.
    gFakeWindow.placement = {{0, 0, 466, 839}, PlacementState::Normal};
    // The reported place differs from the one in the file, so a write would show up in the byte
    // comparison below.
    SaveWindowPlacement();
    EXPECT_EQ(ReadBytes(folder.path() / "window.ini"), saved);
}

// An empty path switches off both saving and restoring. The folder is checked to show that nothing
// is written under a default name either.
TEST_F(PlacementAtStart, NoDataFolderNoFile) {
    gShellState.windowPlacementPath.clear();
    SaveWindowPlacement();
    PlaceWindowAtStart();
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    EXPECT_TRUE(gFakeWindow.calls.empty());
}

TEST_F(PlacementAtStart, OnlyARegularFileIsReadOrWritten) {
    // A directory holds the file's name. Saving has to leave it in place, and reading has to come
    // back empty-handed, just as for a missing file.
    std::filesystem::create_directory(folder.path() / "window.ini");
    SaveWindowPlacement();
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "window.ini"));
    EXPECT_FALSE(ReadPlacementFile(folder.Wide(L"window.ini")));
    EXPECT_FALSE(ReadPlacementFile(folder.Wide(L"missing.ini")));
    // One byte over the limit, the smallest size that counts as too large.
    WriteBytes(folder.path() / "big.ini", std::string(kMaxWindowPlacementFileSize + 1, 'x'));
    EXPECT_FALSE(ReadPlacementFile(folder.Wide(L"big.ini")));
}

// Replaced by name: what window.ini was linked to, or what a stale temporary name points to, is never written.
TEST_F(PlacementAtStart, TheFileIsReplacedByItsNameNeverWrittenThrough) {
    const std::filesystem::path ini = folder.path() / "window.ini";
    const std::filesystem::path other = folder.path() / "other.txt";
    const std::string otherText = "someone else's file\n";
    const struct {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; both paths are
        // handed in as arguments.
        void (*prepare)(const std::filesystem::path& ini, const std::filesystem::path& other);
    } cases[] = {
        {"no file yet", [](const std::filesystem::path&, const std::filesystem::path&) {}},
        {"an older window.ini",
         [](const std::filesystem::path& ini, const std::filesystem::path&) { WriteBytes(ini, "old\n"); }},
        {"window.ini hard-linked to another file",
         [](const std::filesystem::path& ini, const std::filesystem::path& other) {
             // Makes window.ini a second name for the other file's contents, so writing into it in
             // place would change other.txt.
             std::filesystem::create_hard_link(other, ini);
         }},
        {"a stale temporary file", [](const std::filesystem::path& ini, const std::filesystem::path&) {
             // Appending with += gives window.ini.tmp beside the file, where /= would name
             // something inside it. The path is copied first because += changes its left side.
             WriteBytes(std::filesystem::path(ini) += ".tmp", std::string(100, 'x'));
         }},
        {"a stale temporary name hard-linked to another file",
         [](const std::filesystem::path& ini, const std::filesystem::path& other) {
             // The same trap one step earlier: opening the existing temporary name for writing
             // would overwrite other.txt, so that name has to be dropped first.
             std::filesystem::create_hard_link(other, std::filesystem::path(ini) += ".tmp");
         }},
    };
    for (const auto& c : cases) {
        std::error_code ignored;
        // Clears both names left by the row before. Removing a hard link takes away only that
        // name, and the error code form keeps a failure from throwing.
        std::filesystem::remove(ini, ignored);
        std::filesystem::remove(std::filesystem::path(ini) += ".tmp", ignored);
        // Written before prepare runs, since a hard link needs an existing file to point to.
        WriteBytes(other, otherText);
        c.prepare(ini, other);
        gFakeWindow.placement = {{300, 50, 800, 950}, PlacementState::Maximized};
        SaveWindowPlacement();
        EXPECT_EQ(ReadBytes(other), otherText) << c.name << ": the other file is untouched";
        // The new contents have to be complete under the final name, with the maximised state as
        // well as the rectangle. Together with the check above, this shows that window.ini has
        // become a file of its own.
        const auto saved = ParseWindowPlacement(ReadBytes(ini));
        ASSERT_TRUE(saved) << c.name;
        EXPECT_EQ(saved->placement, gFakeWindow.placement) << c.name;
        // The temporary name has to be gone after each save, including the rows where it existed
        // beforehand.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(ini) += ".tmp")) << c.name << ": nothing left beside it";
    }
}

}  // namespace
