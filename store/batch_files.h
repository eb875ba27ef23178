// The five batch files of an index list (qds, qdu, qdi, qdc, qdl .bat) and the
// index-list register qd8.qdx of the program directory.
//
// Two forms: the full form (change to the program directory, run, change back)
// for an index list outside the program directory, and the short form (one
// line) for the program directory's own index list. Each in two variants that
// other programs of the suite rely on byte for byte:
//   L - command names in lower case, the index path with its trailing '\', the
//       last line of the full form without line end;
//   U - command names in upper case, the index path without trailing '\', the
//       last line of the full form with CR LF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/file_names.h"
#include "core/status.h"

namespace qd {
struct FrameState;
}

namespace qd::store {

enum class Variant { L, U };


// The bytes of one batch file. `p` and `i` may carry a trailing backslash or not.
std::string full_form(Variant v, std::string_view file, std::string_view p, std::string_view i);
std::string short_form(Variant v, std::string_view file, std::string_view p);

// The program directory named by the search line of qds.bat, found by position
// (the reader of the move, sub-index-list and delete operations): after the
// drive and cd lines when the second byte is ':', the third word of the line.
// `limit` is how many bytes the reader looks at (200 or 300).
std::string search_line_program_dir(std::string_view qds_bytes, size_t limit);

// Shown before each file of the full form L: the screen text line and the file name.
struct BatchProgress {
    std::string status_text;   // screen text line 335
};

// Full form, variant L, written into I\ (the sub index list and the program move).
// Returns 0, or the status of the first file that could not be written (the
// others are still written).
qd::Status write_full_form_l(qd::FrameState& fs, std::string_view p, std::string_view i,
                             const BatchProgress* progress);
// Short form, variant L, written into P\ (the program move).
qd::Status write_short_form_l(qd::FrameState& fs, std::string_view p);

// Rewrites the batch files after an index list moved from O to N (kind 1) or
// was copied to N by other means (kind 2, drive letters follow N). P is the
// program directory. The register is updated first, read whole and replaced
// in one step; a register that exists but cannot be read whole stops the
// rewrite with its file error before anything is written, so it is never
// lost or cut. Returns 0, the status that
// stopped it, or the first failure writing N's own batch files (the sets of
// the other registered lists are written as far as they go).
qd::Status rewrite_batch_files(qd::FrameState& fs, std::string p, std::string o, std::string n,
                               int kind);

}  // namespace qd::store
