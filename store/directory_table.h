// The directory table qd4.qdx: every directory files were indexed from, each
// with its directory label. Entries follow each other from offset 0, no header:
//   path   length byte and characters, a directory ending in '\'
//   label  length byte and characters, at most 30
// An entry's offset (of its first length byte) is its identity: register
// records point to it. Offsets are 16-bit; at FFAAh the table is full. A zero
// length byte where a path should start ends the table. A blanked entry (path
// and label characters overwritten with blanks, lengths kept) is the trace of
// a replaced one.
//
// This module is the one reader and writer of qd4.qdx and of qd4tmp.qdx, the
// copy the drive-letter rewrite puts in its place. Nothing here reports: the
// operations above it tell the user what failed, where their screens want it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_layer.h"
#include "core/status.h"

namespace qd {
struct FrameState;
}

namespace qd::store {

constexpr size_t kLabelMax = 30;
// A label holds the characters from blank to ~, as menu A takes them.
constexpr bool is_label_character(uint8_t c) { return c >= 32 && c <= 126; }
constexpr uint32_t kTableFull = 0xFFAA;
constexpr uint16_t kNoEntry = 0xFFFF;
// The table is read front to back in pieces of these sizes (the listing's and
// the search's), the last bytes of a piece carried over to the next.
constexpr size_t kListPiece = 12001;
constexpr size_t kFindPiece = 3000;
constexpr size_t kPieceCarry = 100;

struct DirectoryEntry {
    std::string path;
    std::string label;
    uint16_t offset = 0;   // where the entry starts in the file
};

// The path as an entry holds it: a '\' appended when it is longer than 2
// characters and does not end in one.
std::string entry_path(std::string_view path);

// The bytes of one entry for `path` (entry_path) and `label`. False, with
// `out` untouched, when either is longer than a length byte counts.
bool encode_directory_entry(std::string_view path, std::string_view label, std::string& out);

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

// The comparison form of a path: A-Z as a-z; a-z, 0-9, ':' and '\' kept;
// every other character dropped.
std::string normalise_path(std::string_view path);
// The key a path is found by: one trailing ':' or '\' dropped, then normalised.
std::string path_key(std::string_view path);

// A path read from the table is a blanked entry's when its first two
// characters are blanks (or its only one is).
bool blanked_path(std::string_view path);

// ---- The table of an index list through its open file ----------------------
// Each works on a table opened by its caller and gives 0 or the status of the
// file call that failed; a short read is 100 + 30, a short write 100 + 39.

// The entries whose label is not empty, in file order, by the offsets of
// their path and label (entries beyond 16-bit offsets cannot be pointed to
// and end the walk). Read in pieces of kListPiece bytes from the start.
Status list_labelled_entries(FrameState& fs, const OpenFile& table, std::vector<uint16_t>& paths,
                             std::vector<uint16_t>& labels);

// The length byte at `offset` and the characters it counts.
Status read_counted(FrameState& fs, const OpenFile& table, uint32_t offset, std::string& out);

// The first entry, in file order, at an offset in [from, limit) whose path
// has the key `key` (path_key): its offset and label, or kNoEntry. Read in
// pieces of kFindPiece bytes from the start.
Status find_directory_entry(FrameState& fs, const OpenFile& table, std::string_view key, uint32_t from,
                            uint32_t limit, uint16_t& found, std::string& label);

// Appends the entry's bytes (encode_directory_entry) at the end of the table
// and gives its offset. Refused with 2, nothing written, when fodxtrec is
// FFAAh or more or the entry would end past offset FFFFh; a write that fails
// part-way cuts the file back to its old length.
Status append_encoded_entry(FrameState& fs, const OpenFile& table, uint16_t fodxtrec, std::string_view entry,
                            uint16_t& offset);

// Overwrites the path and label characters of the entry at `offset` with
// blanks, lengths unchanged, in one write: a stop leaves it whole or blank.
Status blank_entry_at(FrameState& fs, const OpenFile& table, uint16_t offset);

// Writes the table of `dir` anew with the first character of every path that
// is not blanked set to `letter`, up to its end mark or the first entry it
// does not hold whole, through qd4tmp.qdx put in its place in one step with
// the old date and time. On any failure qd4.qdx stays as it was and
// qd4tmp.qdx is removed; `failed` names the file to tell of (qd4tmp.qdx when
// it could not be made, else qd4.qdx), as `dir` and the name join as given.
Status rewrite_drive_letters(FrameState& fs, std::string_view dir, char letter, std::string& failed);

}  // namespace qd::store
