// Where new windows go: restored on the visible screen, centred, cascaded and kept distinct,
// sized between the minimum and the screen, with or without positions.
#include <gtest/gtest.h>

#include "placement.h"
#include "window_rules.h"

namespace tarvo {
namespace {

// The usable area most rows share. The sizes below are contents without title bar or menus.
const Rect screen{{0, 0}, {1440, 875}};
// 0.95 of the width and 0.91 of the height: 1440 gives 1368 and 875 gives 796.25.
const Size size{1368, 796.25};  // contentSize(screen)
const Size minimum{840, 560};

// Two paths lead to a corner. With no window to cascade from, the kept corner is used and pulled
// onto the screen, or the window is centred if there is none. With one, the kept corner and the
// maximised state are ignored and only the kept size remains.
TEST(Placement, NewWindowsByWhatIsKeptAndWhatIsOpen) {
    struct Case {
        const char* name;
        // In order: the screen, whether the platform can place windows, the default size, the
        // minimum, the kept placement, the window to cascade from, the corners already taken and,
        // where given, the chrome.
        PlacementInput in;
        Placement expected;
    };
    // Centring halves what is left over: (1440 - 1368) / 2 is 36. Far off the screen, the corner
    // becomes the last one that fits, 1440 - 900 = 540 and 875 - 600 = 275. A cascade step is 22
    // both ways, and each axis wraps alone: from (530, 260), 552 + 900 passes 1440 and 282 + 600
    // passes 875, so both return to 0; from (100, 260) only the second does, giving (122, 0).
    const Case cases[] = {
        {"nothing kept: centred",
         {screen, true, size, minimum, {}, {}, {}},
         {Point{36, 39.375}, size, false}},
        {"no screen, nothing kept: left to the platform",
         {std::nullopt, true, {1216, 728}, minimum, {}, {}, {}},
         {std::nullopt, {1216, 728}, false}},
        {"kept frame restored as it was",
         {screen, true, size, minimum, Placement{Point{200, 100}, {900, 600}, false}, {}, {}},
         {Point{200, 100}, {900, 600}, false}},
        {"kept frame far off the screen comes back onto it",
         {screen, true, size, minimum, Placement{Point{3000, 2000}, {900, 600}, false}, {}, {}},
         {Point{540, 275}, {900, 600}, false}},
        {"kept frame above and left of the screen",
         {Rect{{0, 27}, {1440, 848}},
          true,
          size,
          minimum,
          Placement{Point{-500, -40}, {900, 600}, false},
          {},
          {}},
         {Point{0, 27}, {900, 600}, false}},
        {"kept frame larger than the screen shrinks to it",
         {screen, true, size, minimum, Placement{Point{10, 10}, {3000, 2000}, false}, {}, {}},
         {Point{0, 0}, {1440, 875}, false}},
        {"kept frame below the minimum grows to it",
         {screen, true, size, minimum, Placement{Point{10, 10}, {300, 200}, false}, {}, {}},
         {Point{10, 10}, {840, 560}, false}},
        {"kept maximised frame restored maximised",
         {screen, true, size, minimum, Placement{Point{50, 40}, {900, 600}, true}, {}, {}},
         {Point{50, 40}, {900, 600}, true}},
        {"kept size without a corner: centred at that size",
         {screen, true, size, minimum, Placement{std::nullopt, {900, 600}, false}, {}, {}},
         {Point{270, 137.5}, {900, 600}, false}},
        {"cascaded one step from the focused window, never maximised",
         {screen,
          true,
          size,
          minimum,
          Placement{Point{5, 5}, {900, 600}, true},
          Rect{{100, 60}, {900, 600}},
          {{100, 60}}},
         {Point{122, 82}, {900, 600}, false}},
        {"cascade steps past corners already taken",
         {screen,
          true,
          size,
          minimum,
          Placement{Point{5, 5}, {900, 600}, false},
          Rect{{100, 60}, {900, 600}},
          {{100, 60}, {122, 82}, {144, 104}}},
         {Point{166, 126}, {900, 600}, false}},
        {"cascade that would leave the screen starts again at its edges",
         {screen,
          true,
          size,
          minimum,
          Placement{Point{5, 5}, {900, 600}, false},
          Rect{{530, 260}, {900, 600}},
          {{530, 260}}},
         {Point{0, 0}, {900, 600}, false}},
        {"cascade wraps only the edge it would cross",
         {screen,
          true,
          size,
          minimum,
          Placement{Point{5, 5}, {900, 600}, false},
          Rect{{100, 260}, {900, 600}},
          {{100, 260}}},
         {Point{122, 0}, {900, 600}, false}},
        {"no positions: only the kept size and state",
         {screen, false, size, minimum, Placement{std::nullopt, {900, 600}, true}, {}, {}},
         {std::nullopt, {900, 600}, true}},
        {"no positions: later windows are not maximised",
         {screen,
          false,
          size,
          minimum,
          Placement{std::nullopt, {900, 600}, true},
          Rect{{0, 0}, {900, 600}},
          {{0, 0}}},
         {std::nullopt, {900, 600}, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The corners here are whole numbers or simple binary fractions such as 39.375, which a
        // double holds exactly, so they can be compared for equality.
        EXPECT_EQ(placeNewWindow(c.in), c.expected);
    }
}

TEST(Placement, ManyWindowsOnASmallScreenStayOnIt) {
    // More windows than distinct corners fit: the search ends, and every window is on screen.
    const Rect small{{0, 0}, {960, 540}};
    // With 63 of chrome the content is 912 × 477. That leaves 48 to move across and nothing down,
    // so steps of 22 reach a handful of corners, far fewer than the 41 windows made here.
    const Size chrome{0, 63};
    PlacementInput in{small, true,  contentSize(small, chrome), minimumSize(small, chrome), {}, {},
                      {},    chrome};
    Placement last = placeNewWindow(in);
    for (int i = 0; i < 40; ++i) {
        // Each window cascades from the one before, and its corner joins the taken ones. Soon no
        // free corner is left, and the call must still return.
        in.cascadeFrom = Rect{*last.origin, last.size};
        in.taken.push_back(*last.origin);
        last = placeNewWindow(in);
        ASSERT_TRUE(last.origin);
        EXPECT_GE(last.origin->x, 0);
        EXPECT_GE(last.origin->y, 0);
        EXPECT_LE(last.origin->x + last.size.width, 960);
        // The size is the content alone, so the chrome's height is added to find the bottom edge.
        // Its width is 0 here and needs no term above.
        EXPECT_LE(last.origin->y + last.size.height + chrome.height, 540);
    }
}

// The minimum is 840 × 560 or 0.8 of the new window's content, whichever is smaller on each axis.
TEST(WindowRules, MinimumFitsTheScreenAndStaysBelowTheWindowsOwnSize) {
    struct Case {
        std::optional<Rect> screen;
        Size chrome;
        Size expected;
    };
    // Worked out for 683 × 384 with chrome of 1 × 38: the width is 0.95 × 683 = 648.85, and 0.8 of
    // that is 519.08. The height would be 349.44, but only 384 - 38 = 346 is free, and 0.8 of that
    // is 276.8.
    const Case cases[] = {
        {Rect{{0, 0}, {1440, 875}}, {}, {840, 560}},
        {Rect{{0, 0}, {1440, 875}}, {2, 50}, {840, 560}},
        {Rect{{0, 0}, {960, 540}}, {}, {729.6, 393.12}},  // 1920 × 1080 at scale 2
        {Rect{{0, 0}, {800, 600}}, {}, {608, 436.8}},
        {Rect{{0, 0}, {683, 384}}, {1, 38}, {519.08, 276.8}},  // 1366 × 768 at scale 2
        {Rect{{0, 0}, {1024, 600}}, {2, 50}, {778.24, 436.8}},
        {std::nullopt, {}, {840, 560}},
    };
    for (const auto& c : cases) {
        const Size got = minimumSize(c.screen, c.chrome);
        EXPECT_DOUBLE_EQ(got.width, c.expected.width);
        EXPECT_DOUBLE_EQ(got.height, c.expected.height);
        // Below the new window's size, so it can be made smaller; on the screen, chrome and all.
        const Size window = contentSize(c.screen, c.chrome);
        // Strictly less: at an equal size the user could not make a new window any smaller.
        EXPECT_LT(got.width, window.width);
        EXPECT_LT(got.height, window.height);
        if (c.screen) {
            EXPECT_LE(window.width + c.chrome.width, c.screen->size.width);
            EXPECT_LE(window.height + c.chrome.height, c.screen->size.height);
        }
    }
}

// Each side is the smaller of two limits, the share of the screen and the screen less the chrome,
// and does not go below 0.
TEST(WindowRules, ContentLeavesRoomForTheChromeOnSmallScreensOnly) {
    struct Case {
        const char* name;
        std::optional<Rect> screen;
        Size chrome;
        Size expected;
    };
    // On 1366 × 768 with 70 of chrome, 0.91 × 768 is 698.88 but 768 - 70 is 698, so the chrome
    // decides the height. With 50 of chrome on 875, the free 825 is more than 796.25 and the share
    // decides.
    const Case cases[] = {
        {"a large screen: the share of the screen leaves room already",
         Rect{{0, 0}, {1440, 875}},
         {2, 50},
         {1368, 796.25}},
        {"1366 × 768: the height gives way to the title and menu bars",
         Rect{{0, 0}, {1366, 768}},
         {2, 70},
         {1297.7, 698}},
        {"1024 × 600", Rect{{0, 0}, {1024, 600}}, {2, 64}, {972.8, 536}},
        {"960 × 540 under client-side decorations", Rect{{0, 0}, {960, 540}}, {0, 63}, {912, 477}},
        {"no screen: nothing to fit", std::nullopt, {2, 64}, {1216, 728}},
        {"chrome larger than the screen: nothing left, never negative",
         Rect{{0, 0}, {100, 50}},
         {200, 80},
         {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Size got = contentSize(c.screen, c.chrome);
        EXPECT_DOUBLE_EQ(got.width, c.expected.width);
        EXPECT_DOUBLE_EQ(got.height, c.expected.height);
    }
}

// A panel is cut to the screen less the chrome, then raised to its smallest size. The second rule
// wins: on 400 × 300 there is room for 398 × 260, yet the panel stays 500 × 300.
TEST(WindowRules, PanelsFitTheScreen) {
    struct Case {
        const char* name;
        Size wanted;
        Size smallest;
        std::optional<Rect> screen;
        Size expected;
    };
    const Size chrome{2, 40};
    const Case cases[] = {
        {"a chooser sized for a large screen, on 1024 × 600",
         {1255, 1001},
         {500, 300},
         Rect{{0, 0}, {1024, 600}},
         {1022, 560}},
        {"on 960 × 540", {1255, 1001}, {500, 300}, Rect{{0, 0}, {960, 540}}, {958, 500}},
        {"a small panel keeps its size",
         {700, 450},
         {500, 300},
         Rect{{0, 0}, {1366, 768}},
         {700, 450}},
        {"never below the panel's own smallest size",
         {1255, 1001},
         {500, 300},
         Rect{{0, 0}, {400, 300}},
         {500, 300}},
        {"no screen: as wanted", {1255, 1001}, {500, 300}, std::nullopt, {1255, 1001}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(panelSize(c.wanted, c.smallest, c.screen, chrome), c.expected);
    }
}

// A corner belongs to the window with its chrome, a size to the content alone, so the chrome has
// to enter each sum about fitting.
TEST(Placement, TheWholeWindowChromeIncludedIsCentredAndKeptOnTheScreen) {
    const Rect small{{0, 0}, {1366, 768}};
    const Size chrome{2, 50};
    struct Case {
        const char* name;
        PlacementInput in;
        Placement expected;
    };
    const Size content = contentSize(small, chrome);  // 1297.7 × 698.88
    // Centring: (1366 - 2 - 1297.7) / 2 is 33.15 and (768 - 50 - 698.88) / 2 is 9.56. The cascade
    // from (33, 9) would reach (55, 31), but 31 + 698.88 + 50 is 779.88, past 768, so the top goes
    // back to 0 while 55 stays.
    const Case cases[] = {
        {"centred with its title and menu bars",
         {small, true, content, minimumSize(small, chrome), {}, {}, {}, chrome},
         {Point{33.15, 9.56}, content, false}},
        {"a kept frame as tall as the screen shrinks by the chrome",
         {small,
          true,
          content,
          minimumSize(small, chrome),
          Placement{Point{0, 0}, {1300, 768}, false},
          {},
          {},
          chrome},
         {Point{0, 0}, {1300, 718}, false}},
        {"a cascade that would put the bottom edge below the screen starts at the top",
         {small,
          true,
          content,
          minimumSize(small, chrome),
          {},
          Rect{{33, 9}, content},
          {{33, 9}},
          chrome},
         {Point{55, 0}, content, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Placement got = placeNewWindow(c.in);
        ASSERT_TRUE(got.origin);
        // Values such as 33.15 have no exact binary form, so a tiny difference is allowed here and
        // at the bottom edge below.
        EXPECT_NEAR(got.origin->x, c.expected.origin->x, 1e-9);
        EXPECT_NEAR(got.origin->y, c.expected.origin->y, 1e-9);
        EXPECT_EQ(got.size, c.expected.size);
        EXPECT_LE(got.origin->y + got.size.height + chrome.height, 768 + 1e-9);
    }
}

}  // namespace
}  // namespace tarvo
