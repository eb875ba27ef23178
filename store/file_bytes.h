// Whole files through the file layer, for the store's files that are written
// or read in one piece.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/status.h"

namespace qd {
struct FrameState;
}

namespace qd::store {

// Creates (truncating) the file and writes the bytes in pieces a DOS write
// takes. 0, or the status of the create, write or close that failed; a short
// write (full disk) gives 100 + 39.
Status write_whole_file(FrameState& fs, std::string_view path, std::string_view bytes);

// Reads the file from its start, at most `limit` bytes. 0, or the status of
// the open or read that failed.
Status read_whole_file(FrameState& fs, std::string_view path, size_t limit, std::string& bytes);

}  // namespace qd::store
