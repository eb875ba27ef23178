// qdutil's answers to what the core and the store leave to the program: the
// busy texts and pauses, the question about the user's own activity record
// and the drive prompt, on the console before the full screen is up and on
// screen row 0 after it, as the utility shows them.
#pragma once

#include "core/decisions.h"

namespace qd::ui {

// One for the whole program: it keeps nothing of its own, each answer works
// on the frame state it is given.
Decisions& utility_decisions();

}  // namespace qd::ui
