// The index-list register qd8.qdx of the program directory: one index-list
// directory a line, each with its trailing backslash and CR LF. Its one
// reader and writer: the sub index list, delete, program move, the batch-file
// rewrite of a move, the drive change of the documents, the users editor and
// the tools all read and write it here. Read whole, changed as lines, and put
// back in one step, so that a stop in between leaves the old register whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_names.h"
#include "core/status.h"
#include "platform/dos.h"

namespace qd {
struct FrameState;
}

namespace qd::store {

// The most bytes a register may hold: tens of thousands of index lists. A
// longer file is refused whole, never cut to what fits.
constexpr size_t kRegisterMax = size_t{4} << 20;
// Its status (100 + DOS error 8: there is no room to hold it).
constexpr Status kRegisterTooLong = status_from_dos(dos::kNotEnoughMemory);

// Reads dir + qd8.qdx whole. A missing register is an empty one: 0, and
// `found` (when given) false. Otherwise the file layer's status of the open
// or read, or kRegisterTooLong, with `bytes` empty.
Status read_register_bytes(FrameState& fs, std::string_view dir, std::string& bytes, bool* found = nullptr);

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
Status replace_register(FrameState& fs, std::string_view dir, std::string_view bytes);

// Adds one line (with CR LF) at the end of dir + qd8.qdx, after a line end
// when the last line had none, and through replace_register. A register that
// cannot be read whole is left as it is (its status).
Status append_register_line(FrameState& fs, std::string_view dir, std::string_view line);

}  // namespace qd::store
