// Console lines and the direct program end of the store's fatal paths.
#pragma once

#include <cstdint>
#include <string_view>

namespace qd {
struct FrameState;
}

namespace qd::store {

// One line on the standard output, whatever the display mode.
void console_line(FrameState& fs, std::string_view text);
// Ends the program at once with `code` (the platform's exit hooks restore
// the display).
[[noreturn]] void end_program(FrameState& fs, uint8_t code);

}  // namespace qd::store
