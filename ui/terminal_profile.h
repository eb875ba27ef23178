// The terminal profile qd6.qdx of an index list: the byte sequences of the 20
// special keys (lines 1-20, each ended by a CR), a separator byte, the ten
// control strings (lines 21-30, read as screen text table 2), and a tail that
// ends with four delimited fields read from the end:
//   D reset-string D init-string D six-parameter-bytes D
// where D is the file's last byte. Parameter 1: 0 PC display, else terminal;
// 2: 0 row first in cursor addresses, else column first; 3: rows cleared
// when the whole screen is cleared; 4-6 unused. Only the first 805 bytes count.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/status.h"

namespace qd {
struct FrameState;
}

namespace qd::ui {

struct UiState;

constexpr uint16_t kProfileBytes = 805;
constexpr int kKeyLines = 21;
constexpr int kControlStrings = 10;
constexpr size_t kControlStringLength = 15;

struct TerminalProfile {
    uint8_t bytes[kProfileBytes] = {};
    uint16_t length = 0;
    bool built_in = false;          // the PC-display profile used when the file is missing or unusable
    // Filled by the parser.
    std::string key_line[kKeyLines + 1];       // 1-based: bytes of lines 1-21 up to their CR
    std::string control[kControlStrings + 1];  // 1-based control strings
    uint8_t delimiter = 0;
    uint8_t parameter[7] = {};                 // 1-based
    uint16_t init_start = 0, init_length = 0;
    uint16_t reset_start = 0, reset_length = 0;
};

// Reads at most 805 bytes of qd6.qdx from the index-list directory. Status 0,
// or 2 when the open, the read or the close fails; the profile then holds the
// built-in PC-display profile. The caller reports the failure.
qd::Status read_terminal_profile(qd::FrameState& fs, UiState& ui, std::string_view index_path);

// Takes the profile apart as above. Status 0; or, for a profile too short to
// hold 30 lines and the four delimiters, 2 (kStatusReported): the profile is
// refused with the file-error report for qd6.qdx and the built-in one is used.
qd::Status parse_terminal_profile(qd::FrameState& fs, UiState& ui);

// The parse alone, without report or fallback (false = unusable): the fuzz
// target and the tests use it.
bool parse_profile_bytes(TerminalProfile& profile, UiState& ui);

// The file-error report of a profile that cannot be used: standard message 4
// and "qd6.qdx" as a line on the standard output.
void report_unusable_profile(qd::FrameState& fs);

// Read, report a failure as start-up does (report_unusable_profile),
// parse; afterwards the profile is always usable. Returns the read's status.
qd::Status load_terminal_profile(qd::FrameState& fs, UiState& ui, std::string_view index_path);

// The bytes of the built-in PC-display profile: the PC keyboard's extended
// keys as definitions 1-20, no control strings, direct video, 25 rows.
std::string built_in_profile();

// The strings of the tail, as bytes.
std::string_view init_string(const TerminalProfile& profile);
std::string_view reset_string(const TerminalProfile& profile);

// Write them to the standard output (nothing for an empty field).
void send_init_string(const UiState& ui);
void send_reset_string(const UiState& ui);

}  // namespace qd::ui
