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

constexpr int kMenuLines[9] = {231, 232, 233, 234, 235, 236, 199, 262, 359};
constexpr int kSettingsTitle = 274, kOtherTitle = 279;
constexpr int kKeysLine = 254, kChoiceLine = 272;
// The display mode screen: its heading, the lines of modes 1-3, the key hint and the note.
constexpr int kModeHeadingLine = 244, kModeLines[3] = {239, 240, 241}, kModeKeysLine = 242, kModeNoteLine = 245;
constexpr int kLabelColumn = 10;

bool is_key(uint8_t k, char upper, uint8_t code) {
    return k == static_cast<uint8_t>(upper) || k == static_cast<uint8_t>(upper + 32) || k == code;
}

void clear_body(ConfigEnv& env) { ui::clear_rows(env.ui, 0, 2, 24); }

void draw_menu(ConfigEnv& env) {
    clear_body(env);
    show_title(env, 1);
    for (int i = 0; i < 9; i++)
        ui::show_screen_line(env.ui, {.area = 1, .row = kMenuRow + i, .column = kMenuColumn}, kMenuLines[i]);
}

// The S and D form of the save: the record is written at once while the list
// is idle; a busy list or a failed write gives the old value back.
bool save_now(ConfigEnv& env) {
    std::string message;
    if (query_index_state(env, message) != qd::store::kStateFree) {
        show_busy(env, message);
        return false;
    }
    return qd::store::write_control_record(env.fs, index_path(env), working(env)) == qd::store::RecordResult::kOk;
}

// ---- word processor -------------------------------------------------------

bool read_whole_file(ConfigEnv& env, std::string_view name, std::string& bytes) {
    // The screen shows at most two columns of rows; more text than 64 KB and
    // the 512-byte piece that passes them is never needed.
    return store::read_whole_file(env.fs, name, 64 * 1024 + 512, bytes) == qd::kStatusOk;
}

// ---- colours ---------------------------------------------------------------

constexpr int kColourRows[4] = {12, 14, 16, 18};
constexpr int kColourSampleLines[4] = {163, 244, 288, 289};

void draw_colour_number(ConfigEnv& env, const int numbers[8], int i, bool current) {
    char text[4];
    std::snprintf(text, sizeof text, "%2d", numbers[i]);
    show_at(env, kColourRows[i / 2], i % 2 == 0 ? 59 : 71, text, current ? 3 : 0);
}

void draw_colour_sample(ConfigEnv& env, const int numbers[8], int a) {
    uint8_t attribute = static_cast<uint8_t>(numbers[2 * a + 1] * 16 + numbers[2 * a]);
    std::string sample = screen_line(env, kColourSampleLines[a]);
    if (sample.size() > 50) sample.resize(50);
    sample += std::string(52 - sample.size(), ' ');
    show_in_attribute(env, kColourRows[a], 4, sample, attribute);
}

}  // namespace

uint16_t memory_free_k() {
    uint16_t segment = 0, largest = 0;
    if (dos::allocate_memory(60000, segment, largest) == dos::kOk) {
        dos::free_memory(segment);
        return 512;
    }
    return static_cast<uint16_t>(static_cast<uint32_t>(largest) * 16 / 1024 + 190);
}

uint16_t suggested_memory_size(uint16_t free_k) {
    if (free_k < 384) return 16;
    if (free_k >= 512) return 64;
    int size = 3 * ((free_k - 384) / 8) + 16;
    return static_cast<uint16_t>(size - size % 4);
}

std::vector<std::string> word_processor_entries(std::string_view bytes, int& line_count) {
    std::vector<std::string> lines;
    size_t end = bytes.find('\x1A');
    if (end != std::string_view::npos) bytes = bytes.substr(0, end);
    while (!bytes.empty()) {
        size_t nl = bytes.find('\n');
        std::string_view line = bytes.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        if (nl == std::string_view::npos) break;
        bytes.remove_prefix(nl + 1);
    }
    if (lines.size() > 2 * static_cast<size_t>(kWordProcessorRows)) lines.resize(2 * kWordProcessorRows);
    line_count = static_cast<int>(lines.size());
    std::vector<std::string> entries;
    for (int i = 0; i < line_count; i++) {
        char number[16];
        std::snprintf(number, sizeof number, "%3d ", i + 1);
        entries.push_back(number + lines[i].substr(0, 36));
    }
    if (entries.size() % 2 == 1) entries.emplace_back();
    return entries;
}

void edit_switch(ConfigEnv& env) {
    qd::store::ControlRecord& rec = working(env);
    const uint16_t entry = cr_get(rec, Cw::fnop);
    for (;;) {
        bool same = cr_get(rec, Cw::fnop) == entry;
        ui::clear_rows(env.ui, 0, 0, 24);
        show_title(env, kSettingsTitle);
        show_at(env, 5, kLabelColumn, screen_line(env, 178), 0);
        show_at(env, 10, kLabelColumn, screen_line(env, same ? 112 : 115), 0);
        show_at(env, 13, kLabelColumn, screen_line(env, 113), 0);
        show_at(env, 14, kLabelColumn, screen_line(env, same ? 114 : kKeysLine), 0);
        uint8_t key = ui::next_key(env.ui);
        if (key == ' ') {
            cr_set(rec, Cw::fnop, cr_get(rec, Cw::fnop) == 0 ? 1 : 0);
        } else if (key == 11 || is_help_key(key)) {
            ui::show_help(env.fs, env.ui, index_path(env), 7);
        } else if (is_accept_key(key)) {
            if (cr_get(rec, Cw::fnop) != entry && !save_now(env)) cr_set(rec, Cw::fnop, entry);
            return;
        } else if (key == 5 || is_leave_key(key)) {
            cr_set(rec, Cw::fnop, entry);
            return;
        }
    }
}

void edit_display_mode(ConfigEnv& env) {
    qd::store::ControlRecord& rec = working(env);
    const uint16_t old = cr_get(rec, Cw::dispmode);
    int mode = old < 1 ? 1 : (old > 3 ? 3 : old);
    for (;;) {
        ui::clear_rows(env.ui, 0, 0, 24);
        show_title(env, kOtherTitle);
        ui::show_screen_line(env.ui, {.area = 1, .row = kMenuRow - 2, .column = kMenuColumn}, kModeHeadingLine);
        for (int m = 1; m <= 3; m++)
            ui::show_screen_line(
                env.ui, {.area = 1, .row = kMenuRow + m - 1, .column = kMenuColumn, .style = m == mode ? 3 : 0},
                kModeLines[m - 1]);
        ui::show_screen_line(env.ui, {.area = 1, .row = kMenuRow + 4}, kModeKeysLine);
        ui::show_screen_line(env.ui, {.area = 1, .row = kMenuRow + 5}, kKeysLine);
        ui::show_screen_line(env.ui, {.area = 1, .row = kMenuRow + 6}, kModeNoteLine);
        ui::show_text(env.ui, 1, kMenuRow + 8, kMenuColumn, 80, format_line(env, kChoiceLine, mode), 3);
        uint8_t key = ui::next_key(env.ui);
        if (key == ui::kKeyUp && mode > 1) mode--;
        else if (key == ui::kKeyDown && mode < 3) mode++;
        else if (key >= '1' && key <= '3') mode = key - '0';
        else if (is_accept_key(key)) {
            std::string message;
            if (query_index_state(env, message) != qd::store::kStateFree) {
                show_busy(env, message);
                return;
            }
            cr_set(rec, Cw::dispmode, static_cast<uint16_t>(mode));
            if (qd::store::write_control_record(env.fs, index_path(env), rec) != qd::store::RecordResult::kOk)
                cr_set(rec, Cw::dispmode, old);
            return;
        } else if (is_leave_key(key)) {
            return;
        }
    }
}

bool edit_memory_size(ConfigEnv& env) {
    qd::store::ControlRecord& rec = working(env);
    const uint16_t memsiz = cr_get(rec, Cw::memsiz);
    const uint16_t suggested = suggested_memory_size(memory_free_k());
    const uint16_t lower = cr_get(rec, Cw::fil_exist) > 0 ? memsiz : 16;
    int index = memsiz < 16 ? 0 : (memsiz - 16) / 4;
    if (index > 12) index = 12;
    for (;;) {
        ui::clear_rows(env.ui, 0, 0, 24);
        show_title(env, kSettingsTitle);
        show_at(env, 3, 0, screen_line(env, 261), 0);
        for (int i = 0; i < 13; i++) {
            char text[8];
            std::snprintf(text, sizeof text, " %2dK ", 16 + 4 * i);
            show_at(env, 5 + i, 34, text, i == index ? 3 : 0);
        }
        const int choice = 16 + 4 * index;
        show_at(env, 18, kLabelColumn, format_line(env, kChoiceLine, choice), 3);
        show_at(env, 19, kLabelColumn, format_line(env, 271, suggested), 0);
        show_at(env, 20, kLabelColumn, screen_line(env, 252) + " " + std::to_string(memsiz), 0);
        show_at(env, 21, kLabelColumn, screen_line(env, 260), 0);
        show_at(env, 22, kLabelColumn, screen_line(env, kKeysLine), 0);
        uint8_t key = ui::next_key(env.ui);
        if (key == ui::kKeyUp || key == ui::kKeyLeft) index = index == 0 ? 12 : index - 1;
        else if (key == ui::kKeyDown || key == ui::kKeyRight) index = index == 12 ? 0 : index + 1;
        else if (is_help_key(key)) ui::show_help(env.fs, env.ui, index_path(env), 20);
        else if (is_accept_key(key)) {
            if (choice < lower) {
                show_centred(env, 2, screen_line(env, 273), 3);
                ui::timed_wait(env.ui, kMessagePause);
                ui::clear_rows(env.ui, 0, 2, 2);
                continue;
            }
            cr_set(rec, Cw::memsiz, static_cast<uint16_t>(choice));
            return true;
        } else if (is_leave_key(key)) {
            return false;
        }
    }
}

void edit_word_processor(ConfigEnv& env) {
    std::string bytes;
    if (!read_whole_file(env, file_in(index_path(env), kWordProcessorListName), bytes)) {
        flash(env, 3, 0, screen_line(env, 153), 3);
        return;
    }
    int count = 0;
    std::vector<std::string> entries = word_processor_entries(bytes, count);
    const int half = static_cast<int>(entries.size()) / 2;
    qd::store::ControlRecord& rec = working(env);
    const uint16_t wpused = cr_get(rec, Cw::wpused);
    int choice = wpused >= 1 && wpused <= count ? wpused : 1;
    std::string typed;
    for (;;) {
        ui::clear_rows(env.ui, 0, 0, 24);
        show_title(env, kSettingsTitle);
        show_at(env, 3, 0, screen_line(env, 276), 0);
        for (int i = 0; i < static_cast<int>(entries.size()); i++) {
            int row = 5 + (i < half ? i : i - half);
            show_at(env, row, i < half ? 4 : 42, entries[i], i + 1 == choice ? 3 : 0);
        }
        show_at(env, 19, kLabelColumn, format_line(env, 255, wpused), 0);
        std::string chosen = typed.empty() ? format_line(env, kChoiceLine, choice)
                                           : line_with_text(env, kChoiceLine, typed + "_");
        show_at(env, 21, kLabelColumn, chosen, 3);
        show_at(env, 22, 0, screen_line(env, 275), 0);
        show_at(env, 23, 0, screen_line(env, kKeysLine), 0);
        uint8_t key = ui::next_key(env.ui);
        if (!typed.empty()) {
            if (key >= '0' && key <= '9') {
                if (std::stoi(typed + static_cast<char>(key)) <= count) typed += static_cast<char>(key);
            } else if (key == 8) {
                typed.pop_back();
            } else if (key == 13 || key == 1 || is_accept_key(key)) {
                choice = std::stoi(typed);
                typed.clear();
            } else if (key == 5 || is_leave_key(key)) {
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
            if (choice > half) choice -= half;
        } else if (key == ui::kKeyRight) {
            if (choice + half <= count) choice += half;
        } else if (is_help_key(key)) {
            ui::show_help(env.fs, env.ui, index_path(env), 9);
        } else if (is_accept_key(key)) {
            if (count > 0) cr_set(rec, Cw::wpused, static_cast<uint16_t>(choice));
            return;
        } else if (is_leave_key(key)) {
            return;
        }
    }
}

bool edit_colours(ConfigEnv& env) {
    qd::store::ControlRecord& rec = working(env);
    const uint8_t attributes[4] = {qd::store::cr_low(rec, Cw::color1), qd::store::cr_high(rec, Cw::color1),
                                   qd::store::cr_high(rec, Cw::color2), qd::store::cr_low(rec, Cw::color2)};
    int numbers[8], entry[8];
    for (int a = 0; a < 4; a++) {
        numbers[2 * a] = attributes[a] & 0x0F;
        numbers[2 * a + 1] = attributes[a] >> 4;
    }
    std::copy(numbers, numbers + 8, entry);
    int current = 0;
    ui::clear_rows(env.ui, 0, 0, 24);
    show_title(env, kSettingsTitle);
    show_at(env, 22, 0, screen_line(env, kKeysLine), 0);
    for (int a = 0; a < 4; a++) draw_colour_sample(env, numbers, a);
    for (int i = 0; i < 8; i++) draw_colour_number(env, numbers, i, i == current);
    for (;;) {
        uint8_t key = ui::next_key(env.ui);
        int moved = current;
        if (key == '+' || key == '-') {
            numbers[current] = (numbers[current] + (key == '+' ? 1 : 15)) % 16;
            draw_colour_sample(env, numbers, current / 2);
        } else if (key == ui::kKeyRight || key == ui::kKeyDown) {
            moved = key == ui::kKeyRight ? (current + 1) % 8 : (current + 2) % 8;
        } else if (key == ui::kKeyLeft || key == ui::kKeyUp) {
            moved = key == ui::kKeyLeft ? (current + 7) % 8 : (current + 6) % 8;
        } else if (is_accept_key(key)) {
            uint16_t c1 = static_cast<uint16_t>((numbers[1] * 16 + numbers[0]) | ((numbers[3] * 16 + numbers[2]) << 8));
            uint16_t c2 = static_cast<uint16_t>((numbers[7] * 16 + numbers[6]) | ((numbers[5] * 16 + numbers[4]) << 8));
            cr_set(rec, Cw::color1, c1);
            cr_set(rec, Cw::color2, c2);
            return true;
        } else if (is_leave_key(key)) {
            if (std::equal(numbers, numbers + 8, entry) || confirm(env)) return false;
        }
        draw_colour_number(env, numbers, current, false);
        current = moved;
        draw_colour_number(env, numbers, current, true);
    }
}

bool edit_feature(ConfigEnv& env, uint16_t bit) {
    qd::store::ControlRecord& rec = working(env);
    const uint16_t entry = cr_get(rec, Cw::features);
    uint16_t copy = entry;
    for (;;) {
        ui::clear_rows(env.ui, 0, 0, 24);
        show_title(env, kOtherTitle);
        show_at(env, 5, kLabelColumn, screen_line(env, bit == 0x20 ? 298 : 301), 0);
        show_at(env, 8, kLabelColumn, screen_line(env, 112) + screen_line(env, entry & bit ? 299 : 300), 0);
        show_at(env, 12, kLabelColumn, screen_line(env, 113) + screen_line(env, copy & bit ? 299 : 300), 3);
        show_at(env, 14, kLabelColumn, screen_line(env, kKeysLine), 0);
        uint8_t key = ui::next_key(env.ui);
        if (key == ' ') {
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
    bool stored = false;
    for (;;) {
        ui::clear_rows(env.ui, 0, 0, 24);
        show_title(env, kOtherTitle);
        show_at(env, 5, kLabelColumn, screen_line(env, 295), 0);
        show_at(env, 8, kLabelColumn, format_line(env, 296, width), 3);
        show_at(env, 10, kLabelColumn, screen_line(env, 297), 0);
        show_at(env, 13, kLabelColumn, screen_line(env, kKeysLine), 0);
        uint8_t key = ui::next_key(env.ui);
        bool accept = is_accept_key(key);
        if (key >= '0' && key <= '9') {
            NumberResult r = number_input(env, 11, kLabelColumn, key, 3, LeadingZero::kNotTaken);
            if (r.end == NumberEnd::kLeave) return false;
            if (r.has_digits) {
                if (r.value < 80 || r.value > 255) {
                    flash(env, 2, 0, screen_line(env, 324), 3);
                } else {
                    width = static_cast<int>(r.value);
                    stored = true;
                }
            }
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

bool other_options_menu(ConfigEnv& env) {
    bool ran = false;
    for (;;) {
        clear_body(env);
        show_title(env, 1);
        show_at(env, 5, 28, screen_line(env, 282), 0);
        const int lines[4] = {283, 284, 331, 285};
        for (int i = 0; i < 4; i++) show_at(env, 7 + i, 28, screen_line(env, lines[i]), 0);
        show_centred(env, 13, screen_line(env, 304), 0);
        uint8_t key = ui::next_key(env.ui);
        if (is_key(key, 'L', 201)) edit_feature(env, 0x20);
        else if (is_key(key, 'B', 202)) edit_feature(env, 0x80);
        else if (is_key(key, 'P', 203)) printer_setup(env);
        else if (is_key(key, 'D', 204)) edit_word_wrap(env);
        else if (key == 205) restricted_field_editor(env);
        else if (is_help_key(key)) ui::show_help(env.fs, env.ui, index_path(env), 22);
        else if (is_leave_key(key)) return ran;
        else continue;
        if (!is_help_key(key)) ran = true;
    }
}

void configuration_menu(ConfigEnv& env) {
    for (;;) {
        draw_menu(env);
        uint8_t key = ui::next_key(env.ui);
        if (is_key(key, 'S', 201)) {
            edit_switch(env);
        } else if (is_key(key, 'G', 202)) {
            if (!env.user_group_editor) continue;   // not there yet: the key does nothing
            if (!(cr_get(working(env), Cw::control_word) & qd::store::kCwNetworkMode)) {
                std::string text = screen_line(env, 386);
                show_right(env, 3, text, 3);
                ui::timed_wait(env.ui, kMessagePause);
                ui::clear_rows(env.ui, 0, 3, 3);
                continue;
            }
            env.user_group_editor(env);
            std::string message;
            if (query_index_state(env, message) == qd::store::kStateFree)
                qd::store::write_control_record(env.fs, index_path(env), working(env));
            else
                show_busy(env, message);
        } else if (is_key(key, 'W', 203)) {
            edit_word_processor(env);
            save_step(env, true);
        } else if (is_key(key, 'D', 204)) {
            edit_display_mode(env);
        } else if (is_key(key, 'M', 205)) {
            save_step(env, edit_memory_size(env));
        } else if (is_key(key, 'C', 206)) {
            search_characters_menu(env);
        } else if (is_key(key, 'O', 207)) {
            save_step(env, other_options_menu(env));
        } else if (is_key(key, 'V', 208)) {
            if (!env.ui.display.color_adapter) {
                flash(env, 3, 46, screen_line(env, 325), 3);
                continue;
            }
            save_step(env, edit_colours(env));
        } else if (is_help_key(key)) {
            ui::show_help(env.fs, env.ui, index_path(env), 19);
        } else if (is_leave_key(key)) {
            return;
        }
    }
}

}  // namespace qd::setup
