#include "app/menu.h"

#include <algorithm>

#include "app/startup.h"
#include "core/messages.h"
#include "store/state_letter.h"
#include "ui/help_viewer.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/text_table.h"
#include "ui/ui_state.h"

namespace qd {

namespace {

constexpr int kTitleLine = 1, kHeadingLine = 85;
constexpr int kItemLines[8] = {86, 87, 230, 193, 194, 201, 333, 334};
constexpr int kMenuHelpTopic = 4;
constexpr std::string_view kProductLine = " ViVIDAV ";
constexpr uint16_t kMessagePause = 200;

void show_centred(ui::UiState& ui, int row, const std::string& text, int style) {
    int column = 40 - static_cast<int>(text.size()) / 2;
    ui::show_text(ui, 0, row, column, 80, text, style);
}

// Register activity `u` without the check for other users: another
// workstation that took the record over ends the utility here.
bool activity_still_ours(RunContext& rc, MenuState& m) {
    if (rc.hooks == nullptr || !rc.hooks->register_activity) return true;
    Status st = rc.hooks->register_activity(rc, 'u', false);
    if (st == kStatusOk) return true;
    m.leave_menu = true;
    report_status(rc.frame, st);
    return false;
}

// More than one state file: no letter can be trusted, and the operations
// that change the index list without switching the letter themselves do not
// start. The message stands on row 3 for two pauses.
bool letter_trusted(RunContext& rc, ui::UiState& ui) {
    int state = 0;
    std::string message;
    store::query_state(rc.frame, rc.store, rc.store.selected_path, state, message);
    if (state != store::kStateUntrusted) return true;
    int column = std::max(0, 79 - static_cast<int>(message.size()));
    ui::show_text(ui, 0, 3, column, 80, message, 3);
    ui::timed_wait(ui, kMessagePause);
    ui::timed_wait(ui, kMessagePause);
    ui::clear_rows(ui, 0, 3, 3);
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

void dispatch(RunContext& rc, ui::UiState& ui, MenuState& m, const MenuOperations& ops, uint8_t key) {
    if (key == 'E' || key == 'e' || key == ui::kKeyEsc || key == ui::kKeyCtrlE || key == ui::kKeyLeave) {
        m.leave_menu = true;
        return;
    }
    if (key == 'H' || key == 'h' || key == ui::kKeyCtrlK || key == ui::kKeyHelp) {
        if (!activity_still_ours(rc, m)) return;
        ui::hide_cursor(ui);
        ui::show_help(rc.frame, ui, rc.store.selected_path, kMenuHelpTopic);
        ui::block_cursor(ui);
        m.menu_state = 1;
        return;
    }
    Entry e{};
    if (!operation_for_key(key, e)) return;
    const MenuOperation& op = ops.*(e.operation);
    if (!op) return;   // not built yet: the key has no function
    if (!activity_still_ours(rc, m)) return;
    if (e.needs_trusted_letter && !letter_trusted(rc, ui)) return;
    if (e.hide_cursor_first) ui::hide_cursor(ui);
    bool showed_grid = op(rc);
    if (e.clear_info_line) ui::clear_rows(ui, 0, 3, 3);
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

void draw_menu(RunContext& rc, ui::UiState& ui, MenuState& m) {
    if (m.menu_state == 0) {
        ui::clear_rows(ui, 1, m.menu_row, m.menu_row + 5);
        ui::clear_rows(ui, 1, 15, 16);
    } else {
        ui::clear_rows(ui, 1, 0, 16);
    }
    ui::show_screen_line(ui, {.area = 1, .row = m.menu_row - 2}, kHeadingLine);
    for (int i = 0; i < 8; i++)
        ui::show_screen_line(ui, {.area = 1, .row = m.menu_row + i, .column = m.menu_col}, kItemLines[i]);
    ui::show_title(ui, kTitleLine);
    show_centred(ui, 20, std::string(kProductLine), 3);
    show_centred(ui, 23, release_text(rc.rel_no), 0);
    // The prompt last, so the cursor stands after it.
    int prompt_row = m.menu_row + 10, prompt_col = m.menu_col + 2;
    ui::show_text(ui, 1, prompt_row, prompt_col, 80, rc.menu_prompt, 3);
    ui::set_cursor(ui, prompt_col + static_cast<int>(rc.menu_prompt.size()), prompt_row + ui::kAreaOffset[1]);
}

void main_menu(RunContext& rc, ui::UiState& ui, MenuState& m, const MenuOperations& ops) {
    for (;;) {
        if (m.leave_menu) return;
        if (m.menu_state == 0 || m.menu_state == 1) draw_menu(rc, ui, m);
        uint8_t key = ui::next_key(ui);
        ui::clear_rows(ui, 0, 3, 3);
        ui::clear_rows(ui, 0, 20, 23);
        // A key without a function leaves the menu as it stands; the
        // operations ask for their redraw.
        m.menu_state = 2;
        dispatch(rc, ui, m, ops, key);
    }
}

}  // namespace qd
