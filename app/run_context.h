// The run context of qdutil: the program-wide state of one run. Each module
// owns its part; start-up, the main menu and the operations are handed the
// parts they work on, so a test can build a fresh run.
#pragma once

#include <cstdint>
#include <string>

#include "app/menu_state.h"
#include "core/command_line.h"
#include "core/frame_state.h"
#include "platform/dos.h"
#include "store/store_state.h"
#include "ui/ui_state.h"
#include "users/identify.h"

namespace qd {

class StartupSteps;

struct RunContext {
    RunContext() = default;
    // The screen's port and the Ctrl-Break handler point into the run: never copied.
    RunContext(const RunContext&) = delete;
    RunContext& operator=(const RunContext&) = delete;

    FrameState frame;
    CommandLine command_line;
    // Where the index list is, its state letter and its control record: the
    // selected list the menu works on and the current one the activity is
    // registered by (store/store_state.h says where each is set).
    store::StoreState store;
    // The screen: its texts, the display and the terminal profile, the keys.
    ui::UiState ui;
    // Who is working, and this run's record in the activity file.
    users::UserRun users;
    MenuState menu;
    MenuOperations operations = utility_operations();

    // What start-up learned of the index list, as its steps gave it.
    bool control_record_read = false;
    uint16_t rel_no = 0;
    uint16_t control_word = 0;
    uint16_t qd5_paragraphs = 0;   // size of the screen text file
    bool profile_read = false;

    std::string line46;            // line 46 of table 1 with one trailing blank, for the menu operations
    std::string menu_prompt;       // line 8 of table 1 with one trailing blank

    // Handlers replaced at start-up; restored from exactly what was replaced.
    bool break_replaced = false;
    bool criterr_replaced = false;
    dos::BreakHandler saved_break_handler;
    dos::CriterrHandler saved_criterr_handler;

    StartupSteps* steps = nullptr;   // set while the utility runs, for the menu and abort_program
};

}  // namespace qd
