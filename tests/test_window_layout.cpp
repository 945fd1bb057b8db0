// The main window's table: every widget inside the default window, none over another,
// and the orders the routing reads from it.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "monitor/window_content.h"

namespace {

// Boxes as half-open ranges: a caption ending at x 90 and an entry starting there touch.
bool overlap(const WindowRow& a, const WindowRow& b) {
    return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

std::vector<std::string> names_of(WidgetRole role) {
    std::vector<std::string> out;
    for (const WindowRow& row : window_rows)
        if (row.role == role) out.emplace_back(row.name);
    return out;
}

}  // namespace

TEST(WindowTable, EveryWidgetLiesInsideTheDefaultWindowAndNoneOverlaps) {
    for (const WindowRow& row : window_rows) {
        EXPECT_GE(row.x, 0);
        EXPECT_GE(row.y, 0);
        EXPECT_GT(row.width, 0);
        EXPECT_GT(row.height, 0);
        EXPECT_LE(row.right(), default_window_width);
        EXPECT_LE(row.bottom(), default_window_height);
    }
    for (auto a = std::begin(window_rows); a != std::end(window_rows); ++a)
        for (auto b = a + 1; b != std::end(window_rows); ++b)
            EXPECT_FALSE(overlap(*a, *b)) << a->name << " and " << b->name;
}

TEST(WindowTable, OfferOrdersFollowTheTable) {
    using Names = std::vector<std::string>;
    EXPECT_EQ(names_of(WidgetRole::action), (Names{"sample_button", "stop_button", "example_button", "selftest_button"}));
    EXPECT_EQ(names_of(WidgetRole::input), (Names{"count_entry", "interval_entry", "zone_entry"}));
    EXPECT_EQ(names_of(WidgetRole::view), (Names{"graph", "list_view"}));
    EXPECT_EQ(names_of(WidgetRole::readout), (Names{"state_label", "status_line_label", "message_label"}));
}
