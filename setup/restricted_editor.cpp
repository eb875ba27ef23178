/*
 * Lets a user who enters the access code change control words of the working record one at a time.
 * restricted_field_editor goes through stages: the code, a key that leaves the first screen, a
 * warning with a question, then a grid where the arrow keys move and Enter opens enter_value. A
 * cell's number in the grid is also the number of its control word, so drawing, moving and editing
 * share the one index k. New values go into the record in memory; no step here saves it.
 */
#include "setup/restricted_editor.h"

#include <cstdio>
#include <string>

#include "core/dos_path.h"
#include "core/messages.h"
#include "setup/access_code.h"
#include "setup/config_common.h"
#include "store/control_record.h"
#include "store/locate.h"
#include "ui/text_table.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace qd::setup {

using qd::store::Cw;

namespace {

// The editor draws in fixed attributes of its own, whatever the colours.
constexpr uint8_t kNormalAttribute = 7, kCurrentAttribute = 112;
// Keeps the sum in enter_value within 32 bits: the largest entry is 99999999.
constexpr size_t kMaxDigits = 8;
// Its screens: the warning and the question after the code; the value of a
// word and the prompt for the new one below it.
constexpr int kWarningRow = 5, kWarningColumn = 2, kQuestionRow = 10, kQuestionColumn = 10;
constexpr int kValueRow = 10, kPromptRow = 11, kValueColumn = 5;

bool is_letter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The access code: seven letters read without echo, then one verification.
// A key that is no letter leaves at once (it cannot be part of any code);
// otherwise all seven are read whatever they are, so how far a wrong code
// was right shows nowhere.
bool code_accepted(ConfigEnv& env) {
    std::string stored, program_dir = env.ss.program_dir;
    if (program_dir.empty() &&
        qd::store::program_directory(env.fs, directory_form(index_path(env)), program_dir) != qd::kStatusOk)
        program_dir.clear();
    bool have_code = !program_dir.empty() &&
                     read_access_code_file(env.fs, program_dir, stored) == qd::kStatusOk;
    std::string letters;
    while (letters.size() < kAccessCodeLength) {
        uint8_t key = ui::next_key(env.ui);
        if (!is_letter(key) || env.ui.keys.input_ended) return false;
        letters += static_cast<char>(key);
    }
    // Runs also when no stored code could be read; have_code below then refuses whatever the
    // result.
    bool ok = verify_access_code(have_code ? stored : std::string_view("$none"), letters);
    letters.assign(letters.size(), '\0');
    return ok && have_code;
}

void draw_cell(ConfigEnv& env, size_t k, bool current) {
    // A cell that is not offered stays blank, so while the user is on one, no name is highlighted.
    if (!grid_cell_offered(k)) return;
    show_in_attribute(env, grid_row(k), grid_column(k), qd::store::kControlWordNames[k],
                      current ? kCurrentAttribute : kNormalAttribute, current ? kStyleHighlight : kStyleNormal);
}

void draw_grid(ConfigEnv& env, size_t current) {
    ui::clear_screen(env.ui);
    for (size_t k = 0; k < kGridCells; k++) draw_cell(env, k, k == current);
}

void enter_value(ConfigEnv& env, size_t k) {
    ui::clear_screen(env.ui);
    char line[80];
    std::snprintf(line, sizeof line, "Current value of %.*s is %u",
                  static_cast<int>(qd::store::kControlWordNames[k].size()), qd::store::kControlWordNames[k].data(),
                  static_cast<unsigned>(qd::store::cr_get_index(working(env), k)));
    show_in_attribute(env, kValueRow, kValueColumn, line, kNormalAttribute);
    const std::string prompt = "Enter new value ";
    show_in_attribute(env, kPromptRow, kValueColumn, prompt, kNormalAttribute);
    ui::underline_cursor(env.ui);
    int column = kValueColumn + static_cast<int>(prompt.size());
    std::string digits;
    bool cancelled = false;
    for (;;) {
        // Nine columns are rewritten each time, digits and then blanks, so a digit taken back with
        // Backspace disappears: 12 is followed by seven blanks.
        show_in_attribute(env, kPromptRow, column, digits + std::string(kMaxDigits + 1 - digits.size(), ' '),
                          kNormalAttribute);
        ui::set_cursor(env.ui, column + static_cast<int>(digits.size()), kPromptRow);
        uint8_t key = ui::next_key(env.ui);
        if (key >= '0' && key <= '9') {
            if (digits.size() < kMaxDigits) digits += static_cast<char>(key);
        } else if (key == ui::kKeyBackspace) {
            if (!digits.empty()) digits.pop_back();
        } else if (key == ui::kKeyEnter) {
            break;
        } else if (key == ui::kKeyEsc || key == ui::kKeyCtrlE || key == ui::kKeyLeave) {
            cancelled = true;
            break;
        }
    }
    // Enter on an empty entry leaves the word as it was; it does not set 0.
    if (!cancelled && !digits.empty()) {
        // Example: 70000 is stored as 4464 (70000 - 65536).
        uint32_t value = 0;
        for (char c : digits) value = value * 10 + static_cast<uint32_t>(c - '0');
        // The word takes the number modulo 65536.
        qd::store::cr_set_index(working(env), k, static_cast<uint16_t>(value));
    }
    ui::hide_cursor(env.ui);
}

}  // namespace

bool grid_cell_offered(size_t k) {
    if (k >= kGridCells) return false;
    Cw w = static_cast<Cw>(k);
    // Tested when drawing and on Enter, not when moving: the arrows stop on these four cells too.
    return w != Cw::version && w != Cw::max_files && w != Cw::max_users && w != Cw::features;
}

// Cells count down the columns, so up and down run on from one column into the next and wrap at
// the ends. Testing for 0 first keeps the unsigned k from going below zero.
size_t grid_up(size_t k) { return k == 0 ? kGridCells - 1 : k - 1; }
size_t grid_down(size_t k) { return k == kGridCells - 1 ? 0 : k + 1; }

size_t grid_right(size_t k) {
    if (k == kGridCells - 1) return 0;
    // With four columns of R rows, cell 3R goes to cell 1, the first column one row lower. The
    // last cell is tested before this, as the sum would take it to R instead of 0.
    if (k + kGridRows >= kGridCells) return k - 3 * kGridRows + 1;
    return k + kGridRows;
}

size_t grid_left(size_t k) {
    if (k == 0) return kGridCells - 1;
    // The reverse of grid_right: cell 1 goes back to 3R. Cell 0 is tested before this, as the sum
    // would give 3R - 1.
    if (k < kGridRows) return k + 3 * kGridRows - 1;
    return k - kGridRows;
}

void restricted_field_editor(ConfigEnv& env) {
    ui::clear_screen(env.ui);
    show_at(env, kInfoRow, 0, qd::fetch_message(90, qd::Msg::NotImplemented), kStyleNormal);
    if (!code_accepted(env)) {
        ui::clear_screen(env.ui);
        return;
    }
    for (;;) {
        // An accepted code changes nothing on the screen; the warning comes only after one of
        // these keys, and others are ignored.
        uint8_t key = ui::next_key(env.ui);
        if (key == ui::kKeyCtrlE || key == ui::kKeyEnter || key == ui::kKeyEsc || key == 'E' || key == 'e') break;
    }
    ui::clear_screen(env.ui);
    show_in_attribute(env, kWarningRow, kWarningColumn,
                      "YOU HAVE OBTAINED ACCESS TO A RESTRICTED PORTION OF THE PROGRAM", kNormalAttribute);
    show_in_attribute(env, kQuestionRow, kQuestionColumn, "Do you wish to continue? (Y/N)", kNormalAttribute);
    uint8_t answer = ui::next_key(env.ui);
    if (answer != 'Y' && answer != 'y') {
        ui::clear_screen(env.ui);
        return;
    }
    size_t k = 0;
    draw_grid(env, k);
    for (;;) {
        uint8_t key = ui::next_key(env.ui);
        size_t moved = k;
        if (key == ui::kKeyUp) moved = grid_up(k);
        else if (key == ui::kKeyDown) moved = grid_down(k);
        else if (key == ui::kKeyRight) moved = grid_right(k);
        else if (key == ui::kKeyLeft) moved = grid_left(k);
        else if (key == ui::kKeyEnter && grid_cell_offered(k)) {
            enter_value(env, k);
            // enter_value cleared the screen, so the whole grid is drawn again; a plain move
            // repaints just two cells.
            draw_grid(env, k);
            continue;
        } else if (key == ui::kKeyEsc || key == 'E' || key == 'e') {
            ui::clear_screen(env.ui);
            return;
        } else {
            continue;
        }
        draw_cell(env, k, false);
        k = moved;
        draw_cell(env, k, true);
    }
}

}  // namespace qd::setup
