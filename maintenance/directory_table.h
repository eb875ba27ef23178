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

#include "frame/status.h"

namespace qd {
struct FrameState;
}

namespace qd::maintenance {

constexpr std::string_view kDirectoryTableName = "qd4.qdx";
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

}  // namespace qd::maintenance
