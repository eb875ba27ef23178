// Main-menu operation R: takes up to 64 files out of the index by setting
// the removal mark of their register records, in three phases that the
// state letter announces, so that a run stopped anywhere is completed at the
// next start:
//   a  nothing in progress;
//   y  the removal list qdutmp.qdx is written, records are being marked;
//   v  marks and control record are written, only the list is left to delete.
//
// qdutmp.qdx: the file numbers to remove, 16-bit little-endian each, in the
// order they were chosen; no header (at most 1000 bytes are read, a trailing
// odd byte is ignored).
// qdutcnt.qdx: beside it while the letter is y or v, the 16-bit little-endian
// files_removed the control record held before the run, so that a run
// completed at a later start, however often it is stopped, sets the count to
// that value plus the files it marks instead of counting them again. A list
// left by a program that does not write it is counted on top of the record's
// count, as before.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/frame_state.h"
#include "core/status.h"

namespace qd::store {
struct StoreState;
}
namespace qd::ui {
struct UiState;
}

namespace qd::maintenance {

constexpr std::string_view kRemovalListName = "qdutmp.qdx";
constexpr std::string_view kRemovalCountName = "qdutcnt.qdx";
constexpr int kMaxSelection = 64;
constexpr uint16_t kRemovalListReadMax = 1000;
constexpr uint16_t kSelectionParagraphs = 10;
constexpr int kRemoveHelpPage = 8;

// The normal run from the menu (busy state 1). `showed_grid` tells whether
// the file grid was shown (the menu redraws itself then). Returns 0, or the
// status of the step that failed (shown where the user must know).
Status remove_files(FrameState& fs, ui::UiState& ui, store::StoreState& ss, std::string_view line46,
                    bool& showed_grid);

// The recovery run at start-up for state 25 (letter y: from the marking on)
// or 22 (letter v: only the list is left to delete). Silent: no grid, no
// question, no message. The busy state becomes 1 once phase v is done.
Status resume_removal(FrameState& fs, ui::UiState& ui, store::StoreState& ss, int state);

}  // namespace qd::maintenance
