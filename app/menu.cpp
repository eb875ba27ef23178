#include "app/menu.h"

#include <algorithm>

#include "app/run_context.h"
#include "app/startup.h"
#include "core/messages.h"
#include "store/state_letter.h"
#include "ui/help_viewer.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/screen_helpers.h"
#include "ui/text_table.h"
#include "ui/ui_state.h"
#include "ui/messages.h"

namespace qd {

namespace {

constexpr int kTitleLine = 1, kHeadingLine = 85;
constexpr int kItemLines[8] = {86, 87, 230, 193, 194, 201, 333, 334};
constexpr int kMenuHelpTopic = 4;
constexpr std::string_view kProductLine = " ViVIDAV ";
constexpr uint16_t kMessagePause = 200;
// The menu's body is area 1 rows 0 to 16; a first drawing clears the items'
// rows and rows 15 and 16 only. The heading stands two rows above the first
// item, the prompt ten rows below it and two columns in. The banner: the
// product line in row 20, the release in row 23 (both centred, area 0).
constexpr int kBodyLastRow = 16, kBodyLowFirstRow = 15;
constexpr int kItemRows = 6;   // the items' rows a first drawing clears
constexpr int kHeadingAbove = 2, kPromptBelow = 10, kPromptIndent = 2;
constexpr int kProductRow = 20, kReleaseRow = 23, kBannerLastRow = 23;

// Register activity `u` without the check for other users: another
// workstation that took the record over ends the utility here.
bool activity_still_ours(RunContext& rc) {
    if (rc.steps == nullptr) return true;
    Status st = rc.steps->register_activity(rc, 'u', false);
    if (st == kStatusOk) return true;
    rc.menu.leave_menu = true;
    ui::report_status(rc.frame, st);
    return false;
}

// More than one state file: no letter can be trusted, and the operations
// that change the index list without switching the letter themselves do not
// start. The message stands on row 3 for two pauses.
bool letter_trusted(RunContext& rc) {
    ui::UiState& ui = rc.ui;
    int state = 0;
    std::string message;
    store::query_state(rc.frame, rc.store, rc.store.selected_path, state, message);
    if (state != store::kStateUntrusted) return true;
    int column = std::max(0, ui::kLastColumn - static_cast<int>(message.size()));
    ui::show_text(ui, ui::kAreaScreen, ui::kInfoRow, column, ui::kScreenWidth, message, ui::kStyleHighlight);
    ui::timed_wait(ui, kMessagePause);
    ui::timed_wait(ui, kMessagePause);
    ui::clear_row(ui, ui::kInfoRow);
    return false;
}

enum class After : uint8_t { kRedraw, kRedrawIfGrid };

struct Entry {
    const MenuOperation MenuOperations::*operation;
    bool hide_cursor_first;
    bool clear_info_line;
    bool underline_after;
    After after;
    // The operation changes the index list with no state letter of its own
    // (a removal queries the letter itself before its first write).
    bool needs_trusted_letter;
};

// The dispatch table's operation keys (E and H are handled apart).
bool operation_for_key(uint8_t key, Entry& e) {
    switch (key) {
        case 'A': case 'a': case ui::kKeyFunction6:
            e = {&MenuOperations::label_directories, false, true, false, After::kRedraw, true};
            return true;
        case 'C': case 'c': case ui::kKeyFunction3:
            e = {&MenuOperations::configure, false, false, false, After::kRedraw, false};
            return true;
        case 'D': case 'd': case ui::kKeyAccept:
            e = {&MenuOperations::delete_index_list, false, true, false, After::kRedraw, true};
            return true;
        case 'G': case 'g': case ui::kKeyFunction7:
            e = {&MenuOperations::sub_index_list, false, true, false, After::kRedraw, false};
            return true;
        case 'L': case 'l': case ui::kKeyFunction1:
            e = {&MenuOperations::list_files, false, false, false, After::kRedrawIfGrid, false};
            return true;
        case 'M': case 'm': case ui::kKeyFunction4:
            e = {&MenuOperations::move_index_list, false, false, true, After::kRedraw, true};
            return true;
        case 'R': case 'r': case ui::kKeyFunction2:
            e = {&MenuOperations::remove_files, true, false, true, After::kRedrawIfGrid, false};
            return true;
        case 'T': case 't': case ui::kKeyFunction5:
            e = {&MenuOperations::move_documents, false, false, true, After::kRedraw, true};
            return true;
        default:
            return false;
    }
}

void dispatch(RunContext& rc, uint8_t key) {
    ui::UiState& ui = rc.ui;
    MenuState& m = rc.menu;
    if (key == 'E' || key == 'e' || key == ui::kKeyEsc || key == ui::kKeyCtrlE || key == ui::kKeyLeave) {
        m.leave_menu = true;
        return;
    }
    if (key == 'H' || key == 'h' || key == ui::kKeyCtrlK || key == ui::kKeyHelp) {
        if (!activity_still_ours(rc)) return;
        ui::hide_cursor(ui);
        ui::show_help(rc.frame, ui, rc.store.selected_path, kMenuHelpTopic);
        ui::block_cursor(ui);
        m.menu_state = 1;
        return;
    }
    Entry e{};
    if (!operation_for_key(key, e)) return;
    const MenuOperation& op = rc.operations.*(e.operation);
    if (!op) return;   // not built yet: the key has no function
    if (!activity_still_ours(rc)) return;
    if (e.needs_trusted_letter && !letter_trusted(rc)) return;
    if (e.hide_cursor_first) ui::hide_cursor(ui);
    bool showed_grid = op(rc);
    if (e.clear_info_line) ui::clear_row(ui, ui::kInfoRow);
    m.menu_state = e.after == After::kRedraw || showed_grid ? 1 : 2;
    if (e.underline_after) ui::underline_cursor(ui);
}

}  // namespace

std::string release_text(uint16_t rel_no) {
    // 16-bit on purpose: the record's word plus 198, as it always was shown.
    uint16_t value = static_cast<uint16_t>(rel_no + 198);
    std::string digits = std::to_string(value);
    return digits.substr(0, 1) + "." + digits.substr(1);
}

void draw_menu(RunContext& rc) {
    ui::UiState& ui = rc.ui;
    const MenuState& m = rc.menu;
    if (m.menu_state == 0) {
        ui::clear_rows(ui, ui::kAreaBody, m.menu_row, m.menu_row + kItemRows - 1);
        ui::clear_rows(ui, ui::kAreaBody, kBodyLowFirstRow, kBodyLastRow);
    } else {
        ui::clear_rows(ui, ui::kAreaBody, 0, kBodyLastRow);
    }
    ui::show_screen_line(ui, {.area = ui::kAreaBody, .row = m.menu_row - kHeadingAbove}, kHeadingLine);
    for (int i = 0; i < 8; i++)
        ui::show_screen_line(ui, {.area = ui::kAreaBody, .row = m.menu_row + i, .column = m.menu_col}, kItemLines[i]);
    ui::show_title(ui, kTitleLine);
    ui::show_centred(ui, kProductRow, kProductLine, ui::kStyleHighlight);
    ui::show_centred(ui, kReleaseRow, release_text(rc.rel_no), ui::kStyleNormal);
    // The prompt last, so the cursor stands after it.
    int prompt_row = m.menu_row + kPromptBelow, prompt_col = m.menu_col + kPromptIndent;
    ui::show_text(ui, ui::kAreaBody, prompt_row, prompt_col, ui::kScreenWidth, rc.menu_prompt, ui::kStyleHighlight);
    ui::set_cursor(ui, prompt_col + static_cast<int>(rc.menu_prompt.size()),
                   prompt_row + ui::kAreaOffset[ui::kAreaBody]);
}

void main_menu(RunContext& rc) {
    for (;;) {
        if (rc.menu.leave_menu) return;
        if (rc.menu.menu_state == 0 || rc.menu.menu_state == 1) draw_menu(rc);
        uint8_t key = ui::next_key(rc.ui);
        ui::clear_row(rc.ui, ui::kInfoRow);
        ui::clear_rows(rc.ui, ui::kAreaScreen, kProductRow, kBannerLastRow);
        // A key without a function leaves the menu as it stands; the
        // operations ask for their redraw.
        rc.menu.menu_state = 2;
        dispatch(rc, key);
    }
}

}  // namespace qd
