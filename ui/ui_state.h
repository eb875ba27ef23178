// The user interface's part of the run context: the screen text tables, the
// terminal profile, the display state and the key reader. One per run; tests
// build a fresh one.
#pragma once

#include <cstdint>

#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/terminal_profile.h"
#include "ui/text_table.h"

namespace qd::ui {

struct UiState {
    UiState() = default;
    // Table 2 and the port point into the state itself: never copied.
    UiState(const UiState&) = delete;
    UiState& operator=(const UiState&) = delete;

    TextTable tables[kTableCount + 1];   // 1-based
    uint16_t screen_text_segment = 0;     // the block holding table 1's text (whole run)
    TerminalProfile profile;
    DisplayState display;
    KeyReader keys;
    UiScreenPort port{*this};
};

}  // namespace qd::ui
