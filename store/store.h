// The store's operations for the start of the main menu and the two copies
// of the control record.
#pragma once

#include <cstdint>

#include "core/status.h"
#include "store/store_state.h"

namespace qd {
struct FrameState;
}

namespace qd::store {

// Reads the working copy, then the reference copy, from the selected
// index-list path. 0, or the status of the read that failed.
RecordResult read_both_copies(FrameState& fs, StoreState& ss);

// Scans all entries of the selected index list; `qd5_paragraphs` is the size
// of the screen text file in paragraphs (0 when it is missing). 0, or 2 when
// the user gave up a critical disk error.
Status scan_for_startup(FrameState& fs, StoreState& ss, uint16_t& qd5_paragraphs);

// The reference copy becomes the working copy's image, and back.
void save_working_copy(StoreState& ss);
void restore_working_copy(StoreState& ss);

}  // namespace qd::store
