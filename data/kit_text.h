// The installation kit's source formats and the byte files built from them.
//
// The kit is written in readable UTF-8 sources; the build turns them into the
// files an index list carries: code page 437 text with CR LF line ends
// (screen texts, help pages, message and format lists) and the binary
// terminal profile. Every check that decides whether a source is acceptable
// lives here, so the build tool and the kit's tests apply the same rules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// One complaint about a source line (line 0 = the source as a whole).
struct Problem {
    int source_line = 0;
    std::string text;
};
using Problems = std::vector<Problem>;

// ---- Code page 437 ----------------------------------------------------------

// UTF-8 to code page 437. Accepts the blank, printable ASCII, the tab and the
// characters of the upper half; anything else (control characters, letters
// the code page lacks, broken UTF-8) is a failure with the offending
// character named in `why`.
bool utf8_to_cp437(std::string_view utf8, std::string& out, std::string& why);
std::string cp437_to_utf8(std::string_view bytes);
// True for the bytes a text line may hold: 32-126, tab, 128-255.
bool is_text_byte(uint8_t b);

// The width a line takes on the screen: a tab becomes one to eight blanks,
// up to the next multiple of 8 (at least one), as the screen text reader
// expands it.
int shown_width(std::string_view cp437);

// How many lines the screen text reader finds in `file` once its loader has
// put a CR and a Ctrl-Z behind the bytes read (CR, LF, CR LF and LF CR each
// end one line; the text ends at the first Ctrl-Z after a line end).
int loaded_line_count(std::string_view file);

// ---- Numbered text lists ("N|WIDTH|TEXT") -------------------------------------

struct NumberedLine {
    int number = 0;
    int width = 0;          // most characters the line may take where it is shown
    std::string text;       // code page 437
    int source_line = 0;
};
// Lines shown together on one row: their widths added fit in `limit`.
struct JointLimit {
    int limit = 0;
    std::vector<int> lines;
    int source_line = 0;
};
// A line used as a printf format: `directive` once, no other `%`.
struct FormatRule {
    int line = 0;
    std::string directive;
    int source_line = 0;
};
struct NumberedList {
    std::vector<NumberedLine> lines;   // in source order
    std::vector<JointLimit> joints;
    std::vector<FormatRule> formats;
};

// Reads the source. Problems: syntax, a number used twice, text outside
// code page 437, an empty text.
NumberedList parse_numbered(std::string_view utf8_source, Problems& problems);
// Checks widths, joint limits, formats and the highest line number
// (`max_line` 0 = no limit); appends to `problems`.
void check_numbered(const NumberedList& list, int max_line, Problems& problems);
// Line n of the result is the text numbered n; numbers not listed give empty
// lines. Every line ends in CR LF.
std::string build_numbered(const NumberedList& list);

// ---- Plain text files (help pages, the format list) -------------------------

// Every source line becomes one line ending in CR LF. Problems: a character
// outside code page 437, a line wider than `width`, more than `max_lines`
// lines as the screen text reader counts them (0 = no limit).
std::string build_plain(std::string_view utf8_source, int width, int max_lines, Problems& problems);

// ---- Terminal profiles --------------------------------------------------------

constexpr int profile_bytes_read = 805;   // the utility reads no more of qd6.qdx
constexpr int profile_key_count = 20;
constexpr int profile_string_count = 10;
constexpr int profile_string_max = 15;

struct ProfileSource {
    std::string keys[profile_key_count];          // definitions 1-20, without their CR
    bool key_given[profile_key_count] = {};
    std::string strings[profile_string_count];    // control strings 1-10 (lines 21-30)
    bool string_given[profile_string_count] = {};
    int separator = -1;                           // the byte after the CR of line 20
    bool crlf = true;                             // line ends of lines 21-30
    std::string reset, init;
    int params[6] = {-1, -1, -1, -1, -1, -1};
    int delimiter = -1;
    int length = 0;                               // pad the tail to this size; 0 = no padding
};

ProfileSource parse_profile(std::string_view utf8_source, Problems& problems);
// Builds qd6.qdx after checking the byte rules: no empty or CR-holding key
// line, no definition that an earlier one hides, a separator that is not CR,
// control strings of at most 15 characters with nothing the reader would
// strip or stop at, a delimiter found in no field, at most 805 bytes.
std::string build_profile(const ProfileSource& source, Problems& problems);

// "file:line: text" lines for a tool's error output.
std::string describe(const Problems& problems, std::string_view file_name);

}  // namespace kit
