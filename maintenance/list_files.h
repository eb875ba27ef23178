// Main-menu operation L: the files the index holds, page by page.
#pragma once

#include <string>

namespace qd {
struct RunContext;
}
namespace qd::store {
struct StoreState;
}
namespace ui {
struct UiState;
}

namespace qd::maintenance {

// Shows the indexed files of the selected index list until a leaving key.
// True when the file grid was shown (the menu then redraws itself).
bool list_indexed_files(RunContext& rc, ui::UiState& ui, store::StoreState& ss);

// Line 46 of the screen texts (the index holds no files) with its one
// trailing blank, as start-up kept it for the menu operations.
std::string no_files_line(RunContext& rc, ui::UiState& ui);

}  // namespace qd::maintenance
