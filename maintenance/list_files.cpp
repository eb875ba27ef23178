/*
 * Builds the table of present files for the selected index list and lets the user page through it
 * on the file grid. The number of files is taken once and stands in the information row while the
 * grid is up, except while the help hint replaces it. Paging is left to the grid functions, so the
 * key loop only maps keys to them. Nothing is selected or changed in the index list here.
 */
#include "maintenance/list_files.h"

#include <string>

#include "maintenance/file_grid.h"
#include "maintenance/present_files.h"
#include "store/control_record.h"
#include "store/store_state.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/text_table.h"
#include "ui/ui_state.h"

namespace qd::maintenance {

namespace {

constexpr uint16_t kPause = 200;
constexpr int kLineTitle = 25, kLineNoHelp = 35, kLineNoFiles = 46, kLineCountBefore = 89, kLineCountAfter = 90;
// The texts of the information row are right-aligned: the count and the
// help hint end in its last column, the no-files message one before.
constexpr int kCountEnd = ui::kLastColumn, kNoFilesEnd = ui::kLastColumn - 1;

void show_count_line(ui::UiState& ui, uint32_t n) {
    ui::clear_row(ui, ui::kInfoRow);
    std::string text = ui::screen_line(ui, kLineCountBefore) + std::to_string(n) + ui::screen_line(ui, kLineCountAfter);
    show_right(ui, ui::kInfoRow, text, kCountEnd);
}

}  // namespace

std::string no_files_line(ui::UiState& ui, std::string_view line46) {
    return line46.empty() ? ui::prompt_line(ui, kLineNoFiles) : std::string(line46);
}

bool list_indexed_files(FrameState& fs, ui::UiState& ui, store::StoreState& ss, std::string_view line46) {
    PresentFiles files;
    uint16_t fil_exist = store::cr_get(ss.working, store::Cw::fil_exist);
    if (build_present_files(fs, ui, ss.selected_path, fil_exist, files) != kStatusOk) return false;
    uint32_t n = files.table.count();
    // Only the information row was used and it is cleared again, so false tells the menu that its
    // screen still stands.
    if (n == 0) {
        show_right(ui, ui::kInfoRow, no_files_line(ui, line46), kNoFilesEnd);
        ui::timed_wait(ui, kPause);
        ui::clear_row(ui, ui::kInfoRow);
        return false;
    }
    ui::show_title(ui, kLineTitle);
    show_count_line(ui, n);
    FileGrid g;
    // The grid keeps pointers to `files` and its table, so both must live as long as `g`. The null
    // selection means that no cell is highlighted.
    grid_start(g, files, files.table, nullptr);
    show_grid_page(fs, ui, g);
    place_cursor(ui, g.c);
    for (;;) {
        uint8_t key = ui::next_key(ui);
        if (key == ui::kKeyCtrlK || key == 'H' || key == 'h' || key == ui::kKeyHelp) {
            ui::clear_row(ui, ui::kInfoRow);
            show_right(ui, ui::kInfoRow, ui::screen_line(ui, kLineNoHelp), kCountEnd);
            ui::timed_wait(ui, kPause);
            // The hint took the place of the count, so the count is written again and the cursor
            // put back on its cell.
            show_count_line(ui, n);
            place_cursor(ui, g.c);
        } else if (key == '3' || key == ui::kKeyPageDown) {
            grid_next_page(fs, ui, g);
        } else if (key == '9' || key == ui::kKeyPageUp) {
            grid_previous_page(fs, ui, g);
        } else if (key == ui::kKeyEsc || key == 'E' || key == 'e' || key == ui::kKeyLeave) {
            ui::clear_row(ui, ui::kInfoRow);
            break;
        }
    }
    return true;
}

}  // namespace qd::maintenance
