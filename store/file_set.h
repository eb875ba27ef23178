// The file set of an index list: the table of its files and families, the
// scan that sizes and time-stamps them, and the pattern copy that copies or
// moves files between directories.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/status.h"
#include "platform/dos.h"

namespace qd {
struct FrameState;
}

namespace qd::store {

struct ControlRecord;

constexpr size_t kFileSetCount = 15;

// Positions in the file-set table.
enum class Fs : uint8_t {
    qdmap1, qdn, qdd_family, qdi_family, qdh_family, qd0, qd1, qd2, qd3, qd4, qd5, qd6, qd7,
    qd8, qd9,
};

struct FileSetEntry {
    std::string_view pattern;   // at most 11 characters; '*' names a numbered family
    bool selected = false;
    uint16_t paragraphs = 0;    // single file: size / 16 + 2; family or missing: 0
    uint16_t time_value = 0;    // single file: DOS time word; family: sum of (time mod 29)
};

struct FileSet {
    std::array<FileSetEntry, kFileSetCount> entries;
    FileSet();
    FileSetEntry& operator[](Fs f) { return entries[static_cast<size_t>(f)]; }
    const FileSetEntry& operator[](Fs f) const { return entries[static_cast<size_t>(f)]; }
};

void select_all(FileSet& set);

// Scans the selected entries of `path` (the help family is always skipped).
// `total` receives the sum of the sizes of every file found. kStatusOk, or
// kScanAbandoned when the user gave up a critical disk error.
constexpr Status kScanAbandoned = family_code(StatusFamily::kScan, 2);
Status file_set_scan(FrameState& fs, std::string_view path, FileSet& set, uint32_t& total);

// Scans the index files and puts their ten time stamps into the record;
// the record is left unchanged when the scan fails (status 2).
Status refresh_time_stamps(FrameState& fs, std::string_view path, ControlRecord& rec);

// Status of pattern_copy.
constexpr Status kCopySameDirectory = family_code(StatusFamily::kCopy, 1);
constexpr Status kCopyReadFailed = family_code(StatusFamily::kCopy, 2);     // opening or reading a source file
constexpr Status kCopyWriteFailed = family_code(StatusFamily::kCopy, 3);
constexpr Status kCopyCreateFailed = family_code(StatusFamily::kCopy, 4);
constexpr Status kCopyNoMemory = status_from_dos(dos::kNotEnoughMemory);  // no memory for the copy buffer

// Copies every ordinary file of `source` matching `pattern` into `target`
// under the same name, keeping its date and time; with `move` each source is
// deleted once its copy is complete. Stops at the first failure: that file
// and the later ones stay in the source, and a partial copy is removed from
// the target. 0 (also when nothing matches); 1 source and target are the same
// directory (nothing done); 2, 3, 4 and 108 as above; for the delete of a
// move the file layer's delete status.
Status pattern_copy(FrameState& fs, std::string_view source, std::string_view target,
                    std::string_view pattern, bool move);

// The directory a path names, in one spelling: drive letter, absolute path
// from the root with "." and ".." resolved, upper case. False when the drive
// or its current directory cannot be told.
bool canonical_directory(std::string_view path, std::string& out);

}  // namespace qd::store
