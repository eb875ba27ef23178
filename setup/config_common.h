// What the configuration screens share: the parts of the run they work on,
// the keys every screen reads alike, the placing of texts and messages, the
// save step and the number input.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/frame_state.h"
#include "core/messages.h"
#include "core/status.h"
#include "store/control_record.h"
#include "store/store_state.h"
#include "ui/ui_state.h"

namespace qd::setup {

// The parts of the run the configuration screens work on. The index list is
// the store's selected path; its control record the store's working copy.
struct ConfigEnv {
    qd::FrameState& fs;
    ui::UiState& ui;
    qd::store::StoreState& ss;
    // Key G: the user and group editor (empty until it exists).
    std::function<void(ConfigEnv&)> user_group_editor;
};

inline qd::store::ControlRecord& working(ConfigEnv& env) { return env.ss.working; }
inline const std::string& index_path(const ConfigEnv& env) { return env.ss.selected_path; }

inline bool is_accept_key(uint8_t k) { return k == 'A' || k == 'a' || k == ui::kKeyAccept; }
inline bool is_leave_key(uint8_t k) { return k == 'E' || k == 'e' || k == 27 || k == ui::kKeyLeave; }
inline bool is_help_key(uint8_t k) { return k == 'H' || k == 'h' || k == ui::kKeyHelp; }

constexpr uint16_t kMessagePause = 200;   // hundredths: a message stays 2 s
constexpr int kMenuRow = 3;               // the menu origin, area 1
constexpr int kMenuColumn = 25;

// A line of screen text table 1 as shown (trailing blanks dropped).
std::string screen_line(ConfigEnv& env, int line);
// A line holding one number directive ("%2d", "%3dK"): the directive is
// replaced by the number in its width. The screen text file is outside
// input, so the line is never used as a format itself.
std::string format_line(ConfigEnv& env, int line, long value);
// The same line with its directive replaced by a text (appended when it has none).
std::string line_with_text(ConfigEnv& env, int line, std::string_view text);
// Area 0 texts: at a column, centred, or ending at column 79.
void show_at(ConfigEnv& env, int row, int column, std::string_view text, int style);
void show_centred(ConfigEnv& env, int row, std::string_view text, int style);
void show_right(ConfigEnv& env, int row, std::string_view text, int style);
// The title: a line across the full width in the highlight style, row 1.
void show_title(ConfigEnv& env, int line);
// A text for `hundredths` (a key ends it early), then the row cleared.
void flash(ConfigEnv& env, int row, int column, std::string_view text, int style,
           uint16_t hundredths = kMessagePause);
void flash_right(ConfigEnv& env, int row, std::string_view text, int style,
                 uint16_t hundredths = kMessagePause);
// Draws a text in an arbitrary display attribute (the colour samples); a
// terminal knows only normal and highlight and gets `terminal_style`.
void show_in_attribute(ConfigEnv& env, int row, int column, std::string_view text, uint8_t attribute,
                       int terminal_style = 0);
// The catalog message without its closing blank.
std::string catalog_text(qd::Msg m);

// The shared yes/no question: line 10 in row 3 at column 56, one key.
bool confirm(ConfigEnv& env);
// The control record's colours become the screen's.
void apply_colors(ConfigEnv& env);

// The state of the index list (1 = idle); a failed query counts as busy.
int query_index_state(ConfigEnv& env, std::string& message);
// The state's message ending at column 79 in row 3, two pauses of 2 s.
void show_busy(ConfigEnv& env, const std::string& message);
// Reads qd1.qdx again over the working copy, throwing a change away.
void reread_control_record(ConfigEnv& env);

// The common save step. The record is written only while the index list is
// idle: a busy list is being written by someone else, and an unchanged copy
// written over it would undo their work. A change refused there is thrown
// away with the state's message. True when the record was written.
bool save_step(ConfigEnv& env, bool changed);

// Number input: digits typed after a first one, shown from (row, column).
enum class NumberEnd : uint8_t { kEnter, kAccept, kLeave };
struct NumberResult {
    NumberEnd end;
    bool has_digits;
    unsigned value;
};
// At most `max_digits` digits; a first 0 stands alone (no leading zero);
// backspace removes the last one, Enter ends, A/a/208 end and accept the
// screen, Esc/E/e/210 drop the number and leave the screen.
NumberResult number_input(ConfigEnv& env, int row, int column, uint8_t first_digit, int max_digits);

}  // namespace qd::setup
