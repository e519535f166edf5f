#include <gtest/gtest.h>

#include "browser/navigation_policy.h"
#include "config/app_config.h"
#include "tests/fakes/fakes.h"
#include "tests/unit/test_support.h"

namespace {

struct Verdict {
    std::wstring url;
    bool allowed;
};

void ExpectVerdicts(std::initializer_list<Verdict> cases) {
    for (const auto& c : cases) EXPECT_EQ(IsUrlAllowed(c.url), c.allowed) << Utf8FromWide(c.url);
}

class Policy : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFakes();
        LogInto(folder_);
    }
    void Configure(const std::string& ini) { ApplyConfig(ParseIniText(ini)); }
    ScratchFolder folder_;
};

TEST_F(Policy, DefaultGameUrlAndEmptyWhitelist) {
    Configure("");
    ExpectVerdicts({
        {L"http://127.0.0.1:8080/h5/site/", true},
        {L"http://127.0.0.1:8080/other/page.html?x=1#y", true},
        {L"HTTP://127.0.0.1:8080/h5/site/", true},
        {L"http://127.0.0.1:08080/", true},
        {L"http://127.0.0.1/h5/site/", false},
        {L"http://127.0.0.1:80/h5/site/", false},
        {L"http://127.0.0.1:8081/h5/site/", false},
        {L"https://127.0.0.1/", true},
        {L"https://127.0.0.1:9443/any", true},
        {L"http://localhost:8080/h5/site/", false},
        {L"https://example.com/", false},
        {L"http://example.com:8080/h5/site/", false},
        {L"http://127.0.0.1:8080@example.com/", false},
        {L"http://example.com\\@127.0.0.1:8080/", false},
        {L"http://2130706433:8080/", false},
        {L"file:///etc/passwd", false},
        {L"ftp://127.0.0.1:8080/", false},
        {L"data:text/html,hi", false},
        {L"about:blank", false},
        {L"javascript:alert(1)", false},
        {L"blob:http://127.0.0.1:8080/uuid", false},
        {L"view-source:http://127.0.0.1:8080/", false},
        {L"kavri://127.0.0.1:8080/", false},
        {L"", false},
        {L"/h5/site/", false},
    });
}

TEST_F(Policy, WhitelistedHostsOverHttpsOnly) {
    Configure("[Security]\nExternalHostWhitelist=cdn.game.test, API.test\n");
    ExpectVerdicts({
        {L"https://cdn.game.test/a.js", true},
        {L"https://CDN.Game.Test:8443/deep/path?q#f", true},
        {L"https://api.test/", true},
        {L"https://%63dn.game.test/", true},
        {L"https://sub.cdn.game.test/", false},
        {L"https://cdn.game.test./", false},
        {L"https://game.test/", false},
        {L"http://cdn.game.test/", false},
        {L"https://cdn.game.test@evil.test/", false},
        {L"https://evil.test/?cdn.game.test", false},
        {L"https:cdn.game.test/", false},
        {L"https://" + std::wstring(600, L'a') + L".cdn.game.test/", false},
    });
}

TEST_F(Policy, HttpsGameAllowsItsHostOnAnyPortButNotHttp) {
    Configure("[Game]\nUrl=https://play.game.test/index.html\n");
    ExpectVerdicts({
        {L"https://play.game.test/", true},
        {L"https://play.game.test:4443/x", true},
        {L"http://play.game.test/", false},
        {L"http://play.game.test:443/", false},
    });
}

TEST_F(Policy, UnsplittableGameUrlAllowsNoHttp) {
    Configure("[Game]\nUrl=not a url\n[Security]\nExternalHostWhitelist=ok.test\n");
    ExpectVerdicts({{L"http://127.0.0.1:8080/h5/site/", false}, {L"https://ok.test/", true}});
    // The bad game URL's empty host never allows an https URL.
    EXPECT_FALSE(IsUrlAllowed(L"https:///x"));
}

TEST_F(Policy, NavigationStartingLetsDataAndAboutPassAndLogsBlocksWithoutTheUrl) {
    Configure("");
    const struct {
        std::optional<std::wstring> uri;
        bool cancel;
    } cases[] = {
        {L"http://127.0.0.1:8080/h5/site/", false},
        {L"data:text/html,<p>x", false},
        {L"about:blank", false},
        {L"about:srcdoc", false},
        {L"DATA:text/html,x", true},
        {L"About:blank", true},
        {L"https://secret-host.test/token=abc", true},
        {L"", true},
        {std::nullopt, true},
    };
    int blocked = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(OnNavigationStarting(kNoNavigationId, c.uri), c.cancel) << (c.uri ? Utf8FromWide(*c.uri) : "(none)");
        if (c.cancel) ++blocked;
    }
    const auto messages = LogMessages();
    EXPECT_EQ(messages, std::vector<std::string>(blocked, "Blocked navigation to non-whitelisted host"));
    EXPECT_TRUE(gFakeBrowser.navigations.empty());
}

TEST_F(Policy, NewWindowRequestsNeverOpenAWindowAndAllowedOnesLoadInTheView) {
    Configure("");
    AttachFakeBrowser();
    OnNewWindowRequested(L"http://127.0.0.1:8080/h5/site/other.html");
    OnNewWindowRequested(L"https://example.com/");
    OnNewWindowRequested(L"about:blank");
    OnNewWindowRequested(std::nullopt);
    EXPECT_EQ(gFakeBrowser.navigations, std::vector<std::wstring>{L"http://127.0.0.1:8080/h5/site/other.html"});
    EXPECT_EQ(LogMessages(), std::vector<std::string>(3, "Blocked external window request"));
}

TEST_F(Policy, FileGameUrlIsItselfBlocked) {
    Configure("[Game]\nUrl=file:///C:/game/index.html\n");
    EXPECT_TRUE(OnNavigationStarting(kNoNavigationId, gAppConfig.gameUrl));
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"Blocked navigation to non-whitelisted host"});
}

}  // namespace
