#include "app/startup.h"

#include <string>

#include "core/dos_path.h"
#include "core/file_layer.h"
#include "core/file_names.h"
#include "core/messages.h"
#include "core/screen_port.h"
#include "platform/dos.h"
#include "store/locate.h"
#include "store/paths.h"
#include "store/state_letter.h"

namespace qd {
namespace {

// Screen text lines start-up takes: the title bar, the menu prompt, the
// critical-error prompt and the no-files message kept for the menu's
// operations; lines 149-164 refill the standard messages.
constexpr int kLineTitle = 1, kLineMenuPrompt = 8, kLineDrivePrompt = 146, kLineNoFiles = 46;

void console_line(std::string_view text) {
    std::string line(text);
    line += '\n';
    dos::console_write(line);
}

std::string with_one_trailing_blank(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    text += ' ';
    return text;
}

std::string table_line(RunContext& rc, const StartupHooks& h, int line) {
    return h.screen_text_line ? h.screen_text_line(rc, line) : std::string();
}

void restore_handlers(RunContext& rc) {
    if (rc.break_replaced) {
        dos::set_break_handler(rc.saved_break_handler);
        rc.break_replaced = false;
    }
    if (rc.criterr_replaced) {
        dos::set_criterr_handler(rc.saved_criterr_handler);
        rc.criterr_replaced = false;
    }
}

// An early end of the preamble: the message as a console line, then the
// activity marked idle. The screen is not cleared: it was never taken over,
// and clearing it would wipe the message just written.
uint8_t end_startup(RunContext& rc, const StartupHooks& h, std::string_view message) {
    if (!message.empty()) console_line(message);
    if (h.register_activity) h.register_activity(rc, 'x', false);
    return 0;
}

// Leaving after the main menu loop (or a failed activity check before it).
uint8_t leave(RunContext& rc, const StartupHooks& h) {
    if (h.hide_cursor) h.hide_cursor(rc);
    restore_handlers(rc);
    if (h.restore_screen) h.restore_screen(rc);
    if (h.register_activity) h.register_activity(rc, 'x', false);
    if (h.clear_whole_screen) h.clear_whole_screen(rc);
    return 0;
}

// Steps 5 to 24 (the main menu routine's preamble), the loop and leaving.
uint8_t menu_routine(RunContext& rc, const StartupHooks& h) {
    FrameState& fs = rc.frame;
    load_standard_messages(fs);

    rc.store.selected_path = store::cut(lower_ascii(rc.command_line.index_path), store::kSelectedPathMax);
    if (!rc.store.selected_path.empty()) console_line(fetch_message(90, Msg::Searching) + rc.store.selected_path);

    Status st = h.locate_index_list ? h.locate_index_list(rc, rc.store.selected_path) : store::kLocateNotFound;
    if (st != kStatusOk) return end_startup(rc, h, standard_message(fs, 3));

    if (h.query_state) {
        std::string message;
        int state = 0;
        st = h.query_state(rc, state, message);
        rc.store.state = state;
        if (st != kStatusOk || !store::accepted_at_start(state)) return end_startup(rc, h, message);
    } else {
        rc.store.state = store::kStateFree;
    }

    if (h.read_control_record) {
        st = h.read_control_record(rc, rc.rel_no, rc.control_word);
        if (st != kStatusOk) return end_startup(rc, h, standard_message(fs, 4) + std::string(kControlRecordName));
        rc.control_record_read = true;
    }

    if (store::removal_stopped(rc.store.state) && h.resume_removal) {
        std::string message;
        if (h.resume_removal(rc, rc.store.state, message) != kStatusOk) return end_startup(rc, h, message);
    }

    // Lists written before release 2 have another record format.
    if (rc.control_record_read && rc.rel_no <= 1)
        return end_startup(rc, h, standard_message(fs, 0) + fetch_message(90, Msg::WrongVersion));

    if (h.read_terminal_profile) {
        rc.profile_read = h.read_terminal_profile(rc) == kStatusOk;
        if (!rc.profile_read)
            report_file_error(fs, kFileMissingOrDamaged, kReportKeepsRow24, kReportToOutput, kReportGoesOn,
                              kTerminalProfileName);
    }
    if (h.parse_terminal_profile) h.parse_terminal_profile(rc, rc.profile_read);

    if (h.scan_file_set) {
        st = h.scan_file_set(rc, rc.qd5_paragraphs);
        if (st != kStatusOk) return end_startup(rc, h, {});
    }

    if (h.reserve_screen_text) {
        uint16_t free_paragraphs = 0;
        st = h.reserve_screen_text(rc, rc.qd5_paragraphs, free_paragraphs);
        if (st != kStatusOk)
            return end_startup(rc, h, build_memory_message(fs, 11, rc.qd5_paragraphs, free_paragraphs, 90));
    }
    if (h.load_screen_text) {
        st = h.load_screen_text(rc);
        if (st != kStatusOk) return end_startup(rc, h, {});
    }

    if (h.screen_text_line) {
        std::string lines[16];
        for (int i = 0; i < 16; ++i) lines[i] = h.screen_text_line(rc, 149 + i);   // standard messages 0-15
        reload_standard_messages(fs, lines);
        // From here on a critical error asks in the screen text file's words.
        fs.file_layer.drive_prompt = with_one_trailing_blank(table_line(rc, h, kLineDrivePrompt));
    }

    rc.line46 = with_one_trailing_blank(table_line(rc, h, kLineNoFiles));
    if (h.send_init_string) h.send_init_string(rc);

    if (rc.control_word & 64) {
        rc.saved_break_handler = dos::get_break_handler();
        rc.break_replaced = true;
        dos::set_break_handler([&rc] { abort_program(rc); });
    }
    if (rc.control_word & 1) {
        rc.saved_criterr_handler = dos::get_criterr_handler();
        rc.criterr_replaced = true;
        dos::set_criterr_handler(make_criterr_handler(fs));
    }

    fs.console_mode = false;

    if (h.setup_screen) h.setup_screen(rc);
    if (fs.screen) {
        std::string title = table_line(rc, h, kLineTitle);
        title.resize(kScreenWidth, ' ');
        fs.screen->show_at(kTitleRow, 0, title, kStyleHighlight);
    }
    rc.menu_prompt = with_one_trailing_blank(table_line(rc, h, kLineMenuPrompt));
    if (h.show_underline_cursor) h.show_underline_cursor(rc);

    st = h.register_activity ? h.register_activity(rc, 'u', false) : kStatusOk;
    if (st != kStatusOk) report_status(fs, st);
    else if (h.main_menu) h.main_menu(rc);

    return leave(rc, h);
}

}  // namespace

uint8_t run_utility(RunContext& rc, const StartupHooks& hooks, std::string_view command_tail) {
    rc.hooks = &hooks;
    if (hooks.init_modules) hooks.init_modules(rc);

    rc.frame.console_mode = true;
    load_standard_messages(rc.frame);

    if (parse_command_line(command_tail, rc.command_line) != kStatusOk) {
        console_line(fetch_message(90, Msg::PathTooLong));
        rc.frame.exit_code = 1;
        rc.hooks = nullptr;
        return 1;
    }

    uint8_t code = 0;
    if (hooks.identify_user) {
        Status st = hooks.identify_user(rc);
        if (st != kStatusOk) {
            if (st != kStatusBusy) report_status(rc.frame, st);
            rc.hooks = nullptr;
            rc.frame.exit_code = 0;
            return 0;
        }
    }
    code = menu_routine(rc, hooks);
    rc.frame.exit_code = code;
    rc.hooks = nullptr;
    return code;
}

void abort_program(RunContext& rc) {
    restore_handlers(rc);
    if (rc.hooks && rc.hooks->restore_screen) rc.hooks->restore_screen(rc);
    rc.frame.exit_code = 1;
    dos::terminate(1);
}

}  // namespace qd
