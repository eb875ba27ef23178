/*
 * Splits a text in memory into lines by recording where each one begins, then rebuilds single
 * lines on request with tabs expanded and the end fitted. A text has to be scanned before lines
 * can be fetched, because a fetch relies on the offsets, size and line count the scan leaves in
 * the table. The table keeps the caller's pointer and copies nothing, so the bytes must outlive
 * it. Functions that take a table number check its range and then work on that table. Loading from
 * disk closes the bytes with CR and Ctrl-Z before indexing them as table 1.
 */
#include "ui/text_table.h"

#include <algorithm>

#include "core/dos_path.h"
#include "core/file_layer.h"
#include "core/file_names.h"
#include "core/frame_state.h"
#include "core/messages.h"
#include "platform/dos.h"
#include "ui/ui_state.h"

namespace qd::ui {

namespace {

constexpr uint8_t kCr = 13, kLf = 10, kTab = 9;

// Offsets are 16-bit: a text is at most one 64 K block.
constexpr uint32_t kMaxTextBytes = 65536;
// The loader adds two bytes, so 65534 + 2 = 65536 and the last offset, 65535, still fits a
// uint16_t.
static_assert(kLoadedTextMax == kMaxTextBytes - 2);

bool is_line_end(uint8_t b) { return b == kCr || b == kLf || b == kCtrlZ; }

}  // namespace

// Even an empty or null text yields one line, starting at 0. The bytes "A", CR, LF, "B" give two
// lines, starting at 0 and 3.
IndexResult scan_text(TextTable& table, const uint8_t* text, uint32_t size) {
    size = text ? std::min(size, kMaxTextBytes) : 0;
    table.text = text;
    table.size = size;
    table.line_count = 0;
    table.current_line = 1;
    uint32_t pos = 0;
    for (;;) {
        if (table.line_count == kMaxTableLines) return IndexResult::kTooManyLines;
        table.line_count++;
        table.line_start[table.line_count] = static_cast<uint16_t>(std::min(pos, kMaxTextBytes - 1));
        // The end of the bytes given stands for the closing Ctrl-Z.
        while (pos < size && !is_line_end(text[pos])) pos++;
        if (pos >= size || text[pos] == kCtrlZ) return IndexResult::kOk;
        uint8_t end = text[pos++];
        // CR LF and LF CR each count as one line end. Two equal bytes count as two, so CR CR
        // encloses an empty line.
        uint8_t pair = end == kCr ? kLf : kCr;
        if (pos < size && text[pos] == pair) pos++;
        // A line end that closes the text opens no further line: "A", CR, LF is one line, not two.
        if (pos >= size || text[pos] == kCtrlZ) return IndexResult::kOk;
    }
}

int index_text(UiState& ui, int number, const uint8_t* text, uint32_t size) {
    if (number < 1 || number > kTableCount) {
        console_line_and_wait(qd::fetch_message(90, qd::Msg::TooManyApplications));
        return 0;
    }
    TextTable& table = ui.tables[number];
    if (scan_text(table, text, size) == IndexResult::kTooManyLines) {
        // The message is followed by 513, the first line that did not fit, then a blank and the
        // table number.
        std::string report = qd::fetch_message(90, qd::Msg::ProgramAbort);
        report += std::to_string(kMaxTableLines + 1);
        report += ' ';
        report += std::to_string(number);
        console_line_and_wait(report);
        dos::terminate(1);
    }
    return table.line_count;
}

namespace {

// The first 90 characters of a line with its tabs expanded; `more_nonblank`
// tells whether anything but blanks follows them, which decides what the
// trailing-blank rule leaves.
std::string expanded_line(TextTable& table, int line, bool& more_nonblank) {
    std::string out;
    more_nonblank = false;
    for (uint32_t pos = table.line_start[line]; pos < table.size; pos++) {
        uint8_t b = table.text[pos];
        if (is_line_end(b)) break;
        // With 90 characters held, the loop only looks ahead: blanks and tabs are skipped, and the
        // first other byte settles the flag. Without one the flag stays false, and blanks at the
        // end of the result count as trailing.
        if (out.size() >= kMaxFetchedLine) {
            if (b != ' ' && b != kTab) {
                more_nonblank = true;
                break;
            }
            continue;
        }
        if (b == kTab) {
            // At least one blank, then on to the next multiple of 8: 3 characters grow to 8, and 8
            // grow to 16. From 88 the limit stops it at 90.
            do out += ' ';
            while (out.size() % 8 != 0 && out.size() < kMaxFetchedLine);
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

}  // namespace

// fit_to_blank takes precedence over width, which is then ignored.
std::string fetch_line(TextTable& table, int line, bool fit_to_blank, int width) {
    if (line < 1 || line > table.line_count) return std::string(kMissingLine);
    table.current_line = static_cast<int16_t>(line);
    bool more_nonblank = false;
    std::string out = expanded_line(table, line, more_nonblank);
    auto trim = [&out] {
        while (!out.empty() && out.back() == ' ') out.pop_back();
    };
    if (fit_to_blank) {
        // When text was cut off after character 90, blanks at the cut lie inside the line, so they
        // stay and none is added.
        if (!more_nonblank) {
            trim();
            out += ' ';
        }
    } else if (width > 0) {
        // Pads a short line and cuts a long one; a width above 90 counts as 90.
        out.resize(std::min(static_cast<size_t>(width), kMaxFetchedLine), ' ');
    } else if (!more_nonblank) {
        trim();
    }
    // A line of 90 characters without trailing blanks reaches 91 with the added blank, and this
    // cut drops that blank again.
    if (out.size() > kMaxFetchedLine) out.resize(kMaxFetchedLine);
    return out;
}

// The look-ahead flag is not needed here, because nothing is trimmed.
std::string fetch_line_as_stored(TextTable& table, int line) {
    if (line < 1 || line > table.line_count) return std::string(kMissingLine);
    table.current_line = static_cast<int16_t>(line);
    bool more_nonblank = false;
    return expanded_line(table, line, more_nonblank);
}

std::string get_line(UiState& ui, int number, int line, bool fit_to_blank, int width) {
    if (number < 1 || number > kTableCount) {
        console_line_and_wait(qd::fetch_message(90, qd::Msg::TooManyApplications));
        return std::string(kMissingLine);
    }
    return fetch_line(ui.tables[number], line, fit_to_blank, width);
}

std::string screen_line(UiState& ui, int line) { return get_line(ui, 1, line, false, 0); }

std::string prompt_line(UiState& ui, int line) { return get_line(ui, 1, line, true, 0); }

std::string screen_line_as_stored(UiState& ui, int line) { return get_line_as_stored(ui, 1, line); }

std::string get_line_as_stored(UiState& ui, int number, int line) {
    if (number < 1 || number > kTableCount) {
        console_line_and_wait(qd::fetch_message(90, qd::Msg::TooManyApplications));
        return std::string(kMissingLine);
    }
    return fetch_line_as_stored(ui.tables[number], line);
}

void console_line_and_wait(std::string_view text) {
    std::string line(text);
    line += '\n';
    dos::console_write(line);
    for (;;) {
        // Other keys are swallowed. A negative result also ends the wait, otherwise a closed input
        // would loop forever.
        int c = dos::console_read();
        if (c < 0 || c == 13) return;
    }
}

uint32_t end_loaded_text(uint8_t* block, uint32_t length) {
    block[length] = kCr;
    block[length + 1] = kCtrlZ;
    return length + 2;
}

std::string loaded_text(std::string_view file_bytes) {
    std::string text(file_bytes.substr(0, kLoadedTextMax));
    // The two bytes must exist before they are written: 5 bytes of text grow to 7, and the length
    // passed on is 5 again.
    text.resize(text.size() + 2);
    end_loaded_text(reinterpret_cast<uint8_t*>(text.data()), static_cast<uint32_t>(text.size() - 2));
    return text;
}

qd::Status load_screen_text_file(qd::FrameState& fs, UiState& ui, std::string_view index_path,
                                 uint16_t segment) {
    uint8_t* block = dos::segment_pointer(segment);
    uint32_t block_size = dos::block_bytes(segment);
    // A block under 2 bytes is refused here, as the subtraction below would wrap round to a huge
    // room.
    if (block == nullptr || block_size < 2) return qd::status_from_dos(dos::kInvalidBlock);
    std::string name = qd::file_in(index_path, qd::kScreenTextName);
    qd::OpenFile h;
    qd::Status st = qd::fl_open(fs, name, dos::kRead | dos::kDenyNone, h);
    if (st != qd::kStatusOk) return st;
    // Room is left for the CR and the Ctrl-Z, and the text stays within 64 K.
    uint32_t room = std::min(block_size - 2, kLoadedTextMax);
    uint32_t total = 0;
    while (total < room) {
        // Reads are split so that the count fits 16 bits: a full 65534 bytes takes 32768 and then
        // 32766. A failed read leaves table 1 as it was, though the block may already hold new
        // bytes.
        uint16_t want = static_cast<uint16_t>(std::min<uint32_t>(room - total, 0x8000));
        uint16_t got = 0;
        st = qd::fl_read(fs, h, block + total, want, got);
        if (st != qd::kStatusOk) return st;
        total += got;
        // A short read is taken as the end of the file. A file larger than the room is cut without
        // an error.
        if (got < want) break;
    }
    st = h.close();
    if (st != qd::kStatusOk) return st;
    uint32_t size = end_loaded_text(block, total);
    ui.screen_text_segment = segment;
    index_text(ui, 1, block, size);
    return qd::kStatusOk;
}

}  // namespace qd::ui
