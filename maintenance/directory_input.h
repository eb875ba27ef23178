// The directory input: one line on which a directory path is typed, with its
// result codes. Used by the move of an index list and the move of a document
// directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qd {
struct FrameState;
}

namespace qd::ui {
struct UiState;
}

namespace qd::maintenance {

// Result codes of the directory input.
enum DirCode : int {
    kDirNew = 0,          // names no existing directory or file
    kDirCancelled = 1,
    kDirExisting = 2,     // an existing directory or file; or a bare drive not at its root
    kDirDriveAtRoot = 3,  // a bare drive whose current directory is its root
    kDirRoot = 4,         // typed as letter, colon, backslash
    kDirCurrent = 5,      // empty input: the current directory
};

constexpr size_t kDirInputMax = 64;

// Whether a key may be typed into the field; `stored` is the character kept
// (capital letters kept as small ones).
bool directory_input_accepts(uint8_t key, char& stored);

// The current directory of the current drive as a path: drive letter, colon,
// backslash and the directory, in small letters ("c:\qd"; "c:\" at the root).
std::string current_directory_path(FrameState& fs);

// What an accepted input names: the code and the path (completed as the
// field shows it afterwards).
int resolve_directory_input(FrameState& fs, std::string_view input, std::string& path);

// Asks for a directory on `row` of area 1 after the centred prompt `prompt_line`
// of screen text table 1; at most `max_length` characters (64 at most) are
// taken. Returns the code; `path` is set unless the input was cancelled.
int directory_input(FrameState& fs, ui::UiState& ui, int row, int prompt_line, size_t max_length,
                    std::string& path);

}  // namespace qd::maintenance
