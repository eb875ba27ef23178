// The life of qdutil from entry to the main menu and from the menu to exit.
// The frame does the order, the messages and the exit codes; each step that
// belongs to another module is a step of StartupSteps, which the utility
// takes from its one implementation (UtilitySteps, app/steps.h) and a test
// from a fake of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/run_context.h"
#include "core/status.h"
#include "store/control_record.h"

namespace qd {

class StartupSteps {
public:
    virtual ~StartupSteps() = default;

    // 1: initialise every module once, each after the modules it uses.
    virtual void init_modules(RunContext& rc) = 0;
    // 4: identify the user with the command-line path, wait while the list is changed, register
    // activity `u` with the check for other users. Non-zero ends at once (shown unless 1).
    virtual Status identify_user(RunContext& rc) = 0;
    // 8: locate the index list; the path is replaced by the one found.
    virtual Status locate_index_list(RunContext& rc, std::string& path) = 0;
    // 9: the state letter as 1-26 and the query's message for it.
    virtual Status query_state(RunContext& rc, int& state, std::string& message) = 0;
    // 10: read both copies of the control record; gives rel_no and control_word.
    virtual store::RecordResult read_control_record(RunContext& rc, uint16_t& rel_no, uint16_t& control_word) = 0;
    // 11: complete the removal run that states 22 and 25 say was interrupted. Non-zero: another
    // run is still in it; start-up ends with the message.
    virtual Status resume_removal(RunContext& rc, int state, std::string& message) = 0;
    // 13: read qd6.qdx of the index list. Non-zero: unreadable (the frame reports it; start-up goes on).
    virtual Status read_terminal_profile(RunContext& rc) = 0;
    // 14: parse the profile (a built-in PC-display profile when it was not read); retrace decision.
    virtual void parse_terminal_profile(RunContext& rc, bool profile_read) = 0;
    // 15: the file-set scan over all fifteen entries; gives the size of qd5.qdx in paragraphs.
    // Non-zero ends start-up without a message (the scan has reported it).
    virtual Status scan_file_set(RunContext& rc, uint16_t& qd5_paragraphs) = 0;
    // 16: reserve exactly that many paragraphs for the screen text; non-zero: too little, with the free size.
    virtual Status reserve_screen_text(RunContext& rc, uint16_t paragraphs, uint16_t& free_paragraphs) = 0;
    // 17: load qd5.qdx into the block as screen text table 1. Non-zero ends start-up silently.
    virtual Status load_screen_text(RunContext& rc) = 0;
    // 18, 19, 22, 23: a line of screen text table 1 (1-based) as it stands: the
    // standard messages keep the blank that a file name follows.
    virtual std::string screen_text_line(RunContext& rc, int line) = 0;
    // 19: send the terminal's initialisation string.
    virtual void send_init_string(RunContext& rc) = 0;
    // 22: hide the cursor on a direct-video display, clear the profile's screen rows, install
    // the ScreenPort in rc.frame.screen.
    virtual void setup_screen(RunContext& rc) = 0;
    // 23: the underline cursor.
    virtual void show_underline_cursor(RunContext& rc) = 0;
    // 24, before every menu operation, and leaving 4: register the activity under a letter
    // (`u`, or `x` for idle).
    virtual Status register_activity(RunContext& rc, char letter, bool check_others) = 0;
    // The main menu loop; returns when the user leaves.
    virtual void main_menu(RunContext& rc) = 0;
    // Leaving 1: hide the cursor on a direct-video display.
    virtual void hide_cursor(RunContext& rc) = 0;
    // Leaving 3 and abort_program: the terminal's tenth control string or the video mode,
    // then the reset string.
    virtual void restore_screen(RunContext& rc) = 0;
    // Leaving 5: rows 0-24 cleared to attribute 7 (0 in a graphics mode).
    virtual void clear_whole_screen(RunContext& rc) = 0;
};

// Runs start-up, the main menu and leaving. Returns the exit code (0); the
// refused command line returns 1, and so does a start without a terminal for
// the screen (told on the error output, the activity set idle) when console
// mode would end. Ctrl-Break ends the process through abort_program.
uint8_t run_utility(RunContext& rc, StartupSteps& steps, std::string_view command_tail);

// Restores the handlers that were replaced and the screen, then ends the
// program with exit code 1. Installed as the Ctrl-Break handler.
[[noreturn]] void abort_program(RunContext& rc);

}  // namespace qd
