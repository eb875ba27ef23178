/*
 * Connects the start-up frame and the main menu to the store, setup, maintenance, users and ui
 * modules. make_hooks fills two tables of lambdas: the menu operations go into app.operations, the
 * start-up steps are returned. Each lambda gets the run context at the call, and those that need
 * the App hold it by reference. The steps rely on the order start-up calls them in: the control
 * record read into rc.store.working supplies the word the display is chosen by, and that choice
 * decides how the cursor, keyboard and screen steps behave.
 */
#include "app/hooks.h"

#include "core/messages.h"
#include "maintenance/document_move.h"
#include "maintenance/labels.h"
#include "maintenance/list_files.h"
#include "maintenance/move_index_list.h"
#include "maintenance/remove_files.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "setup/config_menu.h"
#include "setup/delete_index_list.h"
#include "setup/sub_index_list.h"
#include "store/control_record.h"
#include "store/locate.h"
#include "store/removal.h"
#include "store/state_letter.h"
#include "store/store.h"
#include "ui/keys.h"
#include "ui/terminal_profile.h"
#include "ui/text_table.h"
#include "users/user_group_editor.h"

namespace qd {

namespace {

constexpr size_t kSelectedPathMax = 99;

// Takes the four colour words from the working record, so it belongs after the record has been
// read.
void read_colors(RunContext& rc, App& app) {
    const store::ControlRecord& cr = rc.store.working;
    const uint16_t colors[4] = {store::cr_get(cr, store::Cw::color1), store::cr_get(cr, store::Cw::color2),
                                store::cr_get(cr, store::Cw::color3), store::cr_get(cr, store::Cw::color4)};
    ui::set_colors(app.ui, colors);
}

}  // namespace

Status identify_user_at_start(RunContext& rc, App& app) {
    // The path comes from the command line because start-up fills rc.store.selected_path only
    // after this step.
    return users::identify_user_at_start(rc.frame, rc.store, rc.command_line.index_path, app.users,
                                         users::platform_name_sources());
}

Status register_activity(RunContext& rc, App& app, char letter, bool check_others) {
    return users::register_run_activity(rc.frame, rc.store, app.users, letter, check_others);
}

Status resume_removal(RunContext& rc, int state, std::string& message) {
    bool under_way = false;
    store::recover_removal(rc.frame, rc.store, state, &under_way);
    // under_way alone decides: false lets start-up go on to the release check, true ends it with
    // the message below on the console.
    if (!under_way) return kStatusOk;
    message = fetch_message(90, Msg::IndexBeingProcessed);
    return kStatusBusy;
}

StartupHooks make_hooks(App& app) {
    StartupHooks h;
    app.operations.list_files = [&app](RunContext& rc) { return maintenance::list_indexed_files(rc.frame, app.ui, rc.store, rc.line46); };
    app.operations.remove_files = [&app](RunContext& rc) {
        // The grid flag comes back through a reference here, while list_files returns it directly.
        // The menu redraws at once on true and leaves the screen as it stands on false.
        bool showed_grid = false;
        maintenance::remove_files(rc.frame, app.ui, rc.store, rc.line46, showed_grid);
        return showed_grid;
    };
    app.operations.configure = [&app](RunContext& rc) {
        // The configuration menu reaches the user group editor through this callback, which hands
        // on the same frame, screen state and store.
        setup::ConfigEnv env{rc.frame, app.ui, rc.store,
                             [](setup::ConfigEnv& e) { users::user_group_editor(e.fs, e.ui, e.ss); }};
        setup::configuration_menu(env);
        // The menu does not look at this value: the key's entry asks for a redraw in any case. The
        // same holds for the operations below that return false.
        return false;
    };
    app.operations.move_index_list = [&app](RunContext& rc) {
        maintenance::operation_m(rc.frame, app.ui, rc.store,
                                 [&app](FrameState& fs, store::StoreState& ss, std::string_view path) {
                                     // The user and slot are read from app.users when the check
                                     // runs, not when the table is built.
                                     users::administrator_check(fs, ss, path, app.users.own_user,
                                                                app.users.activity.own_slot);
                                 });
        return false;
    };
    app.operations.sub_index_list = [&app](RunContext& rc) {
        setup::IndexListEnv env{rc.frame, app.ui, rc.store};
        setup::sub_index_list(env);
        return false;
    };
    app.operations.delete_index_list = [&app](RunContext& rc) {
        setup::IndexListEnv env{rc.frame, app.ui, rc.store};
        setup::delete_index_list(env);
        return false;
    };
    app.operations.move_documents = [&app](RunContext& rc) {
        maintenance::operation_t(rc.frame, app.ui, rc.store);
        return false;
    };
    app.operations.label_directories = [&app](RunContext& rc) {
        maintenance::label_directories(rc.frame, app.ui, rc.store);
        return false;
    };
    h.init_modules = [&app](RunContext&) { ui::detect_adapter(app.ui); };
    h.identify_user = [&app](RunContext& rc) { return identify_user_at_start(rc, app); };
    h.locate_index_list = [&app](RunContext& rc, std::string& path) {
        Status st = store::locate_index_list(rc.frame, path, kSelectedPathMax);
        return st;
    };
    h.query_state = [&app](RunContext& rc, int& state, std::string& message) {
        Status st = store::query_state(rc.frame, rc.store, rc.store.selected_path, state, message);
        // Stored whatever the status is, so the store's state is the one just queried even when
        // start-up refuses it.
        rc.store.state = state;
        return st;
    };
    h.read_control_record = [&app](RunContext& rc, uint16_t& rel_no, uint16_t& control_word) {
        store::RecordResult st = store::read_both_copies(rc.frame, rc.store);
        rel_no = store::cr_get(rc.store.working, store::Cw::rel_no);
        control_word = store::cr_get(rc.store.working, store::Cw::control_word);
        read_colors(rc, app);
        return st;
    };
    h.resume_removal = [](RunContext& rc, int state, std::string& message) {
        return resume_removal(rc, state, message);
    };
    h.read_terminal_profile = [&app](RunContext& rc) {
        return ui::read_terminal_profile(rc.frame, app.ui, rc.store.selected_path);
    };
    h.parse_terminal_profile = [&app](RunContext& rc, bool) {
        // A profile that was not read holds the built-in one; a refused one
        // is reported by the parser and replaced by the built-in one.
        ui::parse_terminal_profile(rc.frame, app.ui);
        // This must precede the keyboard mode, which follows the terminal_mode of the chosen
        // display.
        ui::choose_display(app.ui, store::cr_get(rc.store.working, store::Cw::misc));
        dos::keyboard_mode(app.ui.display.terminal_mode ? dos::KeyboardMode::kTerminal : dos::KeyboardMode::kPc);
    };
    h.scan_file_set = [&app](RunContext& rc, uint16_t& qd5_paragraphs) {
        return store::scan_for_startup(rc.frame, rc.store, qd5_paragraphs);
    };
    h.reserve_screen_text = [&app](RunContext&, uint16_t paragraphs, uint16_t& free_paragraphs) {
        uint16_t segment = 0, largest = 0;
        if (dos::allocate_memory(paragraphs, segment, largest) != dos::kOk) {
            // With 300 paragraphs asked for and 200 in the largest free block, start-up gets 200
            // for its memory message and app.ui keeps its old segment.
            free_paragraphs = largest;
            return Status{kStatusNoMemory};
        }
        app.ui.screen_text_segment = segment;
        return Status{kStatusOk};
    };
    h.load_screen_text = [&app](RunContext& rc) {
        // Loads into the segment the reservation step stored, so that step has to succeed first.
        return ui::load_screen_text_file(rc.frame, app.ui, rc.store.selected_path, app.ui.screen_text_segment);
    };
    h.screen_text_line = [&app](RunContext&, int line) { return ui::screen_line_as_stored(app.ui, line); };
    h.send_init_string = [&app](RunContext&) { ui::send_init_string(app.ui); };
    h.setup_screen = [&app](RunContext& rc) {
        if (!app.ui.display.terminal_mode) ui::hide_cursor(app.ui);
        // Rows count from 0: a screen of 25 rows is cleared from 0 to 24.
        ui::clear_rows(app.ui, ui::kAreaScreen, 0, app.ui.display.screen_rows - 1);
        // Start-up draws the title bar through this pointer right after this step and skips it
        // while the pointer is null. It refers into app.
        rc.frame.screen = &app.port;
    };
    h.show_underline_cursor = [&app](RunContext&) { ui::underline_cursor(app.ui); };
    h.register_activity = [&app](RunContext& rc, char letter, bool check_others) {
        return register_activity(rc, app, letter, check_others);
    };
    // The loop ends once app.menu.leave_menu is set, and nothing here resets it, so one App serves
    // one run.
    h.main_menu = [&app](RunContext& rc) { main_menu(rc, app.ui, app.menu, app.operations); };
    h.hide_cursor = [&app](RunContext&) {
        if (!app.ui.display.terminal_mode) ui::hide_cursor(app.ui);
    };
    h.restore_screen = [&app](RunContext&) {
        // Abort_program runs this step too, without the hide_cursor step before it. A terminal
        // gets its control string; otherwise the PC text mode is set, 3 for colour and 7 for
        // monochrome. The reset string follows in both cases.
        if (app.ui.display.terminal_mode) dos::console_write(app.ui.profile.control[10]);
        else ui::set_display_mode(app.ui, app.ui.display.color_adapter ? 3 : 7);
        ui::send_reset_string(app.ui);
    };
    h.clear_whole_screen = [&app](RunContext&) { ui::clear_screen(app.ui); };
    return h;
}

}  // namespace qd
