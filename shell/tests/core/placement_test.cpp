// Where new windows go: restored on the visible screen, centred, cascaded and kept distinct,
// sized between the minimum and the screen, with or without positions.
#include <gtest/gtest.h>

#include "placement.h"
#include "window_rules.h"

namespace tarvo {
namespace {

const Rect screen{{0, 0}, {1440, 875}};
const Size size{1368, 796.25};  // contentSize(screen)
const Size minimum{840, 560};

TEST(Placement, NewWindowsByWhatIsKeptAndWhatIsOpen) {
    struct Case {
        const char* name;
        PlacementInput in;
        Placement expected;
    };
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
        EXPECT_EQ(placeNewWindow(c.in), c.expected);
    }
}

TEST(Placement, ManyWindowsOnASmallScreenStayOnIt) {
    // More windows than distinct corners fit: the search ends, and every window is on screen.
    const Rect small{{0, 0}, {960, 540}};
    PlacementInput in{small, true, contentSize(small), minimumSize(small), {}, {}, {}};
    Placement last = placeNewWindow(in);
    for (int i = 0; i < 40; ++i) {
        in.cascadeFrom = Rect{*last.origin, last.size};
        in.taken.push_back(*last.origin);
        last = placeNewWindow(in);
        ASSERT_TRUE(last.origin);
        EXPECT_GE(last.origin->x, 0);
        EXPECT_GE(last.origin->y, 0);
        EXPECT_LE(last.origin->x + last.size.width, 960);
        EXPECT_LE(last.origin->y + last.size.height, 540);
    }
}

TEST(WindowRules, MinimumShrinksToFitTheScreen) {
    struct Case {
        std::optional<Rect> screen;
        Size expected;
    };
    const Case cases[] = {
        {Rect{{0, 0}, {1440, 875}}, {840, 560}},
        {Rect{{0, 0}, {960, 540}}, {840, 491.4}},  // 1920 × 1080 at scale 2
        {Rect{{0, 0}, {800, 600}}, {760, 546}},
        {std::nullopt, {840, 560}},
    };
    for (const auto& c : cases) {
        const Size got = minimumSize(c.screen);
        EXPECT_DOUBLE_EQ(got.width, c.expected.width);
        EXPECT_DOUBLE_EQ(got.height, c.expected.height);
        if (c.screen) {
            EXPECT_LE(got.width, c.screen->size.width);
            EXPECT_LE(got.height, c.screen->size.height);
        }
    }
}

}  // namespace
}  // namespace tarvo
