/*
 * Writes single lines to standard output and ends the program, storing the exit code in the frame
 * state beforehand.
 */
#include "store/console.h"

#include <string>

#include "core/frame_state.h"
#include "platform/dos.h"

namespace qd::store {

void console_line(FrameState& fs, std::string_view text) {
    (void)fs;
    std::string line(text);
    line += '\n';
    dos::console_write(line);
}

void end_program(FrameState& fs, uint8_t code) {
    fs.exit_code = code;
    dos::terminate(code);
}

}  // namespace qd::store
