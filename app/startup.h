// The life of qdutil from entry to the main menu and from the menu to exit.
// The frame does the order, the messages and the exit codes; each step that
// belongs to another module is a hook. An empty hook is a step skipped, except
// where a note says otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/run_context.h"
#include "core/status.h"
#include "store/control_record.h"

namespace qd {

struct StartupHooks {
    // 1: initialise every module once, each after the modules it uses.
    std::function<void(RunContext&)> init_modules;
    // 4: identify the user with the command-line path, wait while the list is changed, register
    // activity `u` with the check for other users. Non-zero ends at once (shown unless 1).
    std::function<Status(RunContext&)> identify_user;
    // 8: locate the index list; the path is replaced by the one found. Empty: nothing is found.
    std::function<Status(RunContext&, std::string& path)> locate_index_list;
    // 9: the state letter as 1-26 and the query's message for it.
    std::function<Status(RunContext&, int& state, std::string& message)> query_state;
    // 10: read both copies of the control record; gives rel_no and control_word.
    std::function<store::RecordResult(RunContext&, uint16_t& rel_no, uint16_t& control_word)> read_control_record;
    // 11: complete the removal run that states 22 and 25 say was interrupted. Non-zero: another
    // run is still in it; start-up ends with the message.
    std::function<Status(RunContext&, int state, std::string& message)> resume_removal;
    // 13: read qd6.qdx of the index list. Non-zero: unreadable (the frame reports it; start-up goes on).
    std::function<Status(RunContext&)> read_terminal_profile;
    // 14: parse the profile (a built-in PC-display profile when it was not read); retrace decision.
    std::function<void(RunContext&, bool profile_read)> parse_terminal_profile;
    // 15: the file-set scan over all fifteen entries; gives the size of qd5.qdx in paragraphs.
    // Non-zero ends start-up without a message (the scan has reported it).
    std::function<Status(RunContext&, uint16_t& qd5_paragraphs)> scan_file_set;
    // 16: reserve exactly that many paragraphs for the screen text; non-zero: too little, with the free size.
    std::function<Status(RunContext&, uint16_t paragraphs, uint16_t& free_paragraphs)> reserve_screen_text;
    // 17: load qd5.qdx into the block as screen text table 1. Non-zero ends start-up silently.
    std::function<Status(RunContext&)> load_screen_text;
    // 18, 19, 22, 23: a line of screen text table 1 (1-based) as it stands: the
    // standard messages keep the blank that a file name follows.
    std::function<std::string(RunContext&, int line)> screen_text_line;
    // 19: send the terminal's initialisation string.
    std::function<void(RunContext&)> send_init_string;
    // 22: hide the cursor on a direct-video display, clear the profile's screen rows, install
    // the ScreenPort in rc.frame.screen.
    std::function<void(RunContext&)> setup_screen;
    // 23: the underline cursor.
    std::function<void(RunContext&)> show_underline_cursor;
    // 24 and leaving 4: register the activity under a letter (`u`, or `x` for idle).
    std::function<Status(RunContext&, char letter, bool check_others)> register_activity;
    // The main menu loop; returns when the user leaves.
    std::function<void(RunContext&)> main_menu;
    // Leaving 1: hide the cursor on a direct-video display.
    std::function<void(RunContext&)> hide_cursor;
    // Leaving 3 and abort_program: the terminal's tenth control string or the video mode,
    // then the reset string.
    std::function<void(RunContext&)> restore_screen;
    // Leaving 5: rows 0-24 cleared to attribute 7 (0 in a graphics mode).
    std::function<void(RunContext&)> clear_whole_screen;
};

// Runs start-up, the main menu and leaving. Returns the exit code (0); the
// refused command line returns 1, and so does a start without a terminal for
// the screen (told on the error output, the activity set idle) when console
// mode would end. Ctrl-Break ends the process through abort_program.
uint8_t run_utility(RunContext& rc, const StartupHooks& hooks, std::string_view command_tail);

// Restores the handlers that were replaced and the screen, then ends the
// program with exit code 1. Installed as the Ctrl-Break handler.
[[noreturn]] void abort_program(RunContext& rc);

}  // namespace qd
