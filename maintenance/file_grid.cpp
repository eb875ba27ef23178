/*
 * Draws a table of file numbers as pages of 64 name cells and moves a cursor over them. FileGrid
 * is the shared state: n is read once by grid_start, first and last bound the page on screen, and
 * c is the cursor, all counted from 1. The moving functions set the bounds before a redraw,
 * because drawing reads them, and place the cursor last.
 */
#include "maintenance/file_grid.h"

#include <algorithm>
#include <string>

#include "ui/screen.h"
#include "ui/ui_state.h"

namespace qd::maintenance {

namespace {

constexpr int kCellWidth = 20;
constexpr int kGridTopRow = 4;
constexpr int kGridLastRow = 16;   // the body cleared under a page: area 1 rows 0-16, screen rows 4-20
// Needs c of at least 1, since c - 1 is unsigned: 64 gives 1, 65 gives 65.
uint32_t page_first(uint32_t c) { return ((c - 1) / kGridPage) * kGridPage + 1; }

}  // namespace

void grid_start(FileGrid& g, PresentFiles& files, const WordTable& table, const WordTable* selection) {
    g.files = &files;
    g.table = &table;
    g.selection = selection;
    g.n = table.count();
    g.first = 1;
    // An empty table leaves last at 0, below first, so a page draw shows no cell.
    g.last = std::min<uint32_t>(kGridPage, g.n);
    g.c = 1;
}

bool grid_selected(const FileGrid& g, uint32_t p) {
    if (!g.selection) return false;
    uint32_t count = g.selection->count();
    for (uint32_t i = 1; i <= count; ++i)
        if (g.selection->get(i) == p) return true;
    return false;
}

void cell_of(uint32_t p, int& column, int& row) {
    // Position 70 has i = 5, which is column 20, row 5.
    uint32_t i = (p - 1) % kGridPage;
    column = static_cast<int>(i % 4) * kCellWidth;
    row = static_cast<int>(i / 4) + kGridTopRow;
}

void place_cursor(ui::UiState& ui, uint32_t c) {
    int column = 0, row = 0;
    cell_of(c, column, row);
    ui::set_cursor(ui, column, row);
}

void show_cell(FrameState& fs, ui::UiState& ui, FileGrid& g, uint32_t p, bool selected) {
    if (p < 1 || p > g.n) return;
    uint16_t k = g.table->get(p);
    NameWindow& w = g.files->window;
    if (!w.holds(k)) load_name_window(fs, g.files->index_path, k, w);
    std::string name = w.name(k);
    int column = 0, row = 0;
    cell_of(p, column, row);
    ui::show_grid_cell(ui, column, row, std::string_view(name).substr(0, kNameMax), selected);
}

void show_grid_page(FrameState& fs, ui::UiState& ui, FileGrid& g) {
    ui::clear_rows(ui, ui::kAreaBody, 0, kGridLastRow);
    for (uint32_t p = g.first; p <= g.last && p <= g.n; ++p) show_cell(fs, ui, g, p, grid_selected(g, p));
}

void grid_forward(FrameState& fs, ui::UiState& ui, FileGrid& g, uint32_t d) {
    if (g.c + d > g.n) return;
    // One page shift is enough because d is 1 or 4: from 63 by 4 with n = 70, the page becomes
    // 65-70 and c 67.
    if (g.c + d > g.last) {
        g.first += kGridPage;
        g.last = std::min<uint32_t>(g.last + kGridPage, g.n);
        show_grid_page(fs, ui, g);
    }
    g.c += d;
    place_cursor(ui, g.c);
}

void grid_back(FrameState& fs, ui::UiState& ui, FileGrid& g, uint32_t d) {
    if (g.c <= d) return;
    if (g.c - d < g.first) {
        g.first -= kGridPage;
        // Counted from first, not from the old last, which may end a short page: 65-70 goes back
        // to 1-64.
        g.last = g.first + kGridPage - 1;
        show_grid_page(fs, ui, g);
    }
    g.c -= d;
    place_cursor(ui, g.c);
}

void grid_next_page(FrameState& fs, ui::UiState& ui, FileGrid& g) {
    uint32_t first = page_first(g.c) + kGridPage;
    if (first > g.n) {
        first -= kGridPage;
    } else {
        // Keeps the cell's place unless the last page is too short for it: from 60 with n = 70 the
        // cursor lands on 70.
        g.c = std::min(g.c + kGridPage, g.n);
    }
    g.first = first;
    g.last = std::min<uint32_t>(first + kGridPage - 1, g.n);
    show_grid_page(fs, ui, g);
    place_cursor(ui, g.c);
}

void grid_previous_page(FrameState& fs, ui::UiState& ui, FileGrid& g) {
    uint32_t first = page_first(g.c);
    if (first <= kGridPage) {
        first = 1;
    } else {
        first -= kGridPage;
        g.c -= kGridPage;
    }
    g.first = first;
    g.last = std::min<uint32_t>(first + kGridPage - 1, g.n);
    show_grid_page(fs, ui, g);
    place_cursor(ui, g.c);
}

void show_right(ui::UiState& ui, int row, std::string_view text, int end_column) {
    // Ten characters ending in column 78 start at 69; 85 would start at -6, so six are cut and 79
    // remain.
    int start = end_column + 1 - static_cast<int>(text.size());
    if (start < 0) {
        text.remove_prefix(static_cast<size_t>(-start));
        start = 0;
    }
    ui::show_text(ui, ui::kAreaScreen, row, start, static_cast<int>(text.size()), text, ui::kStyleHighlight);
}

}  // namespace qd::maintenance
