// The shell's plain rules: window size, titles, the local address rule, navigation and
// new-window decisions, the menu table, the launch token and the ready line.
#include <gtest/gtest.h>

#include <set>

#include "browser_gate.h"
#include "confinement.h"
#include "menu.h"
#include "navigation.h"
#include "rendering.h"
#include "service.h"
#include "token.h"
#include "window_rules.h"

namespace tarvo {
namespace {

TEST(WindowRules, ContentSizeFollowsTheScreenUpToTheCaps) {
    struct Case {
        std::optional<Rect> screen;
        Size expected;
    };
    const Case cases[] = {
        {Rect{{0, 0}, {1440, 875}}, {1368, 796.25}},
        {Rect{{0, 25}, {2560, 1415}}, {1620, 1020}},  // both caps apply
        {std::nullopt, {1216, 728}},                  // no screen: 1280 × 800
        {Rect{{0, 0}, {1800, 1000}}, {1620, 910}},    // only the width cap
    };
    for (const auto& c : cases) {
        const Size size = contentSize(c.screen);
        EXPECT_DOUBLE_EQ(size.width, c.expected.width);
        EXPECT_DOUBLE_EQ(size.height, c.expected.height);
    }
    EXPECT_EQ(minimumContentSize, (Size{840, 560}));
    EXPECT_STREQ(defaultWindowTitle, "Tarvo Markets · 公开版");
}

TEST(WindowRules, WindowsComeForwardByTheDesktopsOwnRequestWhereThereIsOne) {
    struct Case {
        bool desktopActivates;
        bool focused;
        RaiseWay expected;
    };
    const Case cases[] = {
        {true, false, RaiseWay::present},  // X11, or a compositor with activation
        {true, true, RaiseWay::present},
        {false, false, RaiseWay::mapAfresh},  // minimised or behind: only a new map is in front
        {false, true, RaiseWay::present},     // already in front: not flashed off and on
    };
    for (const auto& c : cases)
        EXPECT_EQ(raiseWay(c.desktopActivates, c.focused), c.expected)
            << c.desktopActivates << " " << c.focused;
}

TEST(WindowRules, TitleFollowsThePage) {
    EXPECT_EQ(windowTitle(std::string("BTCUSDT 1h")), "BTCUSDT 1h · 公开版");
    EXPECT_EQ(windowTitle(std::nullopt), "Tarvo Markets · 公开版");
    // No title and an empty one are the same untitled page.
    EXPECT_EQ(windowTitle(std::string()), "Tarvo Markets · 公开版");
}

TEST(LocalRule, OnlyTheServicesOwnAddressesAreLocal) {
    struct Case {
        std::optional<std::string> url;
        bool local;
    };
    const Case cases[] = {
        {"http://127.0.0.1:18784/", true},
        {"http://127.0.0.1:18784", true},
        {"http://127.0.0.1:18784/hub.html?x=1#top", true},
        {"http://127.0.0.1:18784?q", true},
        {"http://127.0.0.1:18784#f", true},
        {"http://127.0.0.1:18785/", false},  // another port
        {"http://127.0.0.1/", false},        // no port
        {"http://127.0.0.1:/", false},       // an empty port is none
        {"http://127.0.0.1:80/", false},
        {"http://localhost:18784/", false},
        {"https://127.0.0.1:18784/", false},
        {"HTTP://127.0.0.1:18784/", false},  // compared exactly
        {"http://user@127.0.0.1:18784/", false},
        {"http://user:secret@127.0.0.1:18784/", false},
        {"http://:secret@127.0.0.1:18784/", false},
        {"http://@127.0.0.1:18784/", false},
        {"http://127.0.0.1:18784@evil.example/", false},  // host evil.example
        {"http://a@127.0.0.1:18784@evil.example/", false},
        {"http://127.0.0.1.evil.example:18784/", false},
        {"http://127.0.0.1:18784.evil/", false},  // unreadable port
        {"http://127.0.0.1:018784/", true},       // the same number
        {"http://127.0.0.1:99999999999999999999/", false},
        {"http://127.0.0.1:18784\\@evil.example/", false},
        {"http://127.0.0.1:18784/ x", false},  // a blank
        {"http://127.0.0.1:18784/\n", false},
        {"http://[::1]:18784/", false},
        {"http://0x7f.0.0.1:18784/", false},
        {"http:127.0.0.1:18784/", false},  // no authority
        {"//127.0.0.1:18784/", false},     // no scheme
        {"", false},
        {std::nullopt, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(local(c.url), c.local) << c.url.value_or("(none)");
    }
}

TEST(LocalRule, ReaderGivesTheComponents) {
    const auto parts = parseUrl("https://me:pw@[::1]:8443/p?q#f");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->scheme, "https");
    EXPECT_EQ(parts->user, "me");
    EXPECT_EQ(parts->password, "pw");
    EXPECT_EQ(parts->host, "[::1]");
    EXPECT_EQ(parts->port, 8443);

    const auto mail = parseUrl("mailto:a@b.example");
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->scheme, "mailto");
    EXPECT_FALSE(mail->host);
    EXPECT_FALSE(mail->user);

    for (const char* unreadable :
         {"no scheme here", "1http://x/", ":x", "http://[::1/", "http://[::1]x/", "http://h:12a/",
          "http://h:65536/", "https://bank.example/\x7f", "https://b\xc3\xa4nk.example/"}) {
        EXPECT_FALSE(parseUrl(unreadable)) << unreadable;
    }
}

TEST(RequestRule, OnlyTheServicesOriginGoesOutAndNoRedirectLeavesIt) {
    struct Case {
        const char* url;
        bool asked;       // allowed when the page asked for it
        bool redirected;  // allowed as a redirect's target
    };
    const Case cases[] = {
        {"http://127.0.0.1:18784/", true, true},
        {"http://127.0.0.1:18784/candles.js?x#y", true, true},
        // Every other address form of this machine, its network and the world.
        {"http://127.0.0.1:18785/", false, false},
        {"http://localhost:18784/", false, false},
        {"http://127.0.0.2:18784/", false, false},
        {"http://127.1:18784/", false, false},
        {"http://2130706433:18784/", false, false},
        {"http://0x7f000001:18784/", false, false},
        {"http://0.0.0.0:18784/", false, false},
        {"http://[::1]:18784/", false, false},
        {"http://[::ffff:127.0.0.1]:18784/", false, false},
        {"http://192.168.1.1/", false, false},
        {"http://169.254.169.254/latest/", false, false},
        {"http://8.8.8.8/", false, false},
        {"https://8.8.8.8/", false, false},
        {"https://127.0.0.1:18784/", false, false},
        {"ws://127.0.0.1:18785/", false, false},
        {"http://user@127.0.0.1:18784/", false, false},
        {"http://127.0.0.1:18784@8.8.8.8/", false, false},
        // Schemes that stay inside the web process: the page's own, never a redirect's.
        {"data:text/html,<title>x</title>", true, false},
        {"blob:http://127.0.0.1:18784/0d2f", true, false},
        {"about:blank", true, false},
        {"file:///etc/passwd", false, false},
        {"ftp://127.0.0.1:18784/", false, false},
        {"javascript:alert(1)", false, false},
        {"", false, false},
        {"http://127.0.0.1:18784/ x", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(requestAllowed({c.url, false}), c.asked) << c.url;
        EXPECT_EQ(requestAllowed({c.url, true}), c.redirected) << c.url << " (redirect)";
    }
    // The one address the network layer lets through is the same service origin.
    EXPECT_EQ(serviceHostPort(), "127.0.0.1:18784");
    EXPECT_TRUE(local("http://" + serviceHostPort() + "/"));
}

TEST(NavigationPolicy, LocalInPlaceHttpsLinksToTheBrowserRestDropped) {
    struct Case {
        NavigationAction action;
        Policy policy;
        const char* browser;  // what goes to the browser, if anything
    };
    const std::vector<Case> cases = {
        {{"http://127.0.0.1:18784/hub.html", true, true}, Policy::allow, nullptr},
        {{"http://127.0.0.1:18784/", false, true}, Policy::allow, nullptr},
        {{"http://127.0.0.1:18784/", false, false}, Policy::allow, nullptr},
        {{std::nullopt, true, true}, Policy::cancel, nullptr},
        {{"https://www.example.com/a", true, true, true},
         Policy::cancel,
         "https://www.example.com/a"},
        {{"https://www.example.com/a", true, false, true},
         Policy::cancel,  // target=_blank
         "https://www.example.com/a"},
        // A script's a.click() is a followed link without the user's gesture.
        {{"https://www.example.com/a", true, true, false}, Policy::cancel, nullptr},
        {{"https://www.example.com/a", false, true, true}, Policy::cancel, nullptr},    // location
        {{"https://www.example.com/a", false, false, false}, Policy::cancel, nullptr},  // open()
        {{"http://www.example.com/", true, true, true}, Policy::cancel, nullptr},
        {{"HTTPS://www.example.com/", true, true, true}, Policy::cancel, nullptr},
        {{"ftp://files.example.com/", true, true, true}, Policy::cancel, nullptr},
        {{"data:text/html,hi", true, true, true}, Policy::cancel, nullptr},
        {{"about:blank", false, true}, Policy::cancel, nullptr},
        {{"https://bad host/", true, true, true}, Policy::cancel, nullptr},  // unreadable
        {{"https://127.0.0.1:18784/", true, true, true},
         Policy::cancel,
         "https://127.0.0.1:18784/"},
    };
    for (const auto& c : cases) {
        const auto verdict = decideNavigation(c.action);
        EXPECT_EQ(verdict.policy, c.policy) << c.action.url.value_or("(none)");
        const auto browser = c.browser ? std::optional<std::string>(c.browser) : std::nullopt;
        EXPECT_EQ(verdict.openInBrowser, browser) << c.action.url.value_or("(none)");
    }
}

TEST(NavigationPolicy, OneBrowserStartPerUserInput) {
    // Each step: 'i' the user pressed a button or key in a page, 'a' a navigation asks for the
    // browser; the admitted ones in order.
    struct Case {
        const char* steps;
        const char* admitted;
    };
    const Case cases[] = {
        {"a", "-"},                           // a timer's link before any input
        {"ia", "y"},    {"iaaaaa", "y----"},  // five links inside one click's activation
        {"iaia", "yy"}, {"iia", "y"},         // a double click is still one start
        {"iiaa", "y-"}, {"aia", "-y"},       {"iaaia", "y-y"},
    };
    for (const auto& c : cases) {
        BrowserGate gate;
        std::string admitted;
        for (const char* step = c.steps; *step; ++step) {
            if (*step == 'i') gate.userInput();
            if (*step == 'a') admitted += gate.admit() ? 'y' : '-';
        }
        EXPECT_EQ(admitted, c.admitted) << c.steps;
    }
}

TEST(NavigationPolicy, NewWindowOnlyForATargetlessLocalRequest) {
    EXPECT_TRUE(opensWindow({"http://127.0.0.1:18784/", false, false}));
    EXPECT_TRUE(opensWindow({"http://127.0.0.1:18784/hub.html", true, false}));
    EXPECT_FALSE(opensWindow({"http://127.0.0.1:18784/", false, true}));  // has a target frame
    EXPECT_FALSE(opensWindow({"https://www.example.com/", true, false}));
    EXPECT_FALSE(opensWindow({"http://localhost:18784/", false, false}));
    EXPECT_FALSE(opensWindow({std::nullopt, false, false}));
}

TEST(RenderingPlan, FollowsWhatTheDisplayCanDo) {
    struct Case {
        const char* what;
        DisplayFacts facts;
        RenderingPlan plan;
        bool toolkitGl;
    };
    // gpuBufferRenderer, acceleratedCompositing, gpuDeviceLookup, sharedWebProcess,
    // startWebProcessEarly, revealViewAtCommit, redrawAfterMenus
    const Case cases[] = {
        {"software, composited (Wayland, a compositing WM)",
         {true, true},
         {false, false, false, true, true, true, false},
         false},
        {"software, no compositor (Xvfb, a plain X11 WM)",
         {true, false},
         {false, false, false, true, true, true, false},
         false},
        {"a GPU, composited: the engine's accelerated path",
         {false, true},
         {true, true, true, true, true, false, false},
         true},
        {"a GPU, no compositor: menus leave their area to be redrawn",
         {false, false},
         {true, true, true, true, true, false, true},
         true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(planRendering(c.facts), c.plan) << c.what;
        EXPECT_EQ(toolkitGl(c.facts.softwareRendering), c.toolkitGl) << c.what;
    }
}

TEST(MainMenu, ThreeMenusWithTheirItemsInOrder) {
    const MenuBar bar = menuBar();
    ASSERT_EQ(bar.size(), 3u);
    const std::vector<std::tuple<std::string, bool, std::vector<MenuItem>>> expected = {
        {"Tarvo Markets",
         false,
         {{"关于 Tarvo Markets 公开版", Action::about, 0},
          {"隐藏", Action::hide, 'h'},
          {"退出 Tarvo Markets 公开版", Action::quit, 'q'}}},
        {"窗口",
         true,
         {{"新建图表", Action::newChart, 'n'},
          {"打开工具箱", Action::tools, 't'},
          {"关闭窗口", Action::closeWindow, 'w'},
          {"最小化", Action::minimize, 'm'}}},
        {"编辑",
         false,
         {{"剪切", Action::cut, 'x'},
          {"复制", Action::copy, 'c'},
          {"粘贴", Action::paste, 'v'},
          {"全选", Action::selectAll, 'a'}}},
    };
    for (std::size_t m = 0; m < bar.size(); ++m) {
        const auto& [title, windowsMenu, items] = expected[m];
        EXPECT_EQ(bar[m].title, title);
        EXPECT_EQ(bar[m].windowsMenu, windowsMenu) << title;
        ASSERT_EQ(bar[m].items.size(), items.size()) << title;
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(bar[m].items[i].title, items[i].title);
            EXPECT_EQ(bar[m].items[i].action, items[i].action) << items[i].title;
            EXPECT_EQ(bar[m].items[i].key, items[i].key) << items[i].title;
        }
    }
}

TEST(LaunchToken, TwoVersionFourUuidsInLowercase) {
    std::array<unsigned char, 16> ones{};
    ones.fill(0xff);
    EXPECT_EQ(uuidText(ones), "FFFFFFFF-FFFF-4FFF-BFFF-FFFFFFFFFFFF");
    EXPECT_EQ(uuidText({}), "00000000-0000-4000-8000-000000000000");

    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const auto token = makeLaunchToken();
        ASSERT_TRUE(token);
        ASSERT_TRUE(isLaunchToken(*token)) << *token;
        // Each half is a version 4, RFC 4122 variant UUID without its dashes.
        for (std::size_t half : {0u, 32u}) {
            EXPECT_EQ((*token)[half + 12], '4') << *token;
            EXPECT_NE(std::string("89ab").find((*token)[half + 16]), std::string::npos) << *token;
        }
        seen.insert(*token);
    }
    EXPECT_EQ(seen.size(), 50u);

    EXPECT_FALSE(isLaunchToken(std::string(63, 'a')));
    EXPECT_FALSE(isLaunchToken(std::string(64, 'A')));
    EXPECT_FALSE(isLaunchToken(std::string(64, 'g')));
}

TEST(ReadyLine, OnlyTheSixBytesExactly) {
    EXPECT_TRUE(isReadyLine("ready\n"));
    for (std::string_view other : std::initializer_list<std::string_view>{
             "", "ready", "ready\r\n", "ready\nmore", "ready\n\n", "Ready\n", " ready\n",
             "ready \n", std::string_view("ready\n\0", 7)}) {
        EXPECT_FALSE(isReadyLine(other)) << other;
    }
}

}  // namespace
}  // namespace tarvo
