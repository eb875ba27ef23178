// The main menu of qdutil: the menu screen, one key at a time, the activity
// check before every operation and the redraw rules.
#pragma once

#include <cstdint>
#include <string>

#include "app/run_context.h"

namespace qd {

// The release text of a control record's rel_no: rel_no + 198 in decimal
// with a point after the first digit (12 gives "2.10").
std::string release_text(uint16_t rel_no);

void draw_menu(RunContext& rc);

// The loop over rc.operations until the user leaves or an activity check
// fails. The frame's leaving steps (cursor, screen restore) follow when it
// returns.
void main_menu(RunContext& rc);

}  // namespace qd
