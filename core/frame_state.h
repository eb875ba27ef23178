// The frame's part of the run context: display mode, the standard message
// table, the file layer's critical-error state and the exit code.
#pragma once

#include <cstdint>
#include <string>

#include "core/decisions.h"
#include "core/file_layer.h"
#include "core/screen_port.h"

namespace qd {

struct FrameState {
    bool console_mode = true;
    std::string standard_messages[16];
    FileLayer file_layer;
    ScreenPort* screen = nullptr;       // set when the full screen is up
    Decisions* decisions = nullptr;     // the program's answers (none: a script's)
    std::string user_name;              // the current user (filled by user identification)
    uint8_t exit_code = 0;
};

}  // namespace qd
