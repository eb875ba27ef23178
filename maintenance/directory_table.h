// The directory table qd4.qdx: every directory files were indexed from, each
// with its directory label. Entries follow each other from offset 0, no header:
//   path   length byte and characters, a directory ending in '\'
//   label  length byte and characters, at most 30
// An entry's offset (of its first length byte) is its identity: register
// records point to it. Offsets are 16-bit; at FFAAh the table is full. A zero
// length byte where a path should start ends the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_layer.h"
#include "core/status.h"
#include "platform/dos.h"

namespace qd {
struct FrameState;
}

namespace qd::maintenance {

constexpr size_t kLabelMax = 30;
constexpr uint32_t kTableFull = 0xFFAA;

struct DirectoryEntry {
    std::string path;
    std::string label;
    uint16_t offset = 0;   // where the entry starts in the file
};

// The path as an entry holds it: a '\' appended when it is longer than 2
// characters and does not end in one.
std::string entry_path(std::string_view path);

// Appends one entry to the table's bytes and gives its offset. False, with
// nothing appended, when the path (after entry_path) is empty or longer than
// 255, the label longer than 30, or the entry would start at FFAAh or later.
bool append_directory_entry(std::string& table, std::string_view path, std::string_view label,
                            uint16_t& offset);

// Walks the entries from offset 0 up to the end or a zero path length. False
// when an entry runs past the end of the bytes (the entries before it are
// still given).
bool decode_directory_table(std::string_view bytes, std::vector<DirectoryEntry>& out);

// Creates dir + qd4.qdx with these bytes. 0, 2 when there are more than
// 65535, else the file layer's status (a short write gives 100 + 39).
Status write_directory_table(FrameState& fs, std::string_view dir, std::string_view table);

// Reads dir + qd4.qdx whole (at most 65535 bytes). 0, or the file layer's
// status of the open or read that failed.
Status read_directory_table(FrameState& fs, std::string_view dir, std::string& table);

// ---- Operations on the table of an index list ------------------------------
// `dir` is an index-list path (empty, or ending in ':' or '\'); the file
// names are formed by appending the name to it directly.

constexpr Status kNothingToList = Status{99};
constexpr uint16_t kNoEntry = 0xFFFF;
constexpr size_t kListPiece = 12001;
constexpr size_t kFindPiece = 3000;
constexpr size_t kPieceCarry = 100;

// The comparison form of a path: A-Z as a-z; a-z, 0-9, ':' and '\' kept;
// every other character dropped.
std::string normalise_path(std::string_view path);
// The key a path is found by: one trailing ':' or '\' dropped, then normalised.
std::string path_key(std::string_view path);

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
bool show_entry(FrameState& fs, EntryList& list, size_t& index, bool forward, DirectoryEntry& out);

// The first entry, in file order, at an offset in [from, limit) whose path
// has the key of `path`. Its offset, or kNoEntry. An open failure is
// reported (no key wait) and gives kNoEntry; a read failure is reported with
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
