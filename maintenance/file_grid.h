// The file grid: the names of the present files, 64 to a page in four
// columns of 20 characters on screen rows 4-19, with a cursor (or, in the
// list of indexed files, an anchor) and the highlighted cells of a
// selection, each cell drawn by the screen's grid cell (ui/screen.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "maintenance/present_files.h"

namespace qd {
struct FrameState;
}
namespace qd::ui {
struct UiState;
}

namespace qd::maintenance {

constexpr int kGridPage = 64;

struct FileGrid {
    PresentFiles* files = nullptr;
    const WordTable* table = nullptr;       // the present-file table or its copy
    const WordTable* selection = nullptr;   // positions highlighted; none when null
    uint32_t n = 0;                         // entries of the table
    uint32_t first = 1, last = 0;           // positions on screen
    uint32_t c = 1;                         // cursor or anchor
};

// Sets the grid up on `table` (n from its word 0) at page 1, cursor 1.
void grid_start(FileGrid& g, PresentFiles& files, const WordTable& table, const WordTable* selection);

bool grid_selected(const FileGrid& g, uint32_t p);
// Clears rows 4-20 and draws positions first..last.
void show_grid_page(FrameState& fs, ui::UiState& ui, FileGrid& g);
void show_cell(FrameState& fs, ui::UiState& ui, FileGrid& g, uint32_t p, bool selected);
void place_cursor(ui::UiState& ui, uint32_t c);
// Screen column and row of position p.
void cell_of(uint32_t p, int& column, int& row);

// Cursor moves by d (1 or 4) and the page keys; each redraws as needed and
// places the cursor.
void grid_forward(FrameState& fs, ui::UiState& ui, FileGrid& g, uint32_t d);
void grid_back(FrameState& fs, ui::UiState& ui, FileGrid& g, uint32_t d);
void grid_next_page(FrameState& fs, ui::UiState& ui, FileGrid& g);
void grid_previous_page(FrameState& fs, ui::UiState& ui, FileGrid& g);

// A text on an absolute row, right-aligned so that it ends in `end_column`
// (it starts at end_column + 1 - length; what would start left of column 0
// is cut from the front), in the highlight style.
void show_right(ui::UiState& ui, int row, std::string_view text, int end_column);

}  // namespace qd::maintenance
