/*
 * Loads both images of the control record and the file-set scan into the store state, and copies
 * one image over the other.
 */
#include "store/store.h"

namespace qd::store {

RecordResult read_both_copies(FrameState& fs, StoreState& ss) {
    RecordResult st = read_control_record(fs, ss.selected_path, ss.working);
    // When the working copy cannot be read, the reference copy keeps its earlier contents.
    if (st != RecordResult::kOk) return st;
    return read_control_record(fs, ss.selected_path, ss.reference);
}

Status scan_for_startup(FrameState& fs, StoreState& ss, uint16_t& qd5_paragraphs) {
    select_all(ss.file_set);
    Status st = file_set_scan(fs, ss.selected_path, ss.file_set, ss.file_set_total);
    qd5_paragraphs = ss.file_set[Fs::qd5].paragraphs;
    return st;
}

void save_working_copy(StoreState& ss) { ss.reference = ss.working; }

void restore_working_copy(StoreState& ss) { ss.working = ss.reference; }

}  // namespace qd::store
