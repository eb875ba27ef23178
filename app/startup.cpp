#include "app/startup.h"

#include <cstdio>
#include <string>

#include "core/dos_path.h"
#include "core/file_layer.h"
#include "core/file_names.h"
#include "core/messages.h"
#include "core/screen_port.h"
#include "platform/dos.h"
#include "platform/video.h"
#include "store/locate.h"
#include "store/paths.h"
#include "store/state_letter.h"
#include "ui/decisions.h"
#include "ui/terminal_profile.h"
#include "ui/messages.h"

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
// A list without a state file: said on the console with the path
// looked at, and the program ends at once with exit code 1.
uint8_t end_without_state_file(RunContext& rc, std::string_view path) {
    console_line("");
    console_line(fetch_message(90, Msg::StateNotFound));
    console_line(fetch_message(90, Msg::StateNowCalled) + std::string(path));
    console_line("");
    rc.frame.exit_code = 1;
    return 1;
}

uint8_t end_startup(RunContext& rc, StartupSteps& steps, std::string_view message) {
    if (!message.empty()) console_line(message);
    steps.register_activity(rc, 'x', false);
    return 0;
}

// Leaving after the main menu loop (or a failed activity check before it).
uint8_t leave(RunContext& rc, StartupSteps& steps) {
    steps.hide_cursor(rc);
    restore_handlers(rc);
    steps.restore_screen(rc);
    steps.register_activity(rc, 'x', false);
    steps.clear_whole_screen(rc);
    return 0;
}

// The main menu routine as its steps, in the order start-up takes them: the
// preamble brings the index list up in console mode, then the full screen is
// taken over and the main menu runs. A step that fails keeps the message the
// preamble ends with; a step that has said all there is to say leaves it empty.
class MenuRoutine {
public:
    MenuRoutine(RunContext& rc, StartupSteps& steps) : rc_(rc), steps_(steps), fs_(rc.frame) {}

    uint8_t run();

private:
    void select_index_list();
    bool locate_index_list();
    bool query_state();
    bool read_control_record();
    bool resume_removal();
    bool check_release();
    void read_terminal_profile();
    bool scan_file_set();
    bool load_screen_text();
    void take_standard_messages();
    bool display_usable();
    void prepare_terminal();
    void install_handlers();
    void take_over_screen();
    void run_main_menu();

    RunContext& rc_;
    StartupSteps& steps_;
    FrameState& fs_;
    std::string end_message_;   // what an early end of the preamble writes
    bool state_file_missing_ = false;
    bool path_too_long_ = false;
};

uint8_t MenuRoutine::run() {
    load_standard_messages(fs_);
    select_index_list();
    if (!locate_index_list()) {
        if (!path_too_long_) return end_startup(rc_, steps_, end_message_);
        // Ends at once, as a command line that is too long.
        console_line(fetch_message(90, Msg::PathTooLong));
        rc_.frame.exit_code = 1;
        return 1;
    }
    if (!query_state())
        return state_file_missing_ ? end_without_state_file(rc_, rc_.store.selected_path)
                                   : end_startup(rc_, steps_, end_message_);
    if (!read_control_record() || !resume_removal() || !check_release()) return end_startup(rc_, steps_, end_message_);
    read_terminal_profile();
    if (!scan_file_set() || !load_screen_text()) return end_startup(rc_, steps_, end_message_);
    take_standard_messages();
    if (!display_usable()) {
        end_startup(rc_, steps_, "");
        return 1;
    }
    prepare_terminal();
    install_handlers();
    take_over_screen();
    run_main_menu();
    return leave(rc_, steps_);
}

// The command-line path, lower-cased and cut, is the list looked for; the
// search is told on the console.
void MenuRoutine::select_index_list() {
    rc_.store.selected_path = store::cut(lower_ascii(rc_.command_line.index_path), store::kSelectedPathMax);
    if (!rc_.store.selected_path.empty())
        console_line(fetch_message(90, Msg::Searching) + rc_.store.selected_path);
}

bool MenuRoutine::locate_index_list() {
    Status st = steps_.locate_index_list(rc_, rc_.store.selected_path);
    if (st == kStatusOk) return true;
    path_too_long_ = st == store::kLocatePathTooLong;
    end_message_ = standard_message(fs_, 3);
    return false;
}

// The list found is the one this run works on from here: the activity is
// registered by its path. The utility starts on a free or readable list, or
// on one whose removal it stopped itself; the state query says why it does
// not on any other.
bool MenuRoutine::query_state() {
    store::set_current_path(rc_.store, rc_.store.selected_path);
    std::string message;
    int state = 0;
    Status st = steps_.query_state(rc_, state, message);
    rc_.store.state = state;
    if (st == kStatusOk && store::accepted_at_start(state)) return true;
    state_file_missing_ = st == store::kStateFileMissing;
    end_message_ = message;
    return false;
}

bool MenuRoutine::read_control_record() {
    if (steps_.read_control_record(rc_, rc_.rel_no, rc_.control_word) != store::RecordResult::kOk) {
        end_message_ = standard_message(fs_, 4) + std::string(kControlRecordName);
        return false;
    }
    rc_.control_record_read = true;
    return true;
}

// A removal that was stopped is completed before anything else happens.
bool MenuRoutine::resume_removal() {
    if (!store::removal_stopped(rc_.store.state)) return true;
    std::string message;
    if (steps_.resume_removal(rc_, rc_.store.state, message) == kStatusOk) return true;
    end_message_ = message;
    return false;
}

// Lists written before release 2 have another record format.
bool MenuRoutine::check_release() {
    if (!rc_.control_record_read || rc_.rel_no > 1) return true;
    end_message_ = standard_message(fs_, 0) + fetch_message(90, Msg::WrongVersion);
    return false;
}

// A profile that cannot be read is reported and the built-in one parsed.
void MenuRoutine::read_terminal_profile() {
    rc_.profile_read = steps_.read_terminal_profile(rc_) == kStatusOk;
    if (!rc_.profile_read) ui::report_unusable_profile(fs_);
    steps_.parse_terminal_profile(rc_, rc_.profile_read);
}

// A failed scan has reported itself: the preamble ends silently.
bool MenuRoutine::scan_file_set() {
    return steps_.scan_file_set(rc_, rc_.qd5_paragraphs) == kStatusOk;
}

// Exactly the screen text file's size is reserved, then the file loaded;
// a failed load has sounded the bell and ends silently.
bool MenuRoutine::load_screen_text() {
    uint16_t free_paragraphs = 0;
    if (steps_.reserve_screen_text(rc_, rc_.qd5_paragraphs, free_paragraphs) != kStatusOk) {
        end_message_ = build_memory_message(fs_, 11, rc_.qd5_paragraphs, free_paragraphs, 90);
        return false;
    }
    return steps_.load_screen_text(rc_) == kStatusOk;
}

// The screen text file's standard messages replace the built-in ones.
void MenuRoutine::take_standard_messages() {
    std::string lines[16];
    for (int i = 0; i < 16; ++i) lines[i] = steps_.screen_text_line(rc_, 149 + i);   // standard messages 0-15
    reload_standard_messages(fs_, lines);
    // From here on a critical error asks in the screen text file's words.
    fs_.file_layer.drive_prompt = with_one_trailing_blank(steps_.screen_text_line(rc_, kLineDrivePrompt));
}

// Console mode would end here. Without a terminal on standard input and
// output the screen would go unseen and keys act blind: the run ends before
// anything is drawn or read, with one line on the error output.
bool MenuRoutine::display_usable() {
    std::string why;
    if (dos::display_usable(why)) return true;
    std::fprintf(stderr, "qdutil: %s\n", why.c_str());
    return false;
}

// The no-files message kept for the menu's operations; the terminal set up.
void MenuRoutine::prepare_terminal() {
    rc_.line46 = with_one_trailing_blank(steps_.screen_text_line(rc_, kLineNoFiles));
    steps_.send_init_string(rc_);
}

// The control record says which of Ctrl-Break and the critical error the
// utility handles itself; the handlers replaced are kept for leaving.
void MenuRoutine::install_handlers() {
    if (rc_.control_word & 64) {
        rc_.saved_break_handler = dos::get_break_handler();
        rc_.break_replaced = true;
        // The handler outlives this routine: it holds the run, not the routine.
        dos::set_break_handler([rc = &rc_] { abort_program(*rc); });
    }
    if (rc_.control_word & 1) {
        rc_.saved_criterr_handler = dos::get_criterr_handler();
        rc_.criterr_replaced = true;
        dos::set_criterr_handler(make_criterr_handler(fs_));
    }
}

// Console mode ends: the screen is cleared, the title bar shown, the menu
// prompt taken and the underline cursor shown.
void MenuRoutine::take_over_screen() {
    fs_.console_mode = false;
    steps_.setup_screen(rc_);
    if (fs_.screen) {
        std::string title = steps_.screen_text_line(rc_, kLineTitle);
        title.resize(kScreenWidth, ' ');
        fs_.screen->show_at(kTitleRow, 0, title, kStyleHighlight);
    }
    rc_.menu_prompt = with_one_trailing_blank(steps_.screen_text_line(rc_, kLineMenuPrompt));
    steps_.show_underline_cursor(rc_);
}

// The activity record must still be this run's own: if it is not, that is
// reported and the menu is never drawn.
void MenuRoutine::run_main_menu() {
    Status st = steps_.register_activity(rc_, 'u', false);
    if (st != kStatusOk) ui::report_status(fs_, st);
    else steps_.main_menu(rc_);
}

}  // namespace

uint8_t run_utility(RunContext& rc, StartupSteps& steps, std::string_view command_tail) {
    rc.steps = &steps;
    // The waits, the question about the user's own record and the drive
    // prompt are the utility's to show and answer.
    if (rc.frame.decisions == nullptr) rc.frame.decisions = &ui::utility_decisions();
    steps.init_modules(rc);

    rc.frame.console_mode = true;
    load_standard_messages(rc.frame);

    if (parse_command_line(command_tail, rc.command_line) != kStatusOk) {
        console_line(fetch_message(90, Msg::PathTooLong));
        rc.frame.exit_code = 1;
        rc.steps = nullptr;
        return 1;
    }

    Status st = steps.identify_user(rc);
    if (st == store::kStateFileMissing) {
        rc.steps = nullptr;
        return end_without_state_file(rc, rc.command_line.index_path);
    }
    if (st != kStatusOk) {
        if (st != kStatusBusy) ui::report_status(rc.frame, st);
        rc.steps = nullptr;
        rc.frame.exit_code = 0;
        return 0;
    }
    uint8_t code = MenuRoutine(rc, steps).run();
    rc.frame.exit_code = code;
    rc.steps = nullptr;
    return code;
}

void abort_program(RunContext& rc) {
    restore_handlers(rc);
    if (rc.steps) rc.steps->restore_screen(rc);
    rc.frame.exit_code = 1;
    dos::terminate(1);
}

}  // namespace qd
