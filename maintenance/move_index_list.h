// Operation M: moving a whole index list to another directory, and writing
// its batch files anew after it was copied by other means.
//
// A move is restartable. Before anything is copied the source directory gets
// a move record, qdmove.qdx, naming the target; every file is copied first,
// the state file last, so that the target is no index list for any program
// until every other copy is whole; the record then says so (a replace, so
// the copies are on the disk before it), the batch files and the target's
// control record are written anew, and only then are the source files
// deleted, the terminal profile qd6.qdx first and the state file last: the
// move holds the state file open while it runs, its sign of life. A run
// stopped anywhere thus leaves each file whole in the source, in the target
// or in both, and the same move given again carries on: a target that exists
// is taken when the record names it, and a source that has lost its terminal
// profile is still taken when its record says the copies are complete (its
// batch files were written anew then, and are not written again). The record
// also keeps the program directory, read from qds.bat before anything moved,
// since a stop while the batch files are written anew may leave qds.bat
// empty. The record goes last of the files.
#pragma once

#include "core/change.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

// The two directories of a move once they are known, as menu M's questions
// give them (directory input's codes and paths) or as a repair takes them
// from the record.
struct MovePaths {
    std::string source;          // with its trailing '\'
    std::string target;          // as typed and completed, lower case
    int source_code = 0, target_code = 0;
    MoveRecord record;           // present only when it names this target
    std::string target_dir() const;   // the target with its trailing '\'
};

// What the steps of a move tell while they go on, for the program to show.
enum class MoveNotice : uint8_t {
    kFilesMoving,              // the copies begin (or, carried on, are done)
    kNoProgramDirectory,       // qds.bat was missing or named none: the batch files keep what they say
    kControlRecordNotRefreshed,
    kSourceKept,               // the source directory could not be removed
    kTargetNotCurrent,         // the target could not be made the current directory
};
using MoveTeller = std::function<void(MoveNotice)>;

// Where the steps of a move ended. Every stop leaves each file whole in the
// source, in the target or in both, and the record for the same move.
enum class MoveEnd : uint8_t {
    kMoved,
    kSearchBatchUnreadable,    // qds.bat there but unreadable: nothing was done
    kCannotCreate,             // the target directory could not be made: nothing was done
    kNoSpace,                  // the files do not fit on the target's drive: nothing was copied
    kNotCopied,                // stopped while copying the files
    kNotNamed,                 // stopped while writing the batch files anew
    kNotDeleted,               // stopped while deleting the source's files
};

// The steps of menu M's move after its questions, without the screen: the
// record, the target made, the free-space test, the copies, the batch files
// and the target's control record written anew, the source's files deleted
// and its directory removed; the target is the current directory after it.
// The waits, the drive prompt and the batch files' progress go to the
// program through its Decisions, the move's own notices through `tell`.
MoveEnd carry_out_move(FrameState& fs, store::StoreState& ss, const MovePaths& paths, const MoveTeller& tell = {});

// The ordinary files of `source` that a move carries: qd*.* without the
// move record and its replacement.
std::vector<std::string> files_to_move(FrameState& fs, std::string_view source);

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
