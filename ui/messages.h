// The routines that show the standard messages: one line on the standard
// output in console mode, a screen row (style 3, 2 seconds or until a key is
// waiting) otherwise. The texts, kinds and flags are the core's
// (core/messages.h); only the screens and the programs show them.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/messages.h"
#include "core/status.h"

namespace qd {
struct FrameState;
}

namespace qd::ui {

void show_message(FrameState& fs, std::string_view text);
// Standard message 4 (kFileMissingOrDamaged) or 5 (kFileNotSaved) and the
// name, on row 1.
void show_file_error(FrameState& fs, int kind, std::string_view file_name);
// The configurable report: flags, destination and pause by their names in
// core/messages.h. kReportEndsProgram ends the program with exit code 1.
void report_file_error(FrameState& fs, int kind, uint16_t flags, int destination, int pause,
                       std::string_view file_name);
void show_memory_shortage(FrameState& fs, uint16_t location, uint16_t free_paragraphs,
                          uint16_t needed_paragraphs);
// The status reporter: a code of any family shows by its number.
void report_status(FrameState& fs, Status code);

}  // namespace qd::ui
