// The game behaves as an installed program, not as a browser tab: HTTP error answers fail the load, history never
// leaves the game, and the few hosts an operator names open in the player's own browser.
#include <gtest/gtest.h>

#include <functional>

#include "base/shell_state.h"
#include "browser/failure_page.h"
#include "browser/navigation_policy.h"
#include "browser/page_bridge.h"
#include "config/app_config.h"
#include "log/log_repeats.h"
#include "tests/fakes/fakes.h"
#include "tests/unit/test_support.h"

namespace {

// Fixture for tests that call the browser event handlers directly, as the engine would, and then
// read what came of it: the pages asked for in gFakeBrowser.navigations, the links handed out in
// gFakeBrowser.externalOpens, and the log lines. These records and the configuration are global,
// so a test that runs a table must renew what its cases share.
class BrowserHabits : public ::testing::Test {
protected:
    // gtest runs this once per test. A table test whose cases each need a fresh page state and an
    // empty log calls it again itself.
    void SetUp() override {
        ResetFakes();
        AttachFakeBrowser();
        LogInto(folder_);
    }
    // Takes the same path as a real config.ini, text to keys to gAppConfig, so the tests cover the
    // parsing of a setting as well as its use.
    void Configure(const std::string& ini) { ApplyConfig(ParseIniText(ini)); }
    // The fake records markup shown in the view with a "markup:" prefix and a loaded address as it
    // is, so one list tells the failure page from the game and keeps their order.
    static std::wstring FailurePageMarkup() { return L"markup:" + BuildErrorPage(kLoadFailedTitle, kLoadFailedText); }
    ScratchFolder folder_;
};

// An empty error answer is a failed load whatever the engine said of it; one with the server's own page keeps that
// page on screen, whatever the engine said.
TEST_F(BrowserHabits, AnEmptyHttpErrorAnswerIsAFailedLoadWhateverTheEngineSaid) {
    constexpr AnswerDocument kEmpty = AnswerDocument::Absent;
    constexpr AnswerDocument kPage = AnswerDocument::Present;
    const struct {
        NavigationOutcome outcome;
        // webStatus is the engine's own code and appears in the log as "status="; http is the
        // server's answer, 0 when there was none. The row with 12 and 0 therefore logs "status=12"
        // and no http line.
        std::int32_t webStatus, http;
        AnswerDocument document;
        // Fails when the answer is 400 or above without a document, or when the engine failed and
        // no HTTP answer exists. 399 stays on the good side of the limit, and a 404 with a page
        // does not fail even if the engine reports Failed.
        bool fails;
        std::vector<std::string> log;
    } cases[] = {
        {NavigationOutcome::Succeeded, 0, 200, kPage, false, {}},
        {NavigationOutcome::Succeeded, 0, 0, kPage, false, {}},  // markup, data: or a file: no HTTP at all
        {NavigationOutcome::Succeeded, 0, 304, kPage, false, {}},
        {NavigationOutcome::Succeeded, 0, 399, kPage, false, {}},
        {NavigationOutcome::Succeeded, 0, 200, kEmpty, false, {}},  // an empty page is still the game's
        {NavigationOutcome::Succeeded, 0, 404, kEmpty, true, {"Navigation failed, status=0", "Failed load's http status: 404"}},
        {NavigationOutcome::Succeeded, 0, 503, kEmpty, true, {"Navigation failed, status=0", "Failed load's http status: 503"}},
        {NavigationOutcome::Failed, 0, 404, kEmpty, true, {"Navigation failed, status=0", "Failed load's http status: 404"}},
        {NavigationOutcome::Failed, 0, 400, kEmpty, true, {"Navigation failed, status=0", "Failed load's http status: 400"}},
        {NavigationOutcome::Failed, 12, 0, kPage, true, {"Navigation failed, status=12"}},
        {NavigationOutcome::Succeeded, 0, 404, kPage, false, {"Showing the server's page, http status=404"}},
        {NavigationOutcome::Succeeded, 0, 503, kPage, false, {"Showing the server's page, http status=503"}},
        {NavigationOutcome::Failed, 0, 404, kPage, false, {"Showing the server's page, http status=404"}},
        {NavigationOutcome::Failed, 0, 400, kPage, false, {"Showing the server's page, http status=400"}},
    };
    for (const auto& c : cases) {
        // Without this, the failure page and log lines of one case would be counted in the next.
        SetUp();
        JudgeNavigationEnd(c.outcome, c.webStatus, NavigationSource::Host, HttpAnswer(c.http, c.document));
        const auto messages = LogMessages();
        if (c.fails) {
            EXPECT_EQ(messages, c.log) << c.http;
            EXPECT_EQ(gFakeBrowser.navigations, std::vector<std::wstring>{FailurePageMarkup()}) << c.http;
        } else {
            // A load that is kept may still log: a 404 with the server's own page leaves one line,
            // while a 200 leaves none.
            EXPECT_EQ(messages, c.log) << c.http;
            EXPECT_TRUE(gFakeBrowser.navigations.empty()) << c.http;
            EXPECT_EQ(gShellState.page, PageState::Showing) << c.http;
        }
    }
}

// Walks the whole recovery in order: an empty 503 puts up the failure page, that page finishes
// loading, the player retries, and the game answers 200.
TEST_F(BrowserHabits, RetryAfterAnEmptyHttpErrorLoadsTheGameOnceTheServerAnswers) {
    JudgeNavigationEnd(NavigationOutcome::Succeeded, 0, NavigationSource::Host,
                       HttpAnswer(503, AnswerDocument::Absent));
    JudgeNavigationEnd(NavigationOutcome::Succeeded, 0, NavigationSource::Host, 0);  // the failure page itself
    // The first argument is the message as JSON, so its quotes belong to the text; the second is
    // the same message as a plain string.
    HandleWebMessage(LR"("retry")", L"retry");
    JudgeNavigationEnd(NavigationOutcome::Succeeded, 0, NavigationSource::Host, 200);
    // Exactly two entries: the end of the failure page's own load must not put up another failure
    // page, and the 200 must not start another load.
    EXPECT_EQ(gFakeBrowser.navigations, (std::vector<std::wstring>{FailurePageMarkup(), gAppConfig.gameUrl}));
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{"Navigation failed, status=0", "Failed load's http status: 503"}));
    EXPECT_EQ(gShellState.page, PageState::Showing);
}

TEST_F(BrowserHabits, AStepBackOrForwardStaysAmongTheGamesOwnPages) {
    Configure("");
    const struct {
        // No value means the engine gave no address; a step through history to an unknown place is
        // refused.
        std::optional<std::wstring> uri;
        NavigationKind kind;
        bool cancel;
    } cases[] = {
        {L"about:blank", NavigationKind::BackOrForward, true},  // the failure page before a retry
        {L"data:text/html,x", NavigationKind::BackOrForward, true},
        {L"about:srcdoc", NavigationKind::BackOrForward, true},
        {L"https://elsewhere.example.com/", NavigationKind::BackOrForward, true},
        {L"http://127.0.0.1:9999/", NavigationKind::BackOrForward, true},
        {std::nullopt, NavigationKind::BackOrForward, true},
        // Back to another page of the game itself: the game's own history.
        {L"http://127.0.0.1:8080/h5/site/", NavigationKind::BackOrForward, false},
        {L"http://127.0.0.1:8080/h5/site/level1.html", NavigationKind::BackOrForward, false},
        {L"http://127.0.0.1:8080/h5/site/", NavigationKind::Reload, false},
        {L"http://127.0.0.1:8080/h5/site/level2.html", NavigationKind::New, false},
    };
    // Counts the refusals from the table itself, so a new row needs no change to the log check
    // below.
    int blocked = 0;
    for (const auto& c : cases) {
        // A return of true tells the engine to cancel the navigation.
        EXPECT_EQ(OnNavigationStarting(kNoNavigationId, c.uri, c.kind), c.cancel) << (c.uri ? Utf8FromWide(*c.uri) : "(none)");
        if (c.cancel) ++blocked;
    }
    // The log is not renewed between cases, so it holds one line for each cancelled row, six here,
    // and nothing for the rows that pass.
    EXPECT_EQ(LogMessages(), std::vector<std::string>(blocked, "Blocked history navigation"));
}

TEST_F(BrowserHabits, ExternalBrowserHostsAreReadLikeTheWhitelist) {
    const struct {
        const char* ini;
        // Entries are split at commas, trimmed, lower-cased and dropped when empty: "
        // Pay.Example.COM ,\tsupport.example.com,,  " has four pieces and yields two hosts.
        std::set<std::wstring> hosts;
    } cases[] = {
        {"", {}},
        {"[Security]\nExternalBrowserHosts=\n", {}},
        {"[Security]\nExternalBrowserHosts=pay.example.com\n", {L"pay.example.com"}},
        {"[Security]\nExternalBrowserHosts= Pay.Example.COM ,\tsupport.example.com,,  \n",
         {L"pay.example.com", L"support.example.com"}},
        {"[Security]\nexternalbrowserhosts=pay.example.com\n", {}},  // key names are case-sensitive
    };
    for (const auto& c : cases) {
        // Starts from the defaults, so hosts read in one case cannot pass for the result of the
        // next, above all in the last case, which expects none.
        gAppConfig = AppConfig{};
        Configure(c.ini);
        EXPECT_EQ(gAppConfig.externalBrowserHosts, c.hosts) << c.ini;
        // Never a host the page may load in the game's own view.
        for (const auto& host : c.hosts) EXPECT_EQ(gAppConfig.allowedHosts.count(host), 0u) << c.ini;
    }
}

// Tests the address check alone, with no press and no launcher involved. The refused rows include
// hosts that merely contain the named one (as a prefix, before an @, in the query) and addresses
// on the named host itself that carry a space, quote, line break, backslash or non-ASCII letter.
TEST_F(BrowserHabits, OnlyHttpsUrlsOnANamedHostReachTheLauncher) {
    Configure("[Security]\nExternalBrowserHosts=pay.example.com, community.example.org\n");
    const struct {
        std::wstring url;
        std::optional<std::wstring> launched;
    } cases[] = {
        {L"https://pay.example.com/checkout?item=7#top", L"https://pay.example.com/checkout?item=7#top"},
        {L"HTTPS://PAY.example.com/", L"https://PAY.example.com/"},
        {L"https://community.example.org:8443/forum", L"https://community.example.org:8443/forum"},
        {L"http://pay.example.com/", std::nullopt},
        {L"ftp://pay.example.com/", std::nullopt},
        {L"file:///etc/passwd", std::nullopt},
        {L"javascript:alert(1)", std::nullopt},
        {L"https://evil.example.net/", std::nullopt},
        {L"https://pay.example.com.evil.net/", std::nullopt},
        {L"https://pay.example.com@evil.net/", std::nullopt},
        {L"https://evil.net/?https://pay.example.com/", std::nullopt},
        {L"https://pay.example.com/ --new-window", std::nullopt},
        {L"https://pay.example.com/\"&calc", std::nullopt},
        {L"https://pay.example.com/\n-x", std::nullopt},
        {L"https://pay.example.com/\u00e9", std::nullopt},
        {L"https://pay.example.com\\@evil.net/", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ExternalBrowserUrl(c.url), c.launched) << Utf8FromWide(c.url);
}

TEST_F(BrowserHabits, ALinkToANamedHostOpensOutsideAndTheGameStays) {
    Configure("[Security]\nExternalBrowserHosts=pay.example.com\n");
    const struct {
        const char* name;
        bool cancelled;  // for navigations; windows never open
        std::vector<std::wstring> opens;
        std::vector<std::wstring> navigations;
        std::vector<std::string> log;
        // A plain function pointer, so the lambdas in the table can capture nothing; a navigation
        // hands its result back through the reference.
        void (*act)(bool&);
    } cases[] = {
        {"link", true, {L"https://pay.example.com/buy"}, {}, {"Opened external link in the default browser"},
         [](bool& cancel) { cancel = OnNavigationStarting(kNoNavigationId, L"https://pay.example.com/buy", NavigationKind::New,
                                                          NavigationGesture::User); }},
        {"top-level navigation of an engine that does not say", true, {L"https://pay.example.com/buy"}, {},
         {"Opened external link in the default browser"},
         [](bool& cancel) { cancel = OnNavigationStarting(kNoNavigationId, L"https://pay.example.com/buy"); }},
        {"a frame loading on its own", true, {}, {}, {"Blocked navigation to non-whitelisted host"},
         [](bool& cancel) { cancel = OnNavigationStarting(kNoNavigationId, L"https://pay.example.com/ad", NavigationKind::New,
                                                          NavigationGesture::None); }},
        {"new window", true, {L"https://pay.example.com/buy"}, {}, {"Opened external link in the default browser"},
         [](bool&) { OnNewWindowRequested(L"https://pay.example.com/buy", NavigationGesture::User); }},
        {"window.open without a click", true, {}, {}, {"Blocked external window request"},
         [](bool&) { OnNewWindowRequested(L"https://pay.example.com/buy", NavigationGesture::None); }},
        {"another host", true, {}, {}, {"Blocked navigation to non-whitelisted host"},
         [](bool& cancel) { cancel = OnNavigationStarting(kNoNavigationId, L"https://other.example.com/", NavigationKind::New,
                                                          NavigationGesture::User); }},
        {"http to the named host", true, {}, {}, {"Blocked external window request"},
         [](bool&) { OnNewWindowRequested(L"http://pay.example.com/", NavigationGesture::User); }},
    };
    for (const auto& c : cases) {
        // Renews only the fake's records and, below, the log; the named host configured at the top
        // of the test stays in force.
        gFakeBrowser = FakeBrowser{};
        LogInto(folder_);
        // Every case gets a press, so the refusals come from the address or the gesture passed in:
        // a navigation marked None is blocked even right after a click.
        OnPlayerGesture();  // the player's click
        // Window requests return nothing and leave this untouched, so it starts as true to match
        // their rows; a navigation overwrites it.
        bool cancelled = true;
        c.act(cancelled);
        EXPECT_EQ(cancelled, c.cancelled) << c.name;
        EXPECT_EQ(gFakeBrowser.externalOpens, c.opens) << c.name;
        // Empty in every row: whether the link opens outside or is blocked, the game's view is
        // sent nowhere.
        EXPECT_EQ(gFakeBrowser.navigations, c.navigations) << c.name;
        EXPECT_EQ(LogMessages(), c.log) << c.name;
    }
}

TEST_F(BrowserHabits, NothingChangesUnlessAnOperatorNamesHosts) {
    Configure("");
    OnPlayerGesture();
    // The press and the User gesture are both present, so the missing host list is the only reason
    // left for the refusal.
    EXPECT_TRUE(OnNavigationStarting(kNoNavigationId, L"https://pay.example.com/buy", NavigationKind::New, NavigationGesture::User));
    EXPECT_TRUE(gFakeBrowser.externalOpens.empty());
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"Blocked navigation to non-whitelisted host"});
}

TEST_F(BrowserHabits, ALauncherThatFailsIsLoggedAndTheGameStillStays) {
    Configure("[Security]\nExternalBrowserHosts=pay.example.com\n");
    // Makes the fake launcher report failure; the address itself is one that would be opened.
    gFakeBrowser.isLaunchFailing = true;
    OnPlayerGesture();
    // Still cancelled: a failed launch must not fall back to loading the link in the game's view.
    EXPECT_TRUE(OnNavigationStarting(kNoNavigationId, L"https://pay.example.com/buy", NavigationKind::New, NavigationGesture::User));
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"Could not open external link in the default browser"});
    EXPECT_TRUE(gFakeBrowser.navigations.empty());
}

// How many times `message` was logged, folded repeats included.
std::int64_t LoggedTimes(const std::string& message) {
    std::int64_t times = 0;
    // Folded repeats are logged as the message followed by " (repeated " and a number.
    const std::string folded = message + " (repeated ";
    for (const std::string& line : LogMessages()) {
        if (line == message) ++times;
        // stoll reads the digits and stops at the first other character. If ten lines stood alone
        // and one folded line gave 189, the sum would be 199. A folded line is longer than the
        // message, so no line counts twice.
        if (line.starts_with(folded)) times += std::stoll(line.substr(folded.size()));
    }
    return times;
}

// One press buys at most one opening, and the first link that opens spends it. Presses do not add
// up: three in a row followed by three windows still give one opening and two refusals.
TEST_F(BrowserHabits, OnePressOfAButtonOrKeyOpensThePlayersBrowserAtMostOnce) {
    Configure("[Security]\nExternalBrowserHosts=pay.example.com\n");
    const std::wstring pay = L"https://pay.example.com/buy";
    // The helpers return steps to run later instead of acting at once, because the table is built
    // before the loop resets the fakes for each case.
    const auto link = [pay](NavigationGesture gesture) {
        return [pay, gesture] { OnNavigationStarting(kNoNavigationId, pay, NavigationKind::New, gesture); };
    };
    const auto window = [pay](NavigationGesture gesture) {
        return [pay, gesture] { OnNewWindowRequested(pay, gesture); };
    };
    const auto press = [] { OnPlayerGesture(); };
    const auto times = [](int n, std::function<void()> act) {
        return [n, act] { for (int i = 0; i < n; ++i) act(); };
    };
    const struct {
        const char* name;
        std::vector<std::function<void()>> steps;
        std::size_t opens;
        // Together with opens this accounts for each attempt that claims or may have a gesture:
        // 200 windows after one click make 1 and 199. A navigation marked None is in neither
        // number, as it is refused with another message.
        std::int64_t refused;
    } cases[] = {
        {"one click whose handler opens 200 windows", {press, times(200, window(NavigationGesture::User))}, 1, 199},
        {"one click: links, target=_blank and window.open mixed",
         {press, link(NavigationGesture::User), window(NavigationGesture::User), link(NavigationGesture::User)}, 1, 2},
        {"an engine that does not say, after one press", {press, times(3, link(NavigationGesture::Unknown))}, 1, 2},
        {"two presses, two links each",
         {press, times(2, link(NavigationGesture::User)), press, times(2, window(NavigationGesture::User))}, 2, 2},
        {"presses in a row without a link between them allow one", {press, press, press, times(3, window(NavigationGesture::User))}, 1, 2},
        {"the engine says there was a gesture, the window saw no press", {times(5, link(NavigationGesture::User))}, 0, 5},
        {"a frame loading on its own spends nothing",
         {press, link(NavigationGesture::None), window(NavigationGesture::User)}, 1, 0},
    };
    for (const auto& c : cases) {
        // A full reset, so that no unspent press reaches the case that expects nothing to open
        // without one.
        ResetFakes();
        AttachFakeBrowser();
        LogInto(folder_);
        // Applied after the reset, so the named host is in force whatever the reset clears.
        Configure("[Security]\nExternalBrowserHosts=pay.example.com\n");
        for (const auto& step : c.steps) step();
        // Repeats still held back are written out here; without it the counts below would come up
        // short.
        FlushLogRepeats();
        EXPECT_EQ(gFakeBrowser.externalOpens.size(), c.opens) << c.name;
        EXPECT_EQ(LoggedTimes("Opened external link in the default browser"), static_cast<std::int64_t>(c.opens))
            << c.name;
        EXPECT_EQ(LoggedTimes("Blocked external link beyond one per click or key press"), c.refused) << c.name;
        EXPECT_TRUE(gFakeBrowser.navigations.empty()) << c.name << ": the game stays";
        // Written one by one, the 200-window case alone would leave 200 lines; this bound holds a
        // page that loops to a short log.
        EXPECT_LE(LogMessages().size(), 13u) << c.name << ": refusals are folded";
    }
}

}  // namespace
