#include "setup/printer.h"

#include <cstdio>
#include <utility>

#include "core/dos_path.h"
#include "core/file_layer.h"
#include "core/file_names.h"
#include "setup/config_common.h"
#include "setup/printer_file.h"
#include "ui/help_viewer.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/text_table.h"

namespace qd::setup {

using qd::store::Cw;

namespace {

// The printer screen: title, explanation, the captions of the two strings
// before their fields, the refusals of a text, and the file's message (the
// line that the file name follows directly).
constexpr int kTitleLine = 355, kIntroLine = 350, kFirstLine = 351, kSecondLine = 352;
constexpr int kBadCharacterLine = 353, kBadEscapeLine = 354, kFileMessageLine = 153;
constexpr int kIntroRow = 6;
constexpr int kFieldRow[2] = {12, 15};
constexpr int kCaptionColumn = 5, kFieldColumn = 26;
constexpr int kHelpTopic = 24;
constexpr char kExitKeys[] = {ui::kKeyEnter, static_cast<char>(ui::kKeyLeave), ui::kKeyEsc,
                              static_cast<char>(ui::kKeyHelp), static_cast<char>(ui::kKeyAccept), ui::kKeyUp,
                              ui::kKeyDown, ui::kKeyCtrlA, ui::kKeyCtrlD, ui::kKeyCtrlE, ui::kKeyCtrlK, 0};

// The same range as in check_printer_text, less the backslash, so a text made by printer_text_form
// passes that check: what falls outside becomes a backslash and digits, which it accepts.
bool shows_itself(uint8_t b) { return b >= 33 && b <= 126 && b != '\\'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The file's name in the index list, and the message that names it.
std::string printer_file_name(ConfigEnv& env) { return file_in(index_path(env), kPrinterFileName); }

void file_message(ConfigEnv& env) {
    flash(env, kNoticeRow, 0, ui::screen_line_as_stored(env.ui, kFileMessageLine) + std::string(kPrinterFileName),
          kStyleHighlight);
}

// Reads both strings; a missing file is made as 00h 00h. False after the message.
bool load_strings(ConfigEnv& env, std::string& first, std::string& second) {
    std::string name = printer_file_name(env);
    qd::OpenFile h;
    if (qd::fl_open(env.fs, name, dos::kReadWrite, h) != qd::kStatusOk) {
        if (qd::fl_create(env.fs, name, 0, h) != qd::kStatusOk) {
            file_message(env);
            return false;
        }
        static const char empty[2] = {0, 0};
        uint16_t written = 0;
        qd::Status st = qd::fl_write(env.fs, h, empty, 2, written);
        qd::Status closed = h.close();
        // A full disk can end a write with success and fewer bytes, so the count is compared as
        // well as both statuses.
        if (st != qd::kStatusOk || written != 2 || closed != qd::kStatusOk) {
            file_message(env);
            return false;
        }
        first.clear();
        second.clear();
        return true;
    }
    // Two strings of at most 255 bytes each and their length bytes.
    char buffer[2 + 2 * 255];
    uint16_t got = 0;
    // A longer file is no error, since both strings lie within the first 512 bytes; a shorter one
    // is judged by decode_printer_file from its length bytes.
    qd::Status st = qd::fl_read(env.fs, h, buffer, sizeof buffer, got);
    h.close();
    PrinterStrings strings;
    if (st != qd::kStatusOk || !decode_printer_file(std::string_view(buffer, got), strings)) {
        file_message(env);
        return false;
    }
    first = std::move(strings.first);
    second = std::move(strings.second);
    return true;
}

// One line of the trail for a save of the printer file.
void tell_printer_save(ConfigEnv& env, bool saved) {
    if (!env.tell) return;
    qd::Change change("printer", index_path(env));
    change.add("file", kPrinterFileName);
    if (!saved) change.failed("the printer file could not be written");
    env.tell(change);
}

bool save_strings(ConfigEnv& env, const std::string& text1, const std::string& text2) {
    // A valid text of 80 characters never gives more than 80 bytes.
    std::string bytes;
    if (!encode_printer_file({printer_bytes(text1), printer_bytes(text2)}, bytes)) return false;
    qd::OpenFile h;
    if (qd::fl_open(env.fs, printer_file_name(env), dos::kReadWrite, h) != qd::kStatusOk) {
        file_message(env);
        tell_printer_save(env, false);
        return false;
    }
    // From offset 0 on, never shortened: bytes behind belong to whoever put them there.
    uint16_t written = 0;
    qd::Status st = qd::fl_write(env.fs, h, bytes.data(), static_cast<uint16_t>(bytes.size()), written);
    qd::Status closed = h.close();
    if (st != qd::kStatusOk || written != bytes.size() || closed != qd::kStatusOk) {
        file_message(env);
        tell_printer_save(env, false);
        return false;
    }
    tell_printer_save(env, true);
    return true;
}

// Paints from the texts in memory, so the redraw after the help keeps what was typed but not yet
// saved.
void draw_screen(ConfigEnv& env, const std::string text[2]) {
    clear_screen_rows(env);
    show_title(env, kTitleLine);
    show_screen_line(env, {.row = kIntroRow}, kIntroLine);
    for (int i = 0; i < 2; i++) {
        show_at(env, kFieldRow[i], kCaptionColumn, screen_line(env, i == 0 ? kFirstLine : kSecondLine) + " ",
                kStyleNormal);
        show_at(env, kFieldRow[i], kFieldColumn, text[i], kStyleNormal);
    }
}

// True when the text may be saved; else the reason was shown.
bool validate(ConfigEnv& env, const std::string& text) {
    PrinterTextCheck c = check_printer_text(text);
    if (c == PrinterTextCheck::kValid) return true;
    int refusal = c == PrinterTextCheck::kBadCharacter ? kBadCharacterLine : kBadEscapeLine;
    flash(env, kNoticeRow, 0, screen_line(env, refusal), kStyleHighlight);
    return false;
}

}  // namespace

bool printer_text_form(std::string_view bytes, std::string& text) {
    text.clear();
    for (char ch : bytes) {
        uint8_t b = static_cast<uint8_t>(ch);
        if (shows_itself(b)) {
            text += ch;
        } else {
            char esc[5];
            std::snprintf(esc, sizeof esc, "\\%03u", static_cast<unsigned>(b));
            text += esc;
        }
        // The field holds 80 characters: a longer text could not be edited whole.
        if (text.size() > kPrinterTextMax) {
            // Reached for instance at the 21st byte of 00h, with 84 characters; 20 of them give
            // exactly 80 and pass.
            text.clear();
            return false;
        }
    }
    return true;
}

std::string printer_bytes(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        // Needs three characters behind the backslash. For \027 the sum is 0 + 20 + 7 = 27, one
        // byte 1Bh, and i moves past the digits; anything else is copied as it stands.
        if (text[i] == '\\' && i + 3 < text.size() && is_digit(text[i + 1]) && is_digit(text[i + 2]) && is_digit(text[i + 3])) {
            unsigned v = static_cast<unsigned>((text[i + 1] - '0') * 100 + (text[i + 2] - '0') * 10 + (text[i + 3] - '0'));
            out += static_cast<char>(v & 0xFF);
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

PrinterTextCheck check_printer_text(std::string_view text) {
    // The whole text is checked for characters first, so a blank near the end is reported before a
    // wrong escape at the start.
    for (char c : text) {
        uint8_t b = static_cast<uint8_t>(c);
        if (b < 33 || b > 126) return PrinterTextCheck::kBadCharacter;
    }
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '\\') continue;
        // The text \27 stops here: i is 0 and the size 3, so the third digit would lie behind the
        // end.
        if (i + 3 >= text.size()) return PrinterTextCheck::kBadEscape;
        if (!is_digit(text[i + 1]) || !is_digit(text[i + 2]) || !is_digit(text[i + 3]))
            return PrinterTextCheck::kBadEscape;
        int v = (text[i + 1] - '0') * 100 + (text[i + 2] - '0') * 10 + (text[i + 3] - '0');
        // \255 is the last that fits a byte; for \256 printer_bytes would keep only the low eight
        // bits and give 00h.
        if (v > 255) return PrinterTextCheck::kBadEscape;
        i += 3;
    }
    return PrinterTextCheck::kValid;
}

void printer_setup(ConfigEnv& env) {
    std::string stored[2];
    if (!load_strings(env, stored[0], stored[1])) return;
    std::string text[2], before[2];
    for (int i = 0; i < 2; i++) {
        // A stored string too long for the field ends the set-up with the file left as it is,
        // instead of being edited cut short.
        if (!printer_text_form(stored[i], text[i])) {
            file_message(env);
            return;
        }
        before[i] = text[i];
    }
    const qd::store::ControlRecord& rec = working(env);
    uint8_t normal = qd::store::cr_low(rec, Cw::color1);
    uint8_t highlight = qd::store::cr_high(rec, Cw::color1);
    std::string_view exits(kExitKeys, sizeof kExitKeys - 1);
    int cursor[2] = {0, 0};
    int field = 0;
    draw_screen(env, text);
    for (;;) {
        int key = ui::edit_field(env.ui, kFieldRow[field], kFieldColumn, static_cast<int>(kPrinterTextMax),
                                 text[field], exits, cursor[field], highlight, normal);
        // Both texts are checked, not just the one being edited; a refusal puts the user into the
        // field that caused it, and nothing is written.
        if (key == ui::kKeyCtrlA || key == ui::kKeyAccept) {
            if (!validate(env, text[0])) {
                field = 0;
                continue;
            }
            if (!validate(env, text[1])) {
                field = 1;
                continue;
            }
            save_strings(env, text[0], text[1]);
            break;
        }
        if (key == ui::kKeyCtrlD || key == ui::kKeyEnter || key == ui::kKeyUp || key == ui::kKeyDown) {
            // With two fields, forward and back are the same step: 1 - 0 = 1 and 1 - 1 = 0. A
            // refused text keeps the user in its field.
            if (validate(env, text[field])) field = 1 - field;
            continue;
        }
        if (key == ui::kKeyCtrlE || key == ui::kKeyEsc || key == ui::kKeyLeave) {
            // Compared with the texts as loaded, so a change typed and then taken back leaves
            // without a question.
            if (text[0] == before[0] && text[1] == before[1]) break;
            if (confirm(env)) break;
            continue;
        }
        if (key == ui::kKeyCtrlK || key == ui::kKeyHelp) {
            ui::show_help(env.fs, env.ui, index_path(env), kHelpTopic);
            draw_screen(env, text);
            continue;
        }
        if (key == -1) dos::console_put('\a');
    }
    ui::hide_cursor(env.ui);
}

}  // namespace qd::setup
