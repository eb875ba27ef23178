// Operation T: moving a directory of indexed documents, and changing the
// drive letter of the documents of every index list in the register.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/change.h"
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

constexpr int kDocumentsHelpTopic = 16;

// The index-list directories of the register's bytes, all of them: one a
// line, empty lines dropped, Ctrl-Z ends the list, A-Z taken as a-z. A line
// is used as it stands; it names a table only if it ends in '\'.
std::vector<std::string> register_directories(std::string_view bytes);

// Reads dir + qd8.qdx whole (a '\' inserted when dir lacks one). False when
// it is missing, or cannot be read whole (its file error then shown).
bool read_register_directories(FrameState& fs, std::string_view dir, std::vector<std::string>& out);

// The menu of operation T: move a document directory (M), change the drive
// of the documents (U), help, leave.
// A move or a drive change made is told through `tell`.
void operation_t(FrameState& fs, ui::UiState& ui, store::StoreState& ss, const TellChange& tell = {});

// Moves every file of a directory to a new one and points the index of the
// selected index list at the new place.
void move_document_directory(FrameState& fs, ui::UiState& ui, store::StoreState& ss, const TellChange& tell = {});

// Sets a new drive letter in the directory table of every index list of the
// register in the current directory.
void change_document_drive(FrameState& fs, ui::UiState& ui, store::StoreState& ss, const TellChange& tell = {});

// Whether `source` holds the index list's own files: it is the selected index
// list's directory, the program directory (from the list's qds.bat, when it
// has one) or a directory above either. Its files are never moved: the list
// would be gone from where its register and batch files say it is.
bool holds_index_list(FrameState& fs, const store::StoreState& ss, std::string_view source);

// The steps of a document directory's move, without its screen, for every
// caller alike. `target` is made, without its trailing backslash, and must not
// exist; when the source's files do not fit on its drive it is removed
// again. kMoved when it is ready.
enum class DocumentMove : uint8_t { kMoved, kCannotCreate, kNoSpace, kNotMovable, kSourceKept };
DocumentMove make_document_target(FrameState& fs, std::string_view source, std::string_view target);
// Every file of `source` moved into `target` (both ending in a backslash), the
// selected index list's table re-pointed and its time stamps refreshed, the
// source directory removed. kNotMovable leaves the index as it was (the
// files not yet moved stay in the source); kSourceKept: moved, but the
// source directory could not be removed.
DocumentMove move_documents(FrameState& fs, store::StoreState& ss, std::string_view source, std::string_view target);

// The drive change without its screen: `letter` into the directory table of
// every index list of register_dir + qd8.qdx, then the selected list's time
// stamps refreshed.
struct DriveChange {
    bool register_read = false;
    size_t lists = 0;     // tables worked on
    size_t failed = 0;    // of them, those that could not be rewritten (each reported)
};
DriveChange change_documents_drive(FrameState& fs, store::StoreState& ss, std::string_view register_dir, char letter);

// Every entry for `source` in the selected index list's table, as it stood
// before the first one was replaced, is replaced by one for `target` with
// its label and the register re-pointed. Stops at the first replacement that
// fails or is refused. The number replaced.
int repoint_directory(FrameState& fs, store::StoreState& ss, std::string_view source, std::string_view target);

// The working copy saved, the time stamps of the selected index list's
// control record refreshed (read, refresh, write), the working copy restored.
void refresh_selected_time_stamps(FrameState& fs, store::StoreState& ss);

}  // namespace qd::maintenance
