// Finding the index list (a directory holding the terminal profile qd6.qdx)
// and the program directory named by the search line of its qds.bat.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/status.h"

namespace qd {
struct FrameState;
}

namespace qd::store {

struct StoreState;

constexpr size_t kSearchPathMax = 70;
constexpr size_t kCandidateMax = 80;
constexpr size_t kCandidateCount = 14;
constexpr std::string_view kSearchCommand = "qdsearch";

// Where an index list is looked for when no path is given, in this order.
extern const std::array<std::string_view, kCandidateCount> kSearchCandidates;

// Status of locate_index_list.
constexpr Status kLocateAbandoned = family_code(StatusFamily::kLocate, 2);   // the user gave up a critical disk error
constexpr Status kLocateNotFound = family_code(StatusFamily::kLocate, 3);
constexpr Status kLocatePathTooLong = family_code(StatusFamily::kLocate, 4);   // not searched
// Status of program_directory.
constexpr Status kNoSearchBatch = family_code(StatusFamily::kSearchBatch, 2);
constexpr Status kNoSearchLine = family_code(StatusFamily::kSearchBatch, 100);

// Searches for qd6.qdx in `path` alone, or in the candidate table when `path`
// is empty. Found: 0 and `path` becomes the candidate (cut to `max_length`).
// A path longer than 70 characters is not searched: kLocatePathTooLong (the
// utility says so and ends with exit code 1). `searches`, when given,
// receives the number of directory searches made.
Status locate_index_list(FrameState& fs, std::string& path, size_t max_length,
                         int* searches = nullptr);

// The start of the main menu: the command-line path lowered and cut into the
// selected index-list path, then located (status as locate_index_list).
Status locate_selected(FrameState& fs, StoreState& ss, std::string_view command_line_path);

// The search-line reader of qds.bat, fed the file's bytes in any pieces.
// Lines (at most 255 characters; the rest of a longer line is skipped) are
// cleaned of NUL, LF, VT, FF and CR, lowered and trimmed of blanks and tabs;
// the first whose first word is "qdsearch" is the search line, and the
// program directory is what follows its second word. Reading stops at an
// end-of-file character (1Ah) as for any text file.
struct SearchLineReader {
    std::string line;
    bool skipping = false;    // inside the over-long tail of a line
    bool done = false;        // search line found or end-of-file character met
    bool found = false;
    std::string directory;
};
void search_line_feed(SearchLineReader& r, const uint8_t* data, size_t count);
// Ends the input: 0 with the directory (always ending in '\'), or 100 with
// the directory "\" when there is no search line.
Status search_line_finish(SearchLineReader& r, std::string& directory);

// The program directory of an index list, from path + qds.bat. 0 and the
// directory; 2 qds.bat is missing (shown as a file error), directory empty;
// 100 no search line, directory "\".
Status program_directory(FrameState& fs, std::string_view index_path, std::string& directory);

// Whether two directory paths name one directory, however each is spelled:
// empty (the current directory) or "x:" (that drive's current directory),
// relative or from the root, with "." and "..", in either letter case, with
// or without the trailing '\', and two drive letters set up on one host
// directory. A path whose drive cannot be told compares as written, letter
// case and the trailing '\' aside.
bool same_directory(std::string_view a, std::string_view b);

// Whether `inner` is the directory `outer` or lies below it, each told as
// same_directory tells them (a drive that cannot be told: as written).
bool directory_within(std::string_view outer, std::string_view inner);

// Whether `index_path` is the main index list: the one in the program
// directory that the search line of its own qds.bat names, compared as
// directories. `program_dir` receives that directory (ending in '\'), or is
// empty when qds.bat cannot be read (its file error shown) or names none.
bool is_main_index_list(FrameState& fs, std::string_view index_path, std::string& program_dir);

// Stores the path as the current index-list path (cut to 150 characters).
void set_current_path(StoreState& ss, std::string_view path);

}  // namespace qd::store
