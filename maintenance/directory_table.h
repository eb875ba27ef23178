// The directory table's operations for the menus that change it (T, A) and
// for qdadmin: listing, showing, finding, appending, blanking and replacing
// entries, re-pointing the register, rewriting the drive letters. The table's
// bytes are read and written by store/directory_table; here each operation
// opens the files it works on and tells the user what failed, as a file error
// on screen row 1 for the full file name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_layer.h"
#include "core/status.h"
#include "store/directory_table.h"

namespace qd {
struct FrameState;
}

namespace qd::maintenance {

// ---- Operations on the table of an index list ------------------------------
// `dir` is an index-list path (empty, or ending in ':' or '\'); the file
// names are formed by appending the name to it directly.

constexpr Status kNothingToList = family_code(StatusFamily::kDirectoryList, 99);

// The listed entries (those whose label is not empty) by the offsets of
// their path and label; the table stays open for show_entry.
struct EntryList {
    std::vector<uint16_t> paths;
    std::vector<uint16_t> labels;
    OpenFile file;   // closes itself if close_entry_list is not reached
    std::string file_name;
    size_t last() const { return paths.empty() ? 0 : paths.size() - 1; }
};

// Opens dir + qd4.qdx and lists its entries. 0; 99 when nothing is listed
// (the file stays open: close_entry_list). An open failure is reported and
// ends the program, as the listing cannot go on without its table.
Status list_entries(FrameState& fs, std::string_view dir, EntryList& list);
void close_entry_list(FrameState& fs, EntryList& list);

// Shows listed entry `index`, moving past blanked entries (backward when
// `forward` is false, wrapping at both ends) for at most one round. False
// when there is nothing to show. `index` is left at the entry shown.
bool show_entry(FrameState& fs, EntryList& list, size_t& index, bool forward, store::DirectoryEntry& out);

// The first entry, in file order, at an offset in [from, limit) whose path
// has the key of `path`. Its offset, or store::kNoEntry. An open failure is
// reported (no key wait) and gives store::kNoEntry; a read failure is reported with
// a key wait and ends the program.
uint16_t find_entry(FrameState& fs, std::string_view dir, std::string_view path, std::string& label,
                    uint32_t from = 0, uint32_t limit = 0x10000);

// The size of dir + qd4.qdx, or false when it cannot be opened.
bool table_size(FrameState& fs, std::string_view dir, uint32_t& size);

// Appends an entry for `path` (entry_path) and `label` at the end of the
// table. Refused, with the report for the table, when fodxtrec is FFAAh or
// more, or when the entry would end past offset FFFFh; an append that fails
// part-way cuts the file back to its old length. 0 or the failing status.
Status append_entry(FrameState& fs, std::string_view dir, uint16_t fodxtrec, std::string_view path,
                    std::string_view label, uint16_t& offset);

// Overwrites the path and label characters of the entry at `offset` with
// blanks, lengths unchanged.
Status blank_entry(FrameState& fs, std::string_view dir, uint16_t offset);

// Every register record of dir + qd3.qdx whose directory is `from` gets `to`,
// in one pass, record by record in place. A short record at the end ends the
// walk without an error. 0, or the status that stopped it (reported).
Status repoint_files(FrameState& fs, std::string_view dir, uint16_t to, uint16_t from);

// Replaces the entry at `old_offset` by one for `path` and `label` at the end
// of the table: appended first, the register re-pointed to it next, the old
// entry blanked last, so no record ever points to a blanked entry. 0 with
// the new offset; otherwise the failing step's status, reported: a refused
// append leaves everything as it was, a re-pointing that stopped keeps the
// old entry whole (records may point to either, both are entries).
Status replace_entry(FrameState& fs, std::string_view dir, uint16_t fodxtrec, uint16_t old_offset,
                     std::string_view path, std::string_view label, uint16_t& new_offset);

// Writes the table of `dir` anew with the first character of every path that
// is not blanked set to `letter`, through qd4tmp.qdx put in its place in one
// step with the old date and time. On any failure qd4.qdx stays as it was
// and qd4tmp.qdx is removed. 0 or the failing status (reported).
Status rewrite_drive_letters(FrameState& fs, std::string_view dir, char letter);

}  // namespace qd::maintenance
