// The files the index holds, as the utility sees them through the file
// register qd3.qdx, read through its module (store/file_register.h: record
// k is file number k; its length byte 0 is the removal mark).
//
// Present-file table: a block of the memory arena holding 16-bit words high
// byte first; word 0 is the count n, words 1..n the file numbers of the
// records 1..fil_exist that are not marked removed, ascending. A position
// 1..n in it is what the grid shows and what a removal selects.
//
// Name window: the first 14 bytes (length and name) of at most 64 register
// records, one page of 64 file numbers at a time, reloaded from disk only
// when a name outside it is wanted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/arena_block.h"
#include "core/status.h"
#include "store/file_register.h"

namespace qd {
struct FrameState;
}
namespace qd::store {
struct ControlRecord;
}
namespace qd::ui {
struct UiState;
}

namespace qd::maintenance {

// The record layout is the register module's.
constexpr uint16_t kRecordBytes = store::kRegisterRecordSize;
constexpr uint8_t kNameMax = store::kRegisterNameMax;
constexpr int kWindowSlots = 64;
constexpr size_t kSlotBytes = 16;
constexpr size_t kWindowRecordBytes = 14;   // of each record: its length byte and name
// Location codes of the memory messages of the list and removal screens.
constexpr uint16_t kLocationPresentTable = 14;
constexpr uint16_t kLocationSelection = 15;
constexpr uint16_t kLocationTableCopy = 16;

// Paragraphs of the present-file table for a register of `fil_exist`
// records, and of a copy of a table of n entries. Computed in 32 bits: at
// 65,535 records the table needs 8194 paragraphs.
uint16_t table_paragraphs(uint16_t fil_exist);
uint16_t copy_paragraphs(uint16_t n);

// A table of high-byte-first words in an arena block (the present-file
// table, its copy, a selection list). Reads outside the block give 0 and
// writes outside it are dropped. The block is given back when the table
// ends, or earlier by release_table.
struct WordTable {
    ArenaBlock block;   // none held: no table
    uint16_t get(uint32_t index) const;
    void set(uint32_t index, uint16_t value);
    uint16_t count() const { return get(0); }
};

// Takes `paragraphs` from the arena (a block the table held is given back
// first). False when memory is short: then the long memory message with
// `location` has been shown on row 0 (2 seconds, twice) and `table` holds
// no block.
bool reserve_table(FrameState& fs, ui::UiState& ui, uint16_t paragraphs, uint16_t location,
                   WordTable& table);
void release_table(WordTable& table);

struct NameWindow {
    uint16_t first = 0, last = 0;   // file numbers held; first 0 = none
    uint16_t total = 0;             // fil_exist
    uint8_t slot[kWindowSlots][kSlotBytes] = {};
    bool holds(uint16_t k) const { return first != 0 && k >= first && k <= last; }
    // The name of file number k (held); a length byte above 13 gives 13 characters.
    std::string name(uint16_t k) const;
};

struct PresentFiles {
    WordTable table;
    NameWindow window;
    std::string index_path;   // the directory the register was read from
};

// Builds the table from index_path + qd3.qdx and fills the window with
// records 1..min(64, fil_exist). fil_exist 0 does not open the register.
// 0; otherwise the failure has been shown (file error for qd3.qdx, or the
// memory message with location 14) and nothing is left reserved. A register
// holding fewer than fil_exist records counts as unreadable.
Status build_present_files(FrameState& fs, ui::UiState& ui, std::string_view index_path,
                           uint16_t fil_exist, PresentFiles& out);
void release_present_files(PresentFiles& pf);

// Makes the window hold the page of 64 records that contains file number k;
// from the first record that cannot be read on, the slots show "??".
void load_name_window(FrameState& fs, std::string_view index_path, uint16_t k, NameWindow& w);

}  // namespace qd::maintenance
