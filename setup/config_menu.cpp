/*
 * Runs the configuration menu: a key opens a screen that edits the working control record, and the
 * change is then saved or dropped. configuration_menu copies the record before every screen, and
 * the save compares with that copy to find what changed. The switch and display mode screens save
 * themselves through save_now and put their old word back when refused. The memory, colour,
 * word-processor and other options screens only change the working record and leave the writing to
 * save_step, which rereads the record when the list is busy.
 */
#include "setup/config_menu.h"

#include <algorithm>
#include <cstdio>

#include "core/dos_path.h"
#include "core/file_layer.h"
#include "core/file_names.h"
#include "platform/dos.h"
#include "setup/printer.h"
#include "setup/restricted_editor.h"
#include "setup/search_chars.h"
#include "store/file_bytes.h"
#include "ui/help_viewer.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/text_table.h"

namespace qd::setup {

using qd::store::Cw;
using qd::store::cr_get;
using qd::store::cr_set;

namespace {

// The configuration menu: the title bar, its nine lines from the menu
// origin, and the refusals of keys G (no network mode) and V (no colour
// display), in the information row.
constexpr int kMenuTitleLine = 1;
// Entry i goes to row kMenuRow + i, so the order here is the order on the screen; the line numbers
// need not be consecutive.
constexpr int kMenuLines[9] = {231, 232, 233, 234, 235, 236, 199, 262, 359};
constexpr int kNotNetworkLine = 386, kNoColourLine = 325;
constexpr int kNoColourRow = kInfoRow, kNoColourColumn = 46;
// What the sub-screens share: their two titles, the key hint and the choice.
constexpr int kSettingsTitle = 274, kOtherTitle = 279;
constexpr int kKeysLine = 254, kChoiceLine = 272;
// Help topics of the menus and screens.
constexpr int kMenuHelpTopic = 19, kSwitchHelpTopic = 7, kMemoryHelpTopic = 20, kWordProcessorHelpTopic = 9,
              kOtherHelpTopic = 22;

// The switch screen S: its explanation; the first state row (one line
// while the switch has its value on entry, another once switched), the line
// between, and the second state row (the key hint once switched).
constexpr int kSwitchTextLine = 178, kSwitchEntryLine = 112, kSwitchSwitchedLine = 115, kSwitchMiddleLine = 113,
              kSwitchSecondLine = 114;
constexpr int kSwitchFirstRow = 10, kSwitchMiddleRow = 13, kSwitchSecondRow = 14;

// The display mode screen, around the menu origin (area 1): its heading,
// the lines of modes 1-3 (the current one highlighted), the key hint, the
// common keys, the note and the choice.
constexpr int kModeHeadingLine = 244, kModeLines[3] = {239, 240, 241}, kModeKeysLine = 242, kModeNoteLine = 245;
constexpr int kModeHeadingRow = kMenuRow - 2, kModeFirstRow = kMenuRow, kModeKeysRow = kMenuRow + 4,
              kModeCommonKeysRow = kMenuRow + 5, kModeNoteRow = kMenuRow + 6, kModeChoiceRow = kMenuRow + 8;

// The memory size screen M: its explanation in the information row, the
// thirteen sizes one a row, then the choice, the suggested size, the size
// now, a note and the keys; its refusal: a size below the lower bound.
constexpr int kMemoryTextLine = 261, kSuggestedLine = 271, kMemoryNowLine = 252, kMemoryNoteLine = 260,
              kTooSmallLine = 273;
// Thirteen sizes from row 5 fill rows 5 to 17, so the choice in row 18 stands directly below; one
// more size would run into it.
constexpr int kSizeFirstRow = 5, kSizeColumn = 34;
constexpr int kMemoryChoiceRow = 18, kSuggestedRow = 19, kMemoryNowRow = 20, kMemoryNoteRow = 21, kMemoryKeysRow = 22;

// The word-processor screen W: its explanation in the information row, the
// entries in two columns from row 5, the format now used, the choice, a hint
// and the keys; the list missing or unreadable is told in the information row.
constexpr int kWordProcessorTextLine = 276, kWordProcessorUsedLine = 255, kWordProcessorHintLine = 275,
              kWordProcessorMissingLine = 153;
// A column has rows 5 to 18 to itself, 14 entries, before it meets the line of the format now used
// in row 19.
constexpr int kEntryFirstRow = 5, kEntryColumns[2] = {4, 42};
constexpr int kUsedRow = 19, kWordProcessorChoiceRow = 21, kWordProcessorHintRow = 22, kWordProcessorKeysRow = 23;

// The feature screens L and B: the explanation of switch L (bit 20h) and of
// switch B (bit 80h), the captions of the state on entry and of the state
// now, and the state texts of a set and a clear bit.
constexpr int kFeatureLTextLine = 298, kFeatureBTextLine = 301, kFeatureEntryLine = 112, kFeatureNowLine = 113;
constexpr int kStateSetLine = 299, kStateClearLine = 300;
constexpr int kFeatureEntryRow = 8, kFeatureNowRow = 12, kFeatureKeysRow = 14;

// The word-wrap screen: its explanation, the width now, the allowed range,
// the keys; the width is typed in the row between; a width out of range is
// refused in the notice row.
constexpr int kWrapTextLine = 295, kWrapWidthLine = 296, kWrapRangeLine = 297, kWrapRefusedLine = 324;
constexpr int kWrapWidthRow = 8, kWrapRangeRow = 10, kWrapInputRow = 11, kWrapKeysRow = 13;

// The other options menu: its heading and its four items, and the key line centred below.
constexpr int kOtherHeadingLine = 282, kOtherItemLines[4] = {283, 284, 331, 285}, kOtherKeyLine = 304;
constexpr int kOtherHeadingRow = 5, kOtherFirstItemRow = 7, kOtherColumn = 28, kOtherKeyRow = 13;

// Adding 32 turns an ASCII capital into its small letter, 'S' (83) into 's' (115), so `upper` must
// be a capital A-Z. `code` is the function key that does the same as the letter.
bool is_key(uint8_t k, char upper, uint8_t code) {
    return k == static_cast<uint8_t>(upper) || k == static_cast<uint8_t>(upper + 32) || k == code;
}

void draw_menu(ConfigEnv& env) {
    clear_below_title(env);
    show_title(env, kMenuTitleLine);
    for (int i = 0; i < 9; i++)
        show_screen_line(env, {.area = ui::kAreaBody, .row = kMenuRow + i, .column = kMenuColumn}, kMenuLines[i]);
}

// The S and D form of the save: the change is written at once while the list
// is idle; false for a busy list or a failed write, which give the old value
// back.
bool save_now(ConfigEnv& env, const qd::store::ControlRecord& before) {
    // Neither refusal touches the working record here: the caller still holds the old value of its
    // word and has to set it back. save_step differs, as it rereads the whole record when the list
    // is busy.
    std::string message;
    if (query_index_state(env, message) != qd::store::kStateFree) {
        show_busy(env, message);
        return false;
    }
    return store_changes(env, before);
}

// ---- word processor -------------------------------------------------------

bool read_whole_file(ConfigEnv& env, std::string_view name, std::string& bytes) {
    // The screen shows at most two columns of rows; more text than 64 KB and
    // the 512-byte piece that passes them is never needed.
    return store::read_whole_file(env.fs, name, 64 * 1024 + 512, bytes) == qd::kStatusOk;
}

// ---- colours ---------------------------------------------------------------

// The colours screen V: one row for each edited attribute, its sample text
// drawn in it from the left, its foreground and background numbers at the
// right; the keys below.
constexpr int kColourRows[4] = {12, 14, 16, 18};
constexpr int kColourSampleLines[4] = {163, 244, 288, 289};
constexpr int kSampleColumn = 4, kNumberColumns[2] = {59, 71}, kColourKeysRow = 22;
constexpr size_t kSampleLength = 50, kSampleField = 52;   // a sample is cut, then padded to the field

// `numbers` holds four pairs, foreground at the even index and background at the odd one, so i / 2
// picks the row and i % 2 the column. Number 5, the background of the third sample, lands in row
// 16, column 71.
void draw_colour_number(ConfigEnv& env, const int numbers[8], int i, bool current) {
    char text[4];
    std::snprintf(text, sizeof text, "%2d", numbers[i]);
    show_at(env, kColourRows[i / 2], kNumberColumns[i % 2], text, current ? kStyleHighlight : kStyleNormal);
}

void draw_colour_sample(ConfigEnv& env, const int numbers[8], int a) {
    // A text attribute holds the background in its high four bits and the foreground in the low
    // four: background 1 and foreground 14 give 1 * 16 + 14 = 30 (1Eh).
    uint8_t attribute = static_cast<uint8_t>(numbers[2 * a + 1] * 16 + numbers[2 * a]);
    std::string sample = screen_line(env, kColourSampleLines[a]);
    // The cut must come before the padding: a sample longer than the field would make the unsigned
    // subtraction wrap to a huge length.
    if (sample.size() > kSampleLength) sample.resize(kSampleLength);
    sample += std::string(kSampleField - sample.size(), ' ');
    show_in_attribute(env, kColourRows[a], kSampleColumn, sample, attribute);
}

}  // namespace

// Finds the free memory in KB by asking for 60000 paragraphs of 16 bytes, about 937 KB. When that
// is refused, the answer is worked out from the size reported in `largest`.
uint16_t memory_free_k() {
    uint16_t segment = 0, largest = 0;
    if (dos::allocate_memory(60000, segment, largest) == dos::kOk) {
        // The block was only a probe and is given back at once; 512 is already enough for the
        // highest suggestion of suggested_memory_size.
        dos::free_memory(segment);
        return 512;
    }
    // Paragraphs become KB, and a fixed 190 is added: 20000 paragraphs are 320000 bytes, 312 KB,
    // which gives 502. Even the largest 16-bit count gives only 1213, so the narrowing loses
    // nothing.
    return static_cast<uint16_t>(static_cast<uint32_t>(largest) * 16 / 1024 + 190);
}

// Maps free KB to a size between 16 and 64 in steps of 4, the same sizes the memory screen offers,
// so the suggestion can always be found in its list.
uint16_t suggested_memory_size(uint16_t free_k) {
    if (free_k < 384) return 16;
    if (free_k >= 512) return 64;
    // Three more for every full 8 KB above 384, then rounded down to a multiple of 4. With 400
    // free this is 3 * 2 + 16 = 22, so 20; with 511 it is 3 * 15 + 16 = 61, so 60.
    int size = 3 * ((free_k - 384) / 8) + 16;
    return static_cast<uint16_t>(size - size % 4);
}

// Splits the list file into numbered entries for the two columns. `line_count` gets the number of
// real lines, which is the highest number that can be chosen; the returned vector may be one
// longer.
std::vector<std::string> word_processor_entries(std::string_view bytes, int& line_count) {
    std::vector<std::string> lines;
    // 1Ah is the end-of-file mark of DOS text files; the mark and what follows it are no part of
    // the list.
    size_t end = bytes.find('\x1A');
    if (end != std::string_view::npos) bytes = bytes.substr(0, end);
    while (!bytes.empty()) {
        size_t nl = bytes.find('\n');
        // With no newline left, substr takes the rest, so a last line without a line end still
        // counts. A newline at the very end adds no empty line, as the loop stops on empty bytes.
        // Empty lines in between are kept and use up a number.
        std::string_view line = bytes.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        if (nl == std::string_view::npos) break;
        bytes.remove_prefix(nl + 1);
    }
    // Lines beyond what two columns can show are dropped before counting, so no entry can be
    // chosen that is not on the screen.
    if (lines.size() > 2 * static_cast<size_t>(kWordProcessorRows)) lines.resize(2 * kWordProcessorRows);
    line_count = static_cast<int>(lines.size());
    std::vector<std::string> entries;
    for (int i = 0; i < line_count; i++) {
        char number[16];
        std::snprintf(number, sizeof number, "%3d ", i + 1);
        entries.push_back(number + lines[i].substr(0, 36));
    }
    // An empty entry evens out the columns: five lines become six entries, three to a column,
    // while line_count stays 5 so that the empty one cannot be chosen.
    if (entries.size() % 2 == 1) entries.emplace_back();
    return entries;
}

// Switches the word directly in the working record, so each way out has to settle it: accepting
// saves it, leaving puts the value on entry back.
void edit_switch(ConfigEnv& env) {
    qd::store::ControlRecord& rec = working(env);
    const qd::store::ControlRecord before = rec;
    const uint16_t entry = cr_get(rec, Cw::fnop);
    for (;;) {
        bool same = cr_get(rec, Cw::fnop) == entry;
        clear_screen_rows(env);
        show_title(env, kSettingsTitle);
        show_screen_line(env, {.row = kExplainRow, .column = kLabelColumn}, kSwitchTextLine);
        show_screen_line(env, {.row = kSwitchFirstRow, .column = kLabelColumn},
                         same ? kSwitchEntryLine : kSwitchSwitchedLine);
        show_screen_line(env, {.row = kSwitchMiddleRow, .column = kLabelColumn}, kSwitchMiddleLine);
        show_screen_line(env, {.row = kSwitchSecondRow, .column = kLabelColumn}, same ? kSwitchSecondLine : kKeysLine);
        uint8_t key = ui::next_key(env.ui);
        if (key == ' ') {
            // 0 becomes 1, and any other value becomes 0.
            cr_set(rec, Cw::fnop, cr_get(rec, Cw::fnop) == 0 ? 1 : 0);
        } else if (key == ui::kKeyCtrlK || is_help_key(key)) {
            ui::show_help(env.fs, env.ui, index_path(env), kSwitchHelpTopic);
        } else if (is_accept_key(key)) {
            // An unchanged switch is not written, and the state of the list is not even asked.
            // After a refused save the old value must return, or the working record would show a
            // switch that was never stored.
            if (cr_get(rec, Cw::fnop) != entry && !save_now(env, before)) cr_set(rec, Cw::fnop, entry);
            return;
        } else if (key == ui::kKeyCtrlE || is_leave_key(key)) {
            cr_set(rec, Cw::fnop, entry);
            return;
        }
    }
}

// Keeps the choice in a local variable and touches the record only on accept, so leaving needs no
// undo.
void edit_display_mode(ConfigEnv& env) {
    qd::store::ControlRecord& rec = working(env);
    const qd::store::ControlRecord before = rec;
    const uint16_t old = cr_get(rec, Cw::dispmode);
    // A stored mode outside 1 to 3 is shown as the nearest valid one, 0 as 1 and 9 as 3; `old`
    // keeps the true value for a refused save.
    int mode = old < 1 ? 1 : (old > 3 ? 3 : old);
    for (;;) {
        clear_screen_rows(env);
        show_title(env, kOtherTitle);
        show_screen_line(env, {.area = ui::kAreaBody, .row = kModeHeadingRow, .column = kMenuColumn}, kModeHeadingLine);
        for (int m = 1; m <= 3; m++)
            show_screen_line(env,
                      {.area = ui::kAreaBody,
                       .row = kModeFirstRow + m - 1,
                       .column = kMenuColumn,
                       .style = m == mode ? kStyleHighlight : kStyleNormal},
                      kModeLines[m - 1]);
        show_screen_line(env, {.area = ui::kAreaBody, .row = kModeKeysRow}, kModeKeysLine);
        show_screen_line(env, {.area = ui::kAreaBody, .row = kModeCommonKeysRow}, kKeysLine);
        show_screen_line(env, {.area = ui::kAreaBody, .row = kModeNoteRow}, kModeNoteLine);
        ui::show_text(env.ui, ui::kAreaBody, kModeChoiceRow, kMenuColumn, kScreenWidth,
                      format_line(env, kChoiceLine, mode), kStyleHighlight);
        uint8_t key = ui::next_key(env.ui);
        if (key == ui::kKeyUp && mode > 1) mode--;
        else if (key == ui::kKeyDown && mode < 3) mode++;
        else if (key >= '1' && key <= '3') mode = key - '0';
        else if (is_accept_key(key)) {
            // Set without asking whether the mode moved, so accepting also replaces a stored value
            // that was out of range.
            cr_set(rec, Cw::dispmode, static_cast<uint16_t>(mode));
            if (!save_now(env, before)) cr_set(rec, Cw::dispmode, old);
            return;
        } else if (is_leave_key(key)) {
            return;
        }
    }
}

// Returns true when a size was accepted. It is then only in the working record; the menu hands the
// result to save_step, which does the writing.
bool edit_memory_size(ConfigEnv& env) {
    qd::store::ControlRecord& rec = working(env);
    const uint16_t memsiz = cr_get(rec, Cw::memsiz);
    const uint16_t suggested = suggested_memory_size(memory_free_k());
    // Once fil_exist is above zero the size may grow but not shrink: with 32 stored, 28 is refused
    // while 32 and 36 are taken.
    const uint16_t lower = cr_get(rec, Cw::fil_exist) > 0 ? memsiz : 16;
    // Turns the size into a place in the list of thirteen, rounding down: 16 gives 0, 30 gives 3
    // (28K), 64 gives 12. The test for less than 16 keeps the index from going negative, and the
    // cap below holds larger sizes on the last row.
    int index = memsiz < 16 ? 0 : (memsiz - 16) / 4;
    if (index > 12) index = 12;
    for (;;) {
        clear_screen_rows(env);
        show_title(env, kSettingsTitle);
        show_screen_line(env, {.row = kInfoRow}, kMemoryTextLine);
        for (int i = 0; i < 13; i++) {
            char text[8];
            std::snprintf(text, sizeof text, " %2dK ", 16 + 4 * i);
            show_at(env, kSizeFirstRow + i, kSizeColumn, text, i == index ? kStyleHighlight : kStyleNormal);
        }
        const int choice = 16 + 4 * index;
        show_at(env, kMemoryChoiceRow, kLabelColumn, format_line(env, kChoiceLine, choice), kStyleHighlight);
        show_at(env, kSuggestedRow, kLabelColumn, format_line(env, kSuggestedLine, suggested), kStyleNormal);
        show_at(env, kMemoryNowRow, kLabelColumn, screen_line(env, kMemoryNowLine) + " " + std::to_string(memsiz),
                kStyleNormal);
        show_screen_line(env, {.row = kMemoryNoteRow, .column = kLabelColumn}, kMemoryNoteLine);
        show_screen_line(env, {.row = kMemoryKeysRow, .column = kLabelColumn}, kKeysLine);
        uint8_t key = ui::next_key(env.ui);
        // The list wraps round: up from 16K lands on 64K, and down from 64K on 16K.
        if (key == ui::kKeyUp || key == ui::kKeyLeft) index = index == 0 ? 12 : index - 1;
        else if (key == ui::kKeyDown || key == ui::kKeyRight) index = index == 12 ? 0 : index + 1;
        else if (is_help_key(key)) ui::show_help(env.fs, env.ui, index_path(env), kMemoryHelpTopic);
        else if (is_accept_key(key)) {
            // `choice` was worked out for the highlight drawn in this round, so it is the size on
            // the screen. A refused size keeps its highlight, and the user can move on from there.
            if (choice < lower) {
                show_centred(env, kNoticeRow, screen_line(env, kTooSmallLine), kStyleHighlight);
                ui::timed_wait(env.ui, kMessagePause);
                clear_row(env, kNoticeRow);
                continue;
            }
            cr_set(rec, Cw::memsiz, static_cast<uint16_t>(choice));
            return true;
        } else if (is_leave_key(key)) {
            return false;
        }
    }
}

// Shows the numbered entries and takes a choice by arrows or by typing its number. `typed` holds
// the digits of an unfinished number; while it is not empty, the keys belong to that number and
// not to the list.
void edit_word_processor(ConfigEnv& env) {
    std::string bytes;
    if (!read_whole_file(env, file_in(index_path(env), kWordProcessorListName), bytes)) {
        flash(env, kInfoRow, 0, screen_line(env, kWordProcessorMissingLine), kStyleHighlight);
        return;
    }
    int count = 0;
    std::vector<std::string> entries = word_processor_entries(bytes, count);
    // The number of entries is always even, so the split is exact; it is also the step of the left
    // and right keys.
    const int half = static_cast<int>(entries.size()) / 2;
    qd::store::ControlRecord& rec = working(env);
    const uint16_t wpused = cr_get(rec, Cw::wpused);
    // A stored number without an entry starts the choice at 1. With an empty list that 1 stands
    // for nothing, which is why the accept key tests the count.
    int choice = wpused >= 1 && wpused <= count ? wpused : 1;
    std::string typed;
    for (;;) {
        clear_screen_rows(env);
        show_title(env, kSettingsTitle);
        show_screen_line(env, {.row = kInfoRow}, kWordProcessorTextLine);
        for (int i = 0; i < static_cast<int>(entries.size()); i++) {
            // The first half goes down the left column and the rest down the right: of six
            // entries, index 4 lands in row 5 + 4 - 3 = 6, column 42.
            int row = kEntryFirstRow + (i < half ? i : i - half);
            show_at(env, row, kEntryColumns[i < half ? 0 : 1], entries[i],
                    i + 1 == choice ? kStyleHighlight : kStyleNormal);
        }
        show_at(env, kUsedRow, kLabelColumn, format_line(env, kWordProcessorUsedLine, wpused), kStyleNormal);
        std::string chosen = typed.empty() ? format_line(env, kChoiceLine, choice)
                                           : line_with_text(env, kChoiceLine, typed + "_");
        show_at(env, kWordProcessorChoiceRow, kLabelColumn, chosen, kStyleHighlight);
        show_screen_line(env, {.row = kWordProcessorHintRow}, kWordProcessorHintLine);
        show_screen_line(env, {.row = kWordProcessorKeysRow}, kKeysLine);
        uint8_t key = ui::next_key(env.ui);
        if (!typed.empty()) {
            if (key >= '0' && key <= '9') {
                // A digit that would pass the last entry is ignored: with 12 entries, 1 then 2
                // gives 12, but 1 then 3 stays at 1. The limit also keeps the number within the
                // range of std::stoi.
                if (std::stoi(typed + static_cast<char>(key)) <= count) typed += static_cast<char>(key);
            } else if (key == ui::kKeyBackspace) {
                // Removing the only digit empties `typed`, so the next key goes to the list again.
                typed.pop_back();
            } else if (key == ui::kKeyEnter || key == ui::kKeyCtrlA || is_accept_key(key)) {
                // Accepting here only moves the choice to the number; a second accept key ends the
                // screen. The number needs no check, as its first digit is 1 to 9 and it was never
                // let past the count.
                choice = std::stoi(typed);
                typed.clear();
            } else if (key == ui::kKeyCtrlE || is_leave_key(key)) {
                typed.clear();
            }
            continue;
        }
        if (key >= '1' && key <= '9') {
            if (key - '0' <= count) typed = std::string(1, static_cast<char>(key));
        } else if (key == ui::kKeyUp) {
            if (choice > 1) choice--;
        } else if (key == ui::kKeyDown) {
            if (choice < count) choice++;
        } else if (key == ui::kKeyLeft) {
            // Left and right move by half the entries and stay put where there is no target: with
            // five lines and a half of 3, right from 2 goes to 5, but from 3 it would need 6 and
            // does nothing.
            if (choice > half) choice -= half;
        } else if (key == ui::kKeyRight) {
            if (choice + half <= count) choice += half;
        } else if (is_help_key(key)) {
            ui::show_help(env.fs, env.ui, index_path(env), kWordProcessorHelpTopic);
        } else if (is_accept_key(key)) {
            // With an empty list the stored number stays as it was, since choice 1 names no entry.
            if (count > 0) cr_set(rec, Cw::wpused, static_cast<uint16_t>(choice));
            return;
        } else if (is_leave_key(key)) {
            return;
        }
    }
}

// Edits the two attributes in each of the words color1 and color2 as eight numbers from 0 to 15.
// The work is done on a local array, so the record changes only on accept.
bool edit_colours(ConfigEnv& env) {
    qd::store::ControlRecord& rec = working(env);
    // From the top, the samples are color1 low, color1 high, color2 high and color2 low. The
    // second word is taken in the opposite order, and the packing on accept has to match.
    const uint8_t attributes[4] = {qd::store::cr_low(rec, Cw::color1), qd::store::cr_high(rec, Cw::color1),
                                   qd::store::cr_high(rec, Cw::color2), qd::store::cr_low(rec, Cw::color2)};
    int numbers[8], entry[8];
    for (int a = 0; a < 4; a++) {
        // Splits the attribute into its halves: 1Eh gives foreground 14 and background 1.
        numbers[2 * a] = attributes[a] & 0x0F;
        numbers[2 * a + 1] = attributes[a] >> 4;
    }
    std::copy(numbers, numbers + 8, entry);
    int current = 0;
    clear_screen_rows(env);
    show_title(env, kSettingsTitle);
    show_screen_line(env, {.row = kColourKeysRow}, kKeysLine);
    for (int a = 0; a < 4; a++) draw_colour_sample(env, numbers, a);
    for (int i = 0; i < 8; i++) draw_colour_number(env, numbers, i, i == current);
    for (;;) {
        uint8_t key = ui::next_key(env.ui);
        int moved = current;
        if (key == '+' || key == '-') {
            // Adding 15 is one step back modulo 16 without going negative, so minus turns 0 into
            // 15, and plus turns 15 into 0.
            numbers[current] = (numbers[current] + (key == '+' ? 1 : 15)) % 16;
            draw_colour_sample(env, numbers, current / 2);
        } else if (key == ui::kKeyRight || key == ui::kKeyDown) {
            // Each row holds two numbers, so down is a step of 2 that keeps the column; from the
            // last row it wraps to the first.
            moved = key == ui::kKeyRight ? (current + 1) % 8 : (current + 2) % 8;
        } else if (key == ui::kKeyLeft || key == ui::kKeyUp) {
            // Adding 7 or 6 modulo 8 steps back by 1 or 2: up from number 1 is (1 + 6) % 8 = 7,
            // the background in the last row.
            moved = key == ui::kKeyLeft ? (current + 7) % 8 : (current + 6) % 8;
        } else if (is_accept_key(key)) {
            // Packs the pairs as they were unpacked, the first sample in the low byte and the
            // second in the high byte: attributes 1Eh and 70h give 701Eh.
            uint16_t c1 = static_cast<uint16_t>((numbers[1] * 16 + numbers[0]) | ((numbers[3] * 16 + numbers[2]) << 8));
            // Here the fourth sample is the low byte and the third the high one, the reverse of
            // color1.
            uint16_t c2 = static_cast<uint16_t>((numbers[7] * 16 + numbers[6]) | ((numbers[5] * 16 + numbers[4]) << 8));
            cr_set(rec, Cw::color1, c1);
            cr_set(rec, Cw::color2, c2);
            return true;
        } else if (is_leave_key(key)) {
            // Leaving just drops the array, and the question comes only when a number differs from
            // its value on entry. Numbers changed and then changed back count as unchanged. If
            // confirm returns false, editing goes on.
            if (std::equal(numbers, numbers + 8, entry) || confirm(env)) return false;
        }
        // The old number is drawn plain before the new one is highlighted. When the highlight did
        // not move, both calls draw the same number, and this order leaves it highlighted with its
        // changed value.
        draw_colour_number(env, numbers, current, false);
        current = moved;
        draw_colour_number(env, numbers, current, true);
    }
}

// Switches one bit of the features word; the callers pass 20h or 80h, which also picks the
// explanation. The change stays in `copy` until it is accepted.
bool edit_feature(ConfigEnv& env, uint16_t bit) {
    qd::store::ControlRecord& rec = working(env);
    const uint16_t entry = cr_get(rec, Cw::features);
    uint16_t copy = entry;
    for (;;) {
        clear_screen_rows(env);
        show_title(env, kOtherTitle);
        show_screen_line(env, {.row = kExplainRow, .column = kLabelColumn},
                         bit == 0x20 ? kFeatureLTextLine : kFeatureBTextLine);
        show_at(env, kFeatureEntryRow, kLabelColumn,
                screen_line(env, kFeatureEntryLine) + screen_line(env, entry & bit ? kStateSetLine : kStateClearLine),
                kStyleNormal);
        show_at(env, kFeatureNowRow, kLabelColumn,
                screen_line(env, kFeatureNowLine) + screen_line(env, copy & bit ? kStateSetLine : kStateClearLine),
                kStyleHighlight);
        show_screen_line(env, {.row = kFeatureKeysRow, .column = kLabelColumn}, kKeysLine);
        uint8_t key = ui::next_key(env.ui);
        if (key == ' ') {
            // Flips just this bit: A0h with bit 20h becomes 80h and then A0h again, so the other
            // features go back into the record as they were.
            copy ^= bit;
        } else if (is_accept_key(key)) {
            cr_set(rec, Cw::features, copy);
            return true;
        } else if (is_leave_key(key)) {
            return false;
        }
    }
}

bool edit_word_wrap(ConfigEnv& env) {
    qd::store::ControlRecord& rec = working(env);
    int width = qd::store::cr_low(rec, Cw::wordwrap);
    // Set only by a typed width in range, so accepting without one leaves the byte in the record
    // alone.
    bool stored = false;
    for (;;) {
        clear_screen_rows(env);
        show_title(env, kOtherTitle);
        show_screen_line(env, {.row = kExplainRow, .column = kLabelColumn}, kWrapTextLine);
        show_at(env, kWrapWidthRow, kLabelColumn, format_line(env, kWrapWidthLine, width), kStyleHighlight);
        show_screen_line(env, {.row = kWrapRangeRow, .column = kLabelColumn}, kWrapRangeLine);
        show_screen_line(env, {.row = kWrapKeysRow, .column = kLabelColumn}, kKeysLine);
        uint8_t key = ui::next_key(env.ui);
        bool accept = is_accept_key(key);
        if (key >= '0' && key <= '9') {
            NumberResult r = number_input(env, kWrapInputRow, kLabelColumn, key, 3, LeadingZero::kNotTaken);
            // Leaving from the number also drops a width typed earlier, since nothing reaches the
            // record before the accept key.
            if (r.end == NumberEnd::kLeave) return false;
            if (r.has_digits) {
                // The width is kept in one byte, which can hold no more than 255.
                if (r.value < 80 || r.value > 255) {
                    flash(env, kNoticeRow, 0, screen_line(env, kWrapRefusedLine), kStyleHighlight);
                } else {
                    width = static_cast<int>(r.value);
                    stored = true;
                }
            }
            // The key that ended the number counts for the screen too, so one accept key both
            // finishes the number and closes the screen.
            accept = r.end == NumberEnd::kAccept;
        } else if (is_leave_key(key)) {
            return false;
        }
        if (accept) {
            // The width is the low byte; the high byte is kept.
            if (stored) rec.bytes[qd::store::word_offset(Cw::wordwrap)] = static_cast<uint8_t>(width);
            return true;
        }
    }
}

// Returns whether an item was opened, not whether it changed something. The results of the feature
// and word-wrap screens are ignored; their edits gather in the working record until this menu is
// left and configuration_menu saves them.
bool other_options_menu(ConfigEnv& env) {
    bool ran = false;
    for (;;) {
        clear_below_title(env);
        show_title(env, kMenuTitleLine);
        show_screen_line(env, {.row = kOtherHeadingRow, .column = kOtherColumn}, kOtherHeadingLine);
        for (int i = 0; i < 4; i++)
            show_screen_line(env, {.row = kOtherFirstItemRow + i, .column = kOtherColumn}, kOtherItemLines[i]);
        show_centred(env, kOtherKeyRow, screen_line(env, kOtherKeyLine), kStyleNormal);
        uint8_t key = ui::next_key(env.ui);
        if (is_key(key, 'L', ui::kKeyFunction1)) edit_feature(env, 0x20);
        else if (is_key(key, 'B', ui::kKeyFunction2)) edit_feature(env, 0x80);
        else if (is_key(key, 'P', ui::kKeyFunction3)) printer_setup(env);
        else if (is_key(key, 'D', ui::kKeyFunction4)) edit_word_wrap(env);
        else if (key == ui::kKeyFunction5) restricted_field_editor(env);
        else if (is_help_key(key)) ui::show_help(env.fs, env.ui, index_path(env), kOtherHelpTopic);
        else if (is_leave_key(key)) return ran;
        else continue;
        // The help key reaches this line as well, and reading help is no reason to report a
        // change.
        if (!is_help_key(key)) ran = true;
    }
}

// Loops until a leave key and draws the menu afresh each time, since the screens clear the rows it
// stands in.
void configuration_menu(ConfigEnv& env) {
    for (;;) {
        draw_menu(env);
        uint8_t key = ui::next_key(env.ui);
        // What the screen behind the key changes is what its save writes.
        const qd::store::ControlRecord before = working(env);
        if (is_key(key, 'S', ui::kKeyFunction1)) {
            edit_switch(env);
        } else if (is_key(key, 'G', ui::kKeyFunction2)) {
            if (!env.user_group_editor) continue;   // not there yet: the key does nothing
            if (!(cr_get(working(env), Cw::control_word) & qd::store::kCwNetworkMode)) {
                show_right(env, kInfoRow, screen_line(env, kNotNetworkLine), kStyleHighlight);
                ui::timed_wait(env.ui, kMessagePause);
                clear_row(env, kInfoRow);
                continue;
            }
            env.user_group_editor(env);
            std::string message;
            if (query_index_state(env, message) == qd::store::kStateFree)
                store_changes(env, before);
            else
                show_busy(env, message);
        } else if (is_key(key, 'W', ui::kKeyFunction3)) {
            edit_word_processor(env);
            // The save runs however the screen ended; because of the `true`, a busy list is always
            // reported and the record read again from disk.
            save_step(env, before, true);
        } else if (is_key(key, 'D', ui::kKeyFunction4)) {
            edit_display_mode(env);
        } else if (is_key(key, 'M', ui::kKeyFunction5)) {
            // The screen runs first, as an argument is worked out before the call. save_step then
            // compares the edited record with `before`, which is a copy and still holds the old
            // values.
            save_step(env, before, edit_memory_size(env));
        } else if (is_key(key, 'C', ui::kKeyFunction6)) {
            search_characters_menu(env);
        } else if (is_key(key, 'O', ui::kKeyFunction7)) {
            save_step(env, before, other_options_menu(env));
        } else if (is_key(key, 'V', ui::kKeyAccept)) {
            // In this menu kKeyAccept opens the colours and accepts nothing.
            if (!env.ui.display.color_adapter) {
                flash(env, kNoColourRow, kNoColourColumn, screen_line(env, kNoColourLine), kStyleHighlight);
                continue;
            }
            // New colours show right after a good save, because store_changes applies them; when a
            // busy list refuses the change, the reread sets the colours from the record again.
            save_step(env, before, edit_colours(env));
        } else if (is_help_key(key)) {
            ui::show_help(env.fs, env.ui, index_path(env), kMenuHelpTopic);
        } else if (is_leave_key(key)) {
            return;
        }
    }
}

}  // namespace qd::setup
