/*
 * Lets the user change the wildcard, the two parentheses and the sixteen special characters held
 * in the working control record. The menu loop draws its items, takes a key and starts an editor,
 * which reads the present characters through chars_of and writes to the working record only when
 * an accept key ends it. The single-character editors check a typed key against the reserved
 * characters, the table and the other roles; the table editor changes a copy and applies
 * special_available to new values. Storing is left to the menu, which must copy the record before
 * an editor runs, since the storing calls take that earlier state.
 */
#include "setup/search_chars.h"

#include <cstdio>
#include <string>

#include "core/file_names.h"
#include "core/messages.h"
#include "setup/config_common.h"
#include "ui/help_viewer.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/messages.h"

namespace qd::setup {

using qd::store::Cw;

namespace {

// The search characters menu: the title bar and its lines from the menu origin.
constexpr int kMenuTitleLine = 1;
constexpr int kMenuLines[5] = {246, 247, 248, 249, 264};
constexpr int kMenuHelpTopic = 18;
// What the editors share: their title, the choice, the hint and the keys,
// and the refusals of a character in use and of a number above 255.
constexpr int kEditTitle = 279, kChoiceLine = 272, kHintLine = 251, kKeysLine = 254;
constexpr int kTakenLine = 269, kTooBigLine = 270;
constexpr uint16_t kInvalidPause = 300;   // hundredths: the refusal of an invalid choice stays 3 s

// The three single-character editors: their explanations, the captions of
// the character now, the refusals of the other two characters.
constexpr int kWildcardTextLine = 307, kOpenTextLine = 308, kCloseTextLine = 309;
constexpr int kWildcardNowLine = 250, kOpenNowLine = 256, kCloseNowLine = 257;
constexpr int kIsWildcardLine = 258, kIsOpenLine = 263, kIsCloseLine = 259;
constexpr int kCharNowRow = 10, kCharChoiceRow = 12, kCharHintRow = 15, kCharKeysRow = 16;

// The special character table: its explanation centred in the information
// row, two rows of column heads, the sixteen entries in two columns from
// row 8 (a code typed in the entry's last field), the keys centred below.
constexpr int kTableTextLine = 265, kTableHeadLines[2] = {277, 278}, kTableKeysLines[3] = {266, 267, 268};
constexpr int kTableHeadRow = 5, kTableKeysRow = 20;
constexpr int kTableFirstRow = 8;
constexpr int kTableColumn[2] = {8, 44};
// An entry's text is 26 characters wide, so a typed number stands behind it, not over it: entry 1
// starts at column 8 and its field at 36, still left of the second column at 44.
constexpr int kCodeOffset = 28;   // the code's field in an entry

bool is_letter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// Both parentheses share one word, the opening one in the low byte and the closing one in the high
// byte. The result is a copy: an editor goes on comparing with the characters it started from.
// Entry k (1-16) lies at table[k - 1].
SearchChars chars_of(const qd::store::ControlRecord& rec) {
    SearchChars sc;
    sc.open = qd::store::cr_low(rec, Cw::parenchr);
    sc.close = qd::store::cr_high(rec, Cw::parenchr);
    sc.wildcard = qd::store::cr_low(rec, Cw::wildcard);
    for (int k = 1; k <= 16; k++) sc.table[k - 1] = qd::store::cr_special_char(rec, k);
    return sc;
}

// A 0 marks an empty entry, so it is passed over and never counts as a character in use.
bool in_table(const SearchChars& sc, uint8_t c) {
    for (uint8_t t : sc.table)
        if (t != 0 && t == c) return true;
    return false;
}

std::string one_char(uint8_t c) { return std::string(1, static_cast<char>(c)); }

// A message in row 3 ending at column 80 for 2 s; then the choice is shown again.
void row3_message(ConfigEnv& env, const std::string& text, int style) { flash_right(env, kInfoRow, text, style); }

void draw_menu(ConfigEnv& env) {
    clear_below_title(env);
    show_title(env, kMenuTitleLine);
    for (int i = 0; i < 5; i++)
        show_screen_line(env, {.area = ui::kAreaBody, .row = kMenuRow + i, .column = kMenuColumn}, kMenuLines[i]);
}

// The common frame of the three single-character editors.
struct CharScreen {
    int intro_line;      // the explanation row
    int current_line;    // followed by the current character
    uint8_t current;
};

// Leaves out the choice in row 12; the editors call show_choice right after this and again as keys
// come in, without redrawing the rest.
void draw_char_screen(ConfigEnv& env, const CharScreen& s, uint8_t choice) {
    clear_screen_rows(env);
    show_title(env, kEditTitle);
    show_screen_line(env, {.row = kExplainRow, .column = kLabelColumn}, s.intro_line);
    show_at(env, kCharNowRow, kLabelColumn, screen_line(env, s.current_line) + " " + one_char(s.current), kStyleNormal);
    show_centred(env, kCharHintRow, screen_line(env, kHintLine), kStyleNormal);
    show_centred(env, kCharKeysRow, screen_line(env, kKeysLine), kStyleNormal);
}

void show_choice(ConfigEnv& env, uint8_t choice) {
    show_at(env, kCharChoiceRow, kLabelColumn, line_with_text(env, kChoiceLine, one_char(choice)) + " ", kStyleNormal);
}

// True when the wildcard was accepted.
bool edit_wildcard(ConfigEnv& env) {
    SearchChars sc = chars_of(working(env));
    CharScreen s{kWildcardTextLine, kWildcardNowLine, sc.wildcard};
    uint8_t choice = sc.wildcard;
    bool invalid = false;
    draw_char_screen(env, s, choice);
    show_choice(env, choice);
    for (;;) {
        uint8_t k = ui::next_key(env.ui);
        if (is_accept_key(k)) {
            if (invalid) {
                flash_right(env, kInfoRow, catalog_text(qd::Msg::InvalidCharsChosen), kStyleHighlight, kInvalidPause);
                continue;
            }
            qd::store::ControlRecord& rec = working(env);
            // Writes just the byte at the word's offset, so the byte after it keeps its value.
            rec.bytes[qd::store::word_offset(Cw::wildcard)] = choice;
            return true;
        }
        if (is_leave_key(k)) return false;
        if (!is_choosable_key(k)) continue;
        if (k == sc.open || k == sc.close) {
            show_choice(env, k);
            row3_message(env, catalog_text(qd::Msg::CharUsedAsParen), kStyleHighlight);
            invalid = true;
        } else {
            invalid = false;
        }
        if (is_reserved_char(k) || in_table(sc, k)) {
            row3_message(env, screen_line(env, kTakenLine), kStyleHighlight);
        } else {
            choice = k;
        }
        show_choice(env, choice);
    }
}

// The opening (closing = false) or closing parenthesis; true when accepted.
bool edit_parenthesis(ConfigEnv& env, bool closing) {
    SearchChars sc = chars_of(working(env));
    CharScreen s{closing ? kCloseTextLine : kOpenTextLine, closing ? kCloseNowLine : kOpenNowLine,
                 closing ? sc.close : sc.open};
    // The choice starts as the present character, so an accept key pressed at once writes the same
    // value back.
    uint8_t choice = s.current;
    draw_char_screen(env, s, choice);
    show_choice(env, choice);
    for (;;) {
        uint8_t k = ui::next_key(env.ui);
        if (is_accept_key(k)) {
            // The word is written whole, so the parenthesis not being edited is put back from the
            // characters read at the start. With 40 to open and 41 to close, the word becomes 40 +
            // 41 * 256 = 10536.
            uint8_t open = closing ? sc.open : choice;
            uint8_t close = closing ? choice : sc.close;
            qd::store::cr_set(working(env), Cw::parenchr, static_cast<uint16_t>(open | (close << 8)));
            return true;
        }
        if (is_leave_key(k)) return false;
        if (!is_choosable_key(k)) continue;
        bool is_other = closing ? k == sc.open : k == sc.close;
        if (is_other || k == sc.wildcard) {
            // The refused character is shown only while its message stands; choice is not touched,
            // and the show_choice at the end of the loop brings the last good one back.
            show_choice(env, k);
            int line = k == sc.wildcard ? kIsWildcardLine : (k == sc.open ? kIsOpenLine : kIsCloseLine);
            row3_message(env, screen_line(env, line), kStyleHighlight);
        } else if (is_reserved_char(k) || in_table(sc, k)) {
            row3_message(env, screen_line(env, kTakenLine), kStyleHighlight);
        } else {
            choice = k;
        }
        show_choice(env, choice);
    }
}

// Entries run down the first column, then the second: 1 to 8 take rows 8 to 15 at column 8, and 9
// to 16 the same rows at column 44.
int entry_row(int k) { return kTableFirstRow + (k - 1) % 8; }
int entry_column(int k) { return kTableColumn[(k - 1) / 8]; }

// Shows the entry's number, the character before the edit, the one now and its code. The four
// formats give the same width, so an entry that becomes empty overwrites all of its former text.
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
    show_at(env, entry_row(k), entry_column(k), line, current ? kStyleHighlight : kStyleNormal);
}

void draw_table(ConfigEnv& env, const SearchChars& before, const SearchChars& now, int current) {
    clear_screen_rows(env);
    show_title(env, kEditTitle);
    show_centred(env, kInfoRow, screen_line(env, kTableTextLine), kStyleNormal);
    for (int i = 0; i < 2; i++)
        show_screen_line(env, {.row = kTableHeadRow + i, .column = kTableColumn[0]}, kTableHeadLines[i]);
    for (int k = 1; k <= 16; k++) draw_entry(env, before, now, k, k == current);
    for (int i = 0; i < 3; i++)
        show_centred(env, kTableKeysRow + i, screen_line(env, kTableKeysLines[i]), kStyleNormal);
}

// True when the table was accepted.
bool edit_table(ConfigEnv& env) {
    // The edits go into now alone, so leaving needs no undoing; before stays as it was to fill the
    // column of old characters.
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
            // The digit that started the input is handed on as the number's first key, and at most
            // three digits are taken. Leaving here leaves the whole table, not just the field.
            NumberResult r = number_input(env, entry_row(k), entry_column(k) + kCodeOffset, key, 3);
            if (r.end == NumberEnd::kLeave) return false;
            if (r.has_digits) {
                // Tested before the cast to 8 bits, which would turn 300 into 44. A typed 0 passes
                // special_available and empties the entry.
                if (r.value > 255) {
                    flash(env, kNoticeRow, 0, screen_line(env, kTooBigLine), kStyleHighlight);
                } else if (!special_available(now, k, static_cast<uint8_t>(r.value))) {
                    flash(env, kNoticeRow, 0, screen_line(env, kTakenLine), kStyleHighlight);
                } else {
                    now.table[k - 1] = static_cast<uint8_t>(r.value);
                }
            }
            // draw_entry does not reach this field, so the typed digits must be blanked here.
            show_at(env, entry_row(k), entry_column(k) + kCodeOffset, "    ", kStyleNormal);
            // The accept key that ends the number accepts the table too; any other end that gets
            // here stays on the same entry, as moved still equals k.
            accept = r.end == NumberEnd::kAccept;
        }
        if (accept) {
            for (int e = 1; e <= 16; e++) qd::store::cr_set_special_char(working(env), e, now.table[e - 1]);
            return true;
        }
        // Also needed when the cursor has not moved: the second call then shows the entry's new
        // value, highlighted again.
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

// Bounds what the single-character editors take: codes 33 to 176 without letters. Table entries
// follow special_available instead, which has no upper limit.
bool is_choosable_key(uint8_t c) { return c >= 33 && c <= 176 && !is_letter(c); }

// Tells whether entry k may hold c, given the other characters in sc. 0 means empty and may occur
// in several entries; other values must be unique.
bool special_available(const SearchChars& sc, int k, uint8_t c) {
    if (c == 0) return true;
    if (c <= 32 || is_digit(c) || is_letter(c) || is_reserved_char(c)) return false;
    if (c == sc.open || c == sc.close || c == sc.wildcard) return false;
    // Entry k itself is left out, so typing the code it already holds is accepted.
    for (int e = 1; e <= 16; e++)
        if (e != k && sc.table[e - 1] == c) return false;
    return true;
}

// Tries the codes above the present one in turn. From 47 it passes the digits 48 to 57, so 58 is
// the first that can be taken; an empty entry starts looking at 33. The loop ends at 0 at the
// latest.
uint8_t special_next_up(const SearchChars& sc, int k) {
    uint8_t c = sc.table[k - 1];
    // 8-bit on purpose: 255 is followed by 0, which is always available.
    do c = static_cast<uint8_t>(c + 1);
    while (!special_available(sc, k, c));
    return c;
}

// The 8-bit step takes 0 to 255, so an empty entry continues from the top. From 33 it passes 32 to
// 1, which are refused, and stops at 0.
uint8_t special_next_down(const SearchChars& sc, int k) {
    uint8_t c = sc.table[k - 1];
    do c = static_cast<uint8_t>(c - 1);
    while (!special_available(sc, k, c));
    return c;
}

// From the first column to the same row of the second, and from there to the next row of the
// first: 1, 9, 2, 10 and so on to 8, 16, then 1 again.
int special_right(int k) {
    if (k <= 8) return k + 8;
    return k == 16 ? 1 : k - 7;
}

// The exact reverse of special_right: 9 goes to 1, 2 to 9, and 1 wraps to 16.
int special_left(int k) {
    if (k >= 9) return k - 8;
    return k == 1 ? 16 : k + 7;
}

void search_characters_menu(ConfigEnv& env) {
    for (;;) {
        draw_menu(env);
        uint8_t key = ui::next_key(env.ui);
        // A full copy, not a reference: the editors change the working record in place, and the
        // storing calls need its earlier state.
        const qd::store::ControlRecord before = working(env);
        if (is_leave_key(key)) return;
        if (is_help_key(key)) {
            ui::show_help(env.fs, env.ui, index_path(env), kMenuHelpTopic);
            continue;
        }
        if (key == 'S' || key == 's' || key == ui::kKeyFunction4) {
            // The table's result goes to save_step, while the three editors below have theirs
            // ignored and share the storing code after them.
            save_step(env, before, edit_table(env));
            continue;
        }
        if (key == 'W' || key == 'w' || key == ui::kKeyFunction1) edit_wildcard(env);
        else if (key == 'O' || key == 'o' || key == ui::kKeyFunction2) edit_parenthesis(env, false);
        else if (key == 'C' || key == 'c' || key == ui::kKeyFunction3) edit_parenthesis(env, true);
        else continue;
        // After these three the record is written while the list is idle,
        // changed or not; a busy list throws the change away and ends the menu.
        std::string message;
        // The list's state is asked only after the editor has ended, so it is the state at the
        // time of writing; message is then passed to show_busy if the list is not free.
        if (query_index_state(env, message) == qd::store::kStateFree) {
            if (!store_changes(env, before))
                qd::ui::show_file_error(env.fs, qd::kFileNotSaved, qd::kControlRecordName);
            continue;
        }
        show_busy(env, message);
        reread_control_record(env);
        return;
    }
}

}  // namespace qd::setup
