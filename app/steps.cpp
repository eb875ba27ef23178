/*
 * Connects the start-up steps to the store, screen, user and DOS modules; the steps keep no state
 * of their own and pass results on through RunContext and out parameters. The state, profile and
 * screen text steps take the directory from rc.store.selected_path, so it must be set before them.
 * The control record supplies the colours and later the display choice, so it has to be read
 * before the terminal profile is parsed. After parsing, rc.ui.display steers screen set-up, cursor
 * hiding and restoring.
 */
#include "app/steps.h"

#include "app/menu.h"
#include "core/messages.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "store/control_record.h"
#include "store/locate.h"
#include "store/paths.h"
#include "store/removal.h"
#include "store/state_letter.h"
#include "store/store.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/terminal_profile.h"
#include "ui/text_table.h"
#include "users/identify.h"

namespace qd {

namespace {

void read_colors(RunContext& rc) {
    const store::ControlRecord& cr = rc.store.working;
    const uint16_t colors[4] = {store::cr_get(cr, store::Cw::color1), store::cr_get(cr, store::Cw::color2),
                                store::cr_get(cr, store::Cw::color3), store::cr_get(cr, store::Cw::color4)};
    ui::set_colors(rc.ui, colors);
}

}  // namespace

void UtilitySteps::init_modules(RunContext& rc) { ui::detect_adapter(rc.ui); }

Status UtilitySteps::identify_user(RunContext& rc) {
    return users::identify_user_at_start(rc.frame, rc.store, rc.command_line.index_path, rc.users,
                                         users::platform_name_sources());
}

Status UtilitySteps::locate_index_list(RunContext& rc, std::string& path) {
    // The path goes back through the argument; this step does not itself put it into
    // rc.store.selected_path, which later steps read.
    return store::locate_index_list(rc.frame, path, store::kSelectedPathMax);
}

Status UtilitySteps::query_state(RunContext& rc, int& state, std::string& message) {
    Status st = store::query_state(rc.frame, rc.store, rc.store.selected_path, state, message);
    // Kept even when the query returns an error, so rc.store.state always matches what the caller
    // gets in `state`.
    rc.store.state = state;
    return st;
}

store::RecordResult UtilitySteps::read_control_record(RunContext& rc, uint16_t& rel_no, uint16_t& control_word) {
    store::RecordResult st = store::read_both_copies(rc.frame, rc.store);
    // Both words and the colours come from the working record whatever the read returned, so a
    // caller must judge them by the result.
    rel_no = store::cr_get(rc.store.working, store::Cw::rel_no);
    control_word = store::cr_get(rc.store.working, store::Cw::control_word);
    read_colors(rc);
    return st;
}

Status UtilitySteps::resume_removal(RunContext& rc, int state, std::string& message) {
    bool under_way = false;
    store::recover_removal(rc.frame, rc.store, state, &under_way);
    // Only the flag decides here: with no other run in the removal the start goes on.
    if (!under_way) return kStatusOk;
    // 90 is the largest count the fetch honours; this text has 60 characters and comes back whole
    // with one blank behind it.
    message = fetch_message(90, Msg::IndexBeingProcessed);
    return kStatusBusy;
}

Status UtilitySteps::read_terminal_profile(RunContext& rc) {
    return ui::read_terminal_profile(rc.frame, rc.ui, rc.store.selected_path);
}

// A profile that was not read holds the built-in one; a refused one is
// reported by the parser and replaced by the built-in one.
void UtilitySteps::parse_terminal_profile(RunContext& rc, bool) {
    ui::parse_terminal_profile(rc.frame, rc.ui);
    // The order matters: the display is chosen from the parsed profile and the misc word, and the
    // keyboard mode then follows terminal_mode.
    ui::choose_display(rc.ui, store::cr_get(rc.store.working, store::Cw::misc));
    dos::keyboard_mode(rc.ui.display.terminal_mode ? dos::KeyboardMode::kTerminal : dos::KeyboardMode::kPc);
}

Status UtilitySteps::scan_file_set(RunContext& rc, uint16_t& qd5_paragraphs) {
    return store::scan_for_startup(rc.frame, rc.store, qd5_paragraphs);
}

Status UtilitySteps::reserve_screen_text(RunContext& rc, uint16_t paragraphs, uint16_t& free_paragraphs) {
    uint16_t segment = 0, largest = 0;
    if (dos::allocate_memory(paragraphs, segment, largest) != dos::kOk) {
        // On failure the caller learns the largest free block and the segment in rc.ui stays as it
        // was; on success free_paragraphs is left untouched.
        free_paragraphs = largest;
        return kStatusNoMemory;
    }
    // load_screen_text reads into this segment, so the reservation has to succeed first.
    rc.ui.screen_text_segment = segment;
    return kStatusOk;
}

Status UtilitySteps::load_screen_text(RunContext& rc) {
    return ui::load_screen_text_file(rc.frame, rc.ui, rc.store.selected_path, rc.ui.screen_text_segment);
}

std::string UtilitySteps::screen_text_line(RunContext& rc, int line) { return ui::screen_line_as_stored(rc.ui, line); }

void UtilitySteps::send_init_string(RunContext& rc) { ui::send_init_string(rc.ui); }

void UtilitySteps::setup_screen(RunContext& rc) {
    if (!rc.ui.display.terminal_mode) ui::hide_cursor(rc.ui);
    ui::clear_rows(rc.ui, ui::kAreaScreen, 0, rc.ui.display.screen_rows - 1);
    // The frame holds only a pointer into rc.ui, which must therefore outlive every use of the
    // frame's screen.
    rc.frame.screen = &rc.ui.port;
}

void UtilitySteps::show_underline_cursor(RunContext& rc) { ui::underline_cursor(rc.ui); }

Status UtilitySteps::register_activity(RunContext& rc, char letter, bool check_others) {
    return users::register_run_activity(rc.frame, rc.store, rc.users, letter, check_others);
}

// The qualifier is needed: a plain main_menu(rc) would find this member and call itself without
// end.
void UtilitySteps::main_menu(RunContext& rc) { qd::main_menu(rc); }

void UtilitySteps::hide_cursor(RunContext& rc) {
    if (!rc.ui.display.terminal_mode) ui::hide_cursor(rc.ui);
}

void UtilitySteps::restore_screen(RunContext& rc) {
    if (rc.ui.display.terminal_mode) dos::console_write(rc.ui.profile.control[10]);
    else ui::set_display_mode(rc.ui, rc.ui.display.color_adapter ? 3 : 7);
    // Sent in both modes, after the terminal's control string or the adapter's mode change.
    ui::send_reset_string(rc.ui);
}

void UtilitySteps::clear_whole_screen(RunContext& rc) { ui::clear_screen(rc.ui); }

}  // namespace qd
