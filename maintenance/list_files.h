// Main-menu operation L: the files the index holds, page by page.
#pragma once

#include <string>
#include <string_view>

#include "core/frame_state.h"

namespace qd::store {
struct StoreState;
}
namespace qd::ui {
struct UiState;
}

namespace qd::maintenance {

// Shows the indexed files of the selected index list until a leaving key.
// True when the file grid was shown (the menu then redraws itself). `line46`
// is line 46 of the screen texts as start-up kept it (empty: read it now).
bool list_indexed_files(FrameState& fs, ui::UiState& ui, store::StoreState& ss, std::string_view line46);

// Line 46 of the screen texts (the index holds no files) with its one
// trailing blank, as start-up kept it for the menu operations.
std::string no_files_line(ui::UiState& ui, std::string_view line46);

}  // namespace qd::maintenance
