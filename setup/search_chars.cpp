#include "setup/search_chars.h"

#include <cstdio>
#include <string>

#include "core/file_names.h"
#include "core/messages.h"
#include "setup/config_common.h"
#include "ui/help_viewer.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace qd::setup {

using qd::store::Cw;

namespace {

constexpr int kMenuLines[5] = {246, 247, 248, 249, 264};
constexpr int kMenuHelpTopic = 18;
constexpr int kEditTitle = 279, kChoiceLine = 272, kHintLine = 251, kKeysLine = 254;
constexpr int kTakenLine = 269, kTooBigLine = 270;
constexpr int kLabelColumn = 10;
constexpr int kTableFirstRow = 8;
constexpr int kTableColumn[2] = {8, 44};

bool is_letter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

SearchChars chars_of(const qd::store::ControlRecord& rec) {
    SearchChars sc;
    sc.open = qd::store::cr_low(rec, Cw::parenchr);
    sc.close = qd::store::cr_high(rec, Cw::parenchr);
    sc.wildcard = qd::store::cr_low(rec, Cw::wildcard);
    for (int k = 1; k <= 16; k++) sc.table[k - 1] = qd::store::cr_special_char(rec, k);
    return sc;
}

bool in_table(const SearchChars& sc, uint8_t c) {
    for (uint8_t t : sc.table)
        if (t != 0 && t == c) return true;
    return false;
}

std::string one_char(uint8_t c) { return std::string(1, static_cast<char>(c)); }

// A message in row 3 ending at column 80 for 2 s; then the choice is shown again.
void row3_message(ConfigEnv& env, const std::string& text, int style) { flash_right(env, 3, text, style); }

void draw_menu(ConfigEnv& env) {
    ui::clear_rows(env.ui, 0, 2, 24);
    show_title(env, 1);
    for (int i = 0; i < 5; i++)
        ui::show_screen_line(env.ui, {.area = 1, .row = kMenuRow + i, .column = kMenuColumn}, kMenuLines[i]);
}

// The common frame of the three single-character editors.
struct CharScreen {
    int intro_line;      // row 5
    int current_line;    // row 10, followed by the current character
    uint8_t current;
};

void draw_char_screen(ConfigEnv& env, const CharScreen& s, uint8_t choice) {
    ui::clear_rows(env.ui, 0, 0, 24);
    show_title(env, kEditTitle);
    show_at(env, 5, kLabelColumn, screen_line(env, s.intro_line), 0);
    show_at(env, 10, kLabelColumn, screen_line(env, s.current_line) + " " + one_char(s.current), 0);
    show_centred(env, 15, screen_line(env, kHintLine), 0);
    show_centred(env, 16, screen_line(env, kKeysLine), 0);
}

void show_choice(ConfigEnv& env, uint8_t choice) {
    show_at(env, 12, kLabelColumn, line_with_text(env, kChoiceLine, one_char(choice)) + " ", 0);
}

// True when the wildcard was accepted.
bool edit_wildcard(ConfigEnv& env) {
    SearchChars sc = chars_of(working(env));
    CharScreen s{307, 250, sc.wildcard};
    uint8_t choice = sc.wildcard;
    bool invalid = false;
    draw_char_screen(env, s, choice);
    show_choice(env, choice);
    for (;;) {
        uint8_t k = ui::next_key(env.ui);
        if (is_accept_key(k)) {
            if (invalid) {
                flash_right(env, 3, catalog_text(qd::Msg::InvalidCharsChosen), 3, 300);
                continue;
            }
            qd::store::ControlRecord& rec = working(env);
            rec.bytes[qd::store::word_offset(Cw::wildcard)] = choice;
            return true;
        }
        if (is_leave_key(k)) return false;
        if (!is_choosable_key(k)) continue;
        if (k == sc.open || k == sc.close) {
            show_choice(env, k);
            row3_message(env, catalog_text(qd::Msg::CharUsedAsParen), 3);
            invalid = true;
        } else {
            invalid = false;
        }
        if (is_reserved_char(k) || in_table(sc, k)) {
            row3_message(env, screen_line(env, kTakenLine), 3);
        } else {
            choice = k;
        }
        show_choice(env, choice);
    }
}

// The opening (closing = false) or closing parenthesis; true when accepted.
bool edit_parenthesis(ConfigEnv& env, bool closing) {
    SearchChars sc = chars_of(working(env));
    CharScreen s{closing ? 309 : 308, closing ? 257 : 256, closing ? sc.close : sc.open};
    uint8_t choice = s.current;
    draw_char_screen(env, s, choice);
    show_choice(env, choice);
    for (;;) {
        uint8_t k = ui::next_key(env.ui);
        if (is_accept_key(k)) {
            uint8_t open = closing ? sc.open : choice;
            uint8_t close = closing ? choice : sc.close;
            qd::store::cr_set(working(env), Cw::parenchr, static_cast<uint16_t>(open | (close << 8)));
            return true;
        }
        if (is_leave_key(k)) return false;
        if (!is_choosable_key(k)) continue;
        bool is_other = closing ? k == sc.open : k == sc.close;
        if (is_other || k == sc.wildcard) {
            show_choice(env, k);
            int line = k == sc.wildcard ? 258 : (k == sc.open ? 263 : 259);
            row3_message(env, screen_line(env, line), 3);
        } else if (is_reserved_char(k) || in_table(sc, k)) {
            row3_message(env, screen_line(env, kTakenLine), 3);
        } else {
            choice = k;
        }
        show_choice(env, choice);
    }
}

int entry_row(int k) { return kTableFirstRow + (k - 1) % 8; }
int entry_column(int k) { return kTableColumn[(k - 1) / 8]; }

void draw_entry(ConfigEnv& env, const SearchChars& before, const SearchChars& now, int k, bool current) {
    uint8_t o = before.table[k - 1], n = now.table[k - 1];
    char line[64];
    if (o == 0 && n == 0)
        std::snprintf(line, sizeof line, " %2d                       ", k);
    else if (o == 0)
        std::snprintf(line, sizeof line, " %2d              %c    %3d ", k, n, n);
    else if (n == 0)
        std::snprintf(line, sizeof line, " %2d      %c                ", k, o);
    else
        std::snprintf(line, sizeof line, " %2d      %c       %c    %3d ", k, o, n, n);
    // snprintf stops at a 0 byte; the characters here are never 0.
    show_at(env, entry_row(k), entry_column(k), line, current ? 3 : 0);
}

void draw_table(ConfigEnv& env, const SearchChars& before, const SearchChars& now, int current) {
    ui::clear_rows(env.ui, 0, 0, 24);
    show_title(env, kEditTitle);
    show_centred(env, 3, screen_line(env, 265), 0);
    show_at(env, 5, kTableColumn[0], screen_line(env, 277), 0);
    show_at(env, 6, kTableColumn[0], screen_line(env, 278), 0);
    for (int k = 1; k <= 16; k++) draw_entry(env, before, now, k, k == current);
    for (int i = 0; i < 3; i++) show_centred(env, 20 + i, screen_line(env, 266 + i), 0);
}

// True when the table was accepted.
bool edit_table(ConfigEnv& env) {
    const SearchChars before = chars_of(working(env));
    SearchChars now = before;
    int k = 1;
    draw_table(env, before, now, k);
    for (;;) {
        uint8_t key = ui::next_key(env.ui);
        int moved = k;
        bool accept = is_accept_key(key);
        if (key == ui::kKeyDown) moved = k == 16 ? 1 : k + 1;
        else if (key == ui::kKeyUp) moved = k == 1 ? 16 : k - 1;
        else if (key == ui::kKeyRight) moved = special_right(k);
        else if (key == ui::kKeyLeft) moved = special_left(k);
        else if (key == ui::kKeyHome) moved = 1;
        else if (key == ui::kKeyEnd) moved = 16;
        else if (key == '+') now.table[k - 1] = special_next_up(now, k);
        else if (key == '-') now.table[k - 1] = special_next_down(now, k);
        else if (is_leave_key(key)) return false;
        else if (is_digit(key)) {
            NumberResult r = number_input(env, entry_row(k), entry_column(k) + 28, key, 3);
            if (r.end == NumberEnd::kLeave) return false;
            if (r.has_digits) {
                if (r.value > 255) {
                    flash(env, 2, 0, screen_line(env, kTooBigLine), 3);
                } else if (!special_available(now, k, static_cast<uint8_t>(r.value))) {
                    flash(env, 2, 0, screen_line(env, kTakenLine), 3);
                } else {
                    now.table[k - 1] = static_cast<uint8_t>(r.value);
                }
            }
            show_at(env, entry_row(k), entry_column(k) + 28, "    ", 0);
            accept = r.end == NumberEnd::kAccept;
        }
        if (accept) {
            for (int e = 1; e <= 16; e++) qd::store::cr_set_special_char(working(env), e, now.table[e - 1]);
            return true;
        }
        draw_entry(env, before, now, k, false);
        k = moved;
        draw_entry(env, before, now, k, true);
    }
}

}  // namespace

bool is_reserved_char(uint8_t c) {
    for (uint8_t r : kReservedChars)
        if (r == c) return true;
    return false;
}

bool is_choosable_key(uint8_t c) { return c >= 33 && c <= 176 && !is_letter(c); }

bool special_available(const SearchChars& sc, int k, uint8_t c) {
    if (c == 0) return true;
    if (c <= 32 || is_digit(c) || is_letter(c) || is_reserved_char(c)) return false;
    if (c == sc.open || c == sc.close || c == sc.wildcard) return false;
    for (int e = 1; e <= 16; e++)
        if (e != k && sc.table[e - 1] == c) return false;
    return true;
}

uint8_t special_next_up(const SearchChars& sc, int k) {
    uint8_t c = sc.table[k - 1];
    // 8-bit on purpose: 255 is followed by 0, which is always available.
    do c = static_cast<uint8_t>(c + 1);
    while (!special_available(sc, k, c));
    return c;
}

uint8_t special_next_down(const SearchChars& sc, int k) {
    uint8_t c = sc.table[k - 1];
    do c = static_cast<uint8_t>(c - 1);
    while (!special_available(sc, k, c));
    return c;
}

int special_right(int k) {
    if (k <= 8) return k + 8;
    return k == 16 ? 1 : k - 7;
}

int special_left(int k) {
    if (k >= 9) return k - 8;
    return k == 1 ? 16 : k + 7;
}

void search_characters_menu(ConfigEnv& env) {
    for (;;) {
        draw_menu(env);
        uint8_t key = ui::next_key(env.ui);
        if (is_leave_key(key)) return;
        if (is_help_key(key)) {
            ui::show_help(env.fs, env.ui, index_path(env), kMenuHelpTopic);
            continue;
        }
        if (key == 'S' || key == 's' || key == 204) {
            save_step(env, edit_table(env));
            continue;
        }
        if (key == 'W' || key == 'w' || key == 201) edit_wildcard(env);
        else if (key == 'O' || key == 'o' || key == 202) edit_parenthesis(env, false);
        else if (key == 'C' || key == 'c' || key == 203) edit_parenthesis(env, true);
        else continue;
        // After these three the record is written while the list is idle,
        // changed or not; a busy list throws the change away and ends the menu.
        std::string message;
        if (query_index_state(env, message) == qd::store::kStateFree) {
            if (qd::store::write_control_record(env.fs, index_path(env), working(env)) != qd::store::RecordResult::kOk)
                qd::show_file_error(env.fs, 1, qd::kControlRecordName);
            continue;
        }
        show_busy(env, message);
        reread_control_record(env);
        return;
    }
}

}  // namespace qd::setup
