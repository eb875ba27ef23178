// Screen text tables: a text file held in memory whole, indexed once by line,
// and lines fetched by number with tabs expanded and fitted to a width.
// Table 1 is the screen text file qd5.qdx, table 2 the terminal's control
// strings, table 5 the help file being shown; 3 and 4 are never loaded.
//
// A table holds offsets only; the text belongs to its loader. Every scan and
// fetch stays inside the `size` bytes given at indexing, so a text that lacks
// its closing Ctrl-Z ends at its last byte instead of running on.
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

constexpr int kTableCount = 5;
constexpr int kMaxTableLines = 512;
constexpr size_t kMaxFetchedLine = 90;
constexpr uint8_t kCtrlZ = 26;
constexpr std::string_view kMissingLine = "?***********?";

struct TextTable {
    int16_t line_count = 0;
    uint16_t line_start[kMaxTableLines + 1] = {};   // 1-based
    const uint8_t* text = nullptr;
    uint32_t size = 0;                               // bytes of `text` that may be read
    int16_t current_line = 0;
};

enum class IndexResult : uint8_t { kOk, kTooManyLines };

// The line scan alone: fills the table (at most 512 lines, the rest of the
// text then ignored) and says whether the text had more. Never ends the program.
IndexResult scan_text(TextTable& table, const uint8_t* text, uint32_t size);

// Indexes a text as table `number` (1-5) and returns its line count. More than
// 512 lines is fatal: the "Programm Abbruch." report with the line number and
// the table number goes to the standard output, Enter is waited for, and the
// program ends with exit code 1.
int index_text(UiState& ui, int number, const uint8_t* text, uint32_t size);

// The line as a table fetch gives it: tabs expanded, fitted, at most 90
// characters. fit_to_blank: ends in exactly one blank; else width > 0: padded
// or cut to width; else trailing blanks removed. A line beyond the text (or
// below 1) gives "?***********?" and leaves current_line alone.
std::string fetch_line(TextTable& table, int line, bool fit_to_blank, int width);

// The line as it stands: tabs expanded, at most 90 characters, no fitting
// (trailing blanks kept). Lines that text follows directly are fetched so.
std::string fetch_line_as_stored(TextTable& table, int line);

// The same for table `number` of the run. A table number outside 1-5 is a
// programming error: "Anwendungen übertroffen." goes to the standard output,
// Enter is waited for, and the missing-line marker is returned.
std::string get_line(UiState& ui, int number, int line, bool fit_to_blank, int width);
std::string get_line_as_stored(UiState& ui, int number, int line);
// Line `line` of screen text table 1 as shown: trailing blanks dropped.
std::string screen_line(UiState& ui, int line);
// The same line as a prompt the cursor stands after: ending in exactly one blank.
std::string prompt_line(UiState& ui, int line);
// The same line as it stands, for a text that follows it directly.
std::string screen_line_as_stored(UiState& ui, int line);

// The most of a text file the screen text loader takes: a 64 K block less
// the two bytes it stores after the text.
constexpr uint32_t kLoadedTextMax = 65534;
// Stores those two bytes after `length` bytes of text in `block`, which has
// room for them: a CR, so the last line ends even where the file's does not,
// and the Ctrl-Z that ends the text. Gives the length with them.
uint32_t end_loaded_text(uint8_t* block, uint32_t length);
// A file's bytes as the screen text loader holds them: the first
// kLoadedTextMax, then the CR and the Ctrl-Z.
std::string loaded_text(std::string_view file_bytes);

// Reads qd5.qdx of the index-list directory into the memory block `segment`
// (the start-up's block, kept for the run), stores CR and Ctrl-Z after it and
// indexes it as table 1. Returns the file layer's status (0 = loaded).
qd::Status load_screen_text_file(qd::FrameState& fs, UiState& ui, std::string_view index_path,
                                 uint16_t segment);

// Writes a line to the standard output and waits for Enter (or the end of input).
void console_line_and_wait(std::string_view text);

}  // namespace qd::ui
