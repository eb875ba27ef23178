// Where the set-up screens put what they share: the origin of their menus,
// the row of their refusals and notices, and the places of a sub-screen.
// The screen's own fixed rows and styles are core/screen_port.h's.
#pragma once

namespace qd::setup {

constexpr int kMenuRow = 3;        // the menu origin, area 1: the main menu's first item
constexpr int kMenuColumn = 25;
constexpr int kNoticeRow = 2;      // refusals and notices, between title bar and information row
constexpr int kExplainRow = 5;     // a sub-screen's explanation of what it sets
constexpr int kLabelColumn = 10;   // where a sub-screen's texts and values start

}  // namespace qd::setup
