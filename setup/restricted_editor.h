// The restricted field editor: a service screen that shows the 72 named words
// of the control record in a grid and replaces the value of an offered word
// by a typed number. It poses as a function not yet built and opens only to
// the installation's access code (setup/access_code.h). Its texts are English
// and its own.
#pragma once

#include <cstddef>

namespace qd::setup {

struct ConfigEnv;

constexpr size_t kGridCells = 72;
constexpr size_t kGridRows = 18;

// Screen place of cell k (0-71): four columns of 18 from row 5, column 5,
// each column 15 wide.
constexpr int kGridTopRow = 5, kGridLeftColumn = 5, kGridColumnWidth = 15;
inline int grid_row(size_t k) { return kGridTopRow + static_cast<int>(k % kGridRows); }
inline int grid_column(size_t k) { return kGridLeftColumn + kGridColumnWidth * static_cast<int>(k / kGridRows); }
// version, max_files, max_users and features are not offered.
bool grid_cell_offered(size_t k);
// Cursor moves with their wraps.
size_t grid_up(size_t k);
size_t grid_down(size_t k);
size_t grid_right(size_t k);
size_t grid_left(size_t k);

// Runs the editor on the working copy of the control record. The caller
// counts the visit as a change.
void restricted_field_editor(ConfigEnv& env);

}  // namespace qd::setup
