// Whole files through the file layer, for the tables of this folder that are
// written or read in one piece.
#pragma once

#include <string>
#include <string_view>

#include "core/status.h"

namespace qd {
struct FrameState;
}

namespace qd::maintenance {

// dir + name, with a '\' between them unless dir is empty or ends in ':' or '\'.
std::string file_in(std::string_view dir, std::string_view name);

// Creates (truncating) the file and writes the bytes in pieces a DOS write
// takes. 0, or the status of the create, write or close that failed; a short
// write (full disk) gives 100 + 39.
Status write_whole_file(FrameState& fs, std::string_view path, std::string_view bytes);

// Reads the file from its start, at most `limit` bytes. 0, or the status of
// the open or read that failed.
Status read_whole_file(FrameState& fs, std::string_view path, size_t limit, std::string& bytes);

}  // namespace qd::maintenance
