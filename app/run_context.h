// The run context of qdutil: the program-wide state of one run. Each module
// owns its part; start-up and the main menu pass the whole context along, so
// a test can build a fresh one.
#pragma once

#include <cstdint>
#include <string>

#include "core/command_line.h"
#include "core/frame_state.h"
#include "platform/dos.h"
#include "store/store_state.h"

namespace qd {

struct StartupHooks;

struct RunContext {
    FrameState frame;
    CommandLine command_line;
    // Where the index list is and its state letter: the one home of the
    // selected path and the index state for start-up, menu and operations.
    store::StoreState store;

    // What start-up learned of the index list, as the store's hooks gave it.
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

    const StartupHooks* hooks = nullptr;   // set while start-up runs, for abort_program
};

}  // namespace qd
