// The files a new, empty index list is created with (next to those copied
// from the program directory), each with the bytes the other programs of the
// suite expect of an index list that holds no files yet.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"

namespace qd {
struct FrameState;
}

namespace qd::setup {

struct NewIndexFile {
    std::string_view name;
    std::string bytes;
};

// In the order they are created: qdd1, qd0, qd10, qd11, qd14, qd2, qd3, qdi1,
// qd4 (the users list, created between qd11 and qd14 in network mode, is
// made by the users module).
std::vector<NewIndexFile> new_index_files();

// Creates them all in dir (each truncated if it exists). 0, or the file
// layer's status of the first file that failed; the others are still made.
qd::Status write_new_index_files(qd::FrameState& fs, std::string_view dir);

}  // namespace qd::setup
