// Operation M: moving a whole index list to another directory, and writing
// its batch files anew after it was copied by other means.
//
// A move is restartable. Before anything is copied the source directory gets
// a move record, qdmove.qdx, naming the target; every file is copied first,
// the state file last, so that the target is no index list for any program
// until every other copy is whole; the record then says so (a replace, so
// the copies are on the disk before it), the batch files and the target's
// control record are written anew, and only then are the source files
// deleted, the terminal profile qd6.qdx first. A run stopped anywhere thus
// leaves each file whole in the source, in the target or in both, and the
// same move given again carries on: a target that exists is taken when the
// record names it, and a source that has lost its terminal profile is still
// taken when its record says the copies are complete. The record also keeps
// the program directory, read from qds.bat before anything moved, since a
// stop while the batch files are written anew may leave qds.bat empty. The
// record goes last of the files.
#pragma once

#include "core/change.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/status.h"

namespace qd {
struct FrameState;
}
namespace qd::store {
struct StoreState;
}
namespace qd::ui {
struct UiState;
}

namespace qd::maintenance {

constexpr int kMoveHelpTopic = 17;

// The move record of a source directory.
struct MoveRecord {
    bool present = false;     // a whole record was read
    bool copied = false;      // every file has its copy in the target
    std::string target;       // the target directory in one spelling (canonical_directory)
    std::string program_dir;  // from the source's qds.bat before the move; empty if none
};
MoveRecord read_move_record(FrameState& fs, std::string_view source);

// The users module's administrator check, run after a move with the
// selected index-list path; operation_m has made that path the current one
// again, so the activity follows the list the utility works on.
using AdministratorCheck = std::function<void(FrameState&, store::StoreState&, std::string_view path)>;

// The menu of operation M: move (M), update batch files (U), help, leave.
// A move begun and the batch files written anew are told through `tell`.
void operation_m(FrameState& fs, ui::UiState& ui, store::StoreState& ss,
                 const AdministratorCheck& administrator_check, const TellChange& tell = {});

// Asks for a source and a target directory and moves the index list. When
// the moved list is the selected one, the selected path becomes the target.
void move_index_list(FrameState& fs, ui::UiState& ui, store::StoreState& ss, const TellChange& tell = {});

// Writes the batch files and the register anew for the index list in the
// current directory, and refreshes the time stamps of its control record.
void update_batch_files(FrameState& fs, ui::UiState& ui, store::StoreState& ss, const TellChange& tell = {});

// The program directory from the search line of `directory` + qds.bat (at
// most 300 bytes read; at most 64 characters; no trailing '\'). False when
// the file cannot be read (reported on row 1, then a 2-second pause).
bool batch_program_directory(FrameState& fs, ui::UiState& ui, std::string_view directory,
                             std::string& program_dir);

}  // namespace qd::maintenance
