// Menu G: a new, empty sub index list in a directory the user names, set up
// from the template files of the program directory with the settings of the
// current index list, its own batch files and an entry in the register.
//
// The pieces the delete and program-move screens share with it live here too:
// the screen's line input, the messages of row 2, the file copy with its two
// status lines, the wait for an idle index list and the program directory.
#pragma once

#include "core/change.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "core/frame_state.h"
#include "core/status.h"
#include "setup/screen_places.h"
#include "store/store_state.h"
#include "ui/line_input.h"
#include "ui/screen.h"
#include "ui/ui_state.h"

namespace qd::setup {

// The parts of the run the G and D screens work on. The current index list
// is the store's selected path, its settings the store's working copy.
struct IndexListEnv {
    qd::FrameState& fs;
    ui::UiState& ui;
    qd::store::StoreState& ss;
    // A list made or deleted, and the programs moved, are told through it.
    qd::TellChange tell = {};
};

constexpr uint16_t kTwoSeconds = 200;    // hundredths
constexpr uint16_t kThreeSeconds = 300;
constexpr uint16_t kOneSecond = 100;
constexpr uint64_t kSubIndexFreeBytes = 100000;

// The places of these screens. They clear rows up to 23: all of them (from
// the message row), the body (from row 4) or the form below the explanation
// (from row 5). A prompt stands in row 6 with the input after it; the
// completion message in row 11 above its leave line; a copy's two status
// lines in rows 12 and 14 from column 2 (rows 12 to 15 cleared before it).
constexpr int kLastClearedRow = 23;
constexpr int kBodyFirstRow = 4, kFormFirstRow = 5, kPromptRow = 6;
constexpr int kDoneRow = 11, kLeaveRow = 12;
constexpr int kCopySourceRow = 12, kCopyTargetRow = 14, kCopyLastRow = 15, kCopyColumn = 2;

// Rows `first` to 23 cleared; row 24 is left as it is.
inline void clear_from(IndexListEnv& env, int first) {
    ui::clear_rows(env.ui, ui::kAreaScreen, first, kLastClearedRow);
}
inline void clear_row(IndexListEnv& env, int row) { ui::clear_row(env.ui, row); }

// The screen's line input (ui/line_input.h).
inline bool read_input_line(IndexListEnv& env, int row, int column, std::string_view prompt,
                            std::string& text) {
    return ui::read_input_line(env.ui, row, column, prompt, text);
}

// A text of row 2 in the highlight style ending before column `end_column`
// (start end_column - length), shown for `hundredths` or until a key is
// waiting, then the row cleared.
void flash_row2(IndexListEnv& env, std::string_view text, int end_column, uint16_t hundredths);

// Line `line` of the screen texts, trailing blanks dropped.
std::string text_line(IndexListEnv& env, int line);

// The program directory named by the search line of `index_path`'s qds.bat
// (at most 200 bytes read), with a trailing backslash. False when qds.bat
// cannot be opened or names no program directory.
bool program_dir_of(IndexListEnv& env, std::string_view index_path, std::string& program_dir);

// Looks at the state letter of `dir` up to ten times, one second apart, until
// it is a (idle). A directory without a state file is not idle.
bool wait_for_idle(IndexListEnv& env, std::string_view dir);

// Outcome of one copied file.
enum class CopyResult : uint8_t {
    kCopied,
    kSourceMissing,   // nothing to copy: the source is not there
    kFailed,          // the source could not be read, or the copy could not be made whole
};

// How the two status lines of a copy are laid out: line 336 and the source
// in row 12, line 176 and the destination in row 14 (for the help files each
// with one more blank), or all four in row 12.
enum class CopyStyle : uint8_t { kTwoRows, kTwoRowsHelp, kOneRow };

// Copies `source` to `destination` in blocks of 1000 bytes, after the status
// lines. An open or create failure shows the "cannot open" message at the
// cursor and waits for a key; a read or write that fails or falls short (a
// full disk) removes the partial destination and shows the file error for
// it. `shown_name` is the destination as the screen names it (the final name
// of a temporary copy).
CopyResult copy_with_status(IndexListEnv& env, std::string_view source, std::string_view destination,
                            CopyStyle style, std::string_view shown_name);

// The network-mode users list of a new index list: the group "Alle" with
// every user of the program directory's index list as a member, and the
// administrator. 0, or the status of the read or write that failed.
qd::Status build_network_users_list(IndexListEnv& env, std::string_view program_dir,
                                    std::string_view new_dir, std::string_view administrator);

// Whether the users list of `dir` names `name` (names compared case-folded,
// blanks and tabs trimmed): 0 found, 4 not found, else the read's status.
qd::Status find_user_in(IndexListEnv& env, std::string_view dir, std::string_view name);

// Menu G. Returns when the operation ends; the menu redraws itself.
void sub_index_list(IndexListEnv& env);

}  // namespace qd::setup
