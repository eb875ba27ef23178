// The run context of qdutil: the program-wide state of one run. Each module
// owns its part; start-up and the main menu pass the whole context along, so
// a test can build a fresh one.
#pragma once

#include <cstdint>
#include <string>

#include "frame/command_line.h"
#include "frame/frame_state.h"
#include "platform/dos.h"

namespace qd {

struct StartupHooks;

struct RunContext {
    FrameState frame;
    CommandLine command_line;
    std::string selected_path;     // lower-cased index-list path, at most 99 characters

    // What start-up learned of the index list, as the store's hooks gave it.
    int index_state = 0;           // 1-26, the state letter a-z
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
