// The index-list register qd8.qdx of the program directory as the sub index
// list, delete and program-move screens change it: read whole, changed as
// lines, and put back in one step so that a stop in between leaves the old
// register whole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"

namespace qd {
struct FrameState;
}

namespace qd::setup {

constexpr std::string_view kRegisterName = "qd8.qdx";
constexpr std::string_view kRegisterScratch = "qd8t.qdx";

// Reads dir + qd8.qdx whole (at most 65535 bytes). A missing register is an
// empty one (0); otherwise the file layer's status of the open or read.
qd::Status read_register_bytes(qd::FrameState& fs, std::string_view dir, std::string& bytes);

// Its lines: split at CR and LF, empty lines dropped, reading stops at an
// end-of-file character (1Ah). Lines are kept whole whatever their length.
std::vector<std::string> register_lines(std::string_view bytes);

// A register path compared as the screens compare it: lower case, without
// its trailing backslash.
std::string register_key(std::string_view line);

// The bytes of a register: every line with one trailing backslash and CR LF.
std::string register_bytes(const std::vector<std::string>& lines);

// Writes `bytes` into dir + qd8t.qdx, every write checked, and puts it in the
// place of dir + qd8.qdx in one step. 0; else the status of the write or the
// replace that failed, the old register untouched and qd8t.qdx removed.
qd::Status replace_register(qd::FrameState& fs, std::string_view dir, std::string_view bytes);

// Adds one line (with CR LF) at the end of dir + qd8.qdx, after a line end
// when the last line had none, and through replace_register.
qd::Status append_register_line(qd::FrameState& fs, std::string_view dir, std::string_view line);

}  // namespace qd::setup
