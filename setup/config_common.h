// What the configuration screens share: the parts of the run they work on,
// the screen parts of ui/ over that run, and what needs the index list: the
// colours, the state query, the reread and the save step.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/change.h"
#include "core/frame_state.h"
#include "core/messages.h"
#include "core/status.h"
#include "store/control_record.h"
#include "setup/screen_places.h"
#include "store/state_letter.h"
#include "store/store_state.h"
#include "ui/line_input.h"
#include "ui/screen.h"
#include "ui/screen_helpers.h"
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
    // Each save of the control record, for the trail of changes.
    qd::TellChange tell = {};
};

inline qd::store::ControlRecord& working(ConfigEnv& env) { return env.ss.working; }
inline const std::string& index_path(const ConfigEnv& env) { return env.ss.selected_path; }

// The shared screen parts, over the configuration screens' run (see
// ui/screen_helpers.h and ui/line_input.h).
using ui::is_accept_key;
using ui::is_help_key;
using ui::is_leave_key;
using ui::kMessagePause;
using ui::catalog_text;

inline std::string screen_line(ConfigEnv& env, int line) { return ui::screen_line(env.ui, line); }
inline std::string format_line(ConfigEnv& env, int line, long value) { return ui::format_line(env.ui, line, value); }
inline std::string line_with_text(ConfigEnv& env, int line, std::string_view text) {
    return ui::line_with_text(env.ui, line, text);
}
inline void show_at(ConfigEnv& env, int row, int column, std::string_view text, int style) {
    ui::show_at(env.ui, row, column, text, style);
}
inline void show_centred(ConfigEnv& env, int row, std::string_view text, int style) {
    ui::show_centred(env.ui, row, text, style);
}
inline void show_right(ConfigEnv& env, int row, std::string_view text, int style) {
    ui::show_right(env.ui, row, text, style);
}
inline void show_title(ConfigEnv& env, int line) { ui::show_title(env.ui, line); }
// Line `line` of the screen texts at its place, e.g. show_screen_line(env, {.row = kInfoRow}, line).
inline void show_screen_line(ConfigEnv& env, const ui::LinePlace& place, int line) {
    ui::show_screen_line(env.ui, place, line);
}
// A sub-screen starts on an empty screen; a menu keeps its title bar's row
// and clears what lies below it; a message's row is cleared after it.
inline void clear_screen_rows(ConfigEnv& env) { ui::clear_rows(env.ui, ui::kAreaScreen, kMessageRow, kLastScreenRow); }
inline void clear_below_title(ConfigEnv& env) {
    ui::clear_rows(env.ui, ui::kAreaScreen, kTitleRow + 1, kLastScreenRow);
}
inline void clear_row(ConfigEnv& env, int row) { ui::clear_row(env.ui, row); }
inline void flash(ConfigEnv& env, int row, int column, std::string_view text, int style,
                  uint16_t hundredths = kMessagePause) {
    ui::flash(env.ui, row, column, text, style, hundredths);
}
inline void flash_right(ConfigEnv& env, int row, std::string_view text, int style,
                        uint16_t hundredths = kMessagePause) {
    ui::flash_right(env.ui, row, text, style, hundredths);
}
inline void show_in_attribute(ConfigEnv& env, int row, int column, std::string_view text, uint8_t attribute,
                              int terminal_style = 0) {
    ui::show_in_attribute(env.ui, row, column, text, attribute, terminal_style);
}

// The shared yes/no question with the working record's yes keys. With the
// keyboard gone nobody can answer: leave rather than ask forever.
inline bool confirm(ConfigEnv& env) {
    return ui::confirm(env.ui, qd::store::cr_get(working(env), qd::store::Cw::yesvalue), true);
}
// The control record's colours become the screen's.
void apply_colors(ConfigEnv& env);

// The state of the index list (free = idle); a failed query counts as busy.
int query_index_state(ConfigEnv& env, std::string& message);
// The state's message ending at column 79 in row 3, two pauses of 2 s.
void show_busy(ConfigEnv& env, const std::string& message);
// Reads qd1.qdx again over the working copy, throwing a change away.
void reread_control_record(ConfigEnv& env);

// A screen's change written after the idle check: the bytes in which the
// working copy differs from `before` (the working copy as the screen began)
// put into the record as it is on disk now, so that what another program
// wrote since this run read it (a removal, the indexer's new files) stays.
// Both copies then hold the record as written. False, with both copies as
// they were, when it could not be read or written.
bool store_changes(ConfigEnv& env, const qd::store::ControlRecord& before);

// The common save step. The record is written only while the index list is
// idle: a busy list is being written by someone else. A change refused there
// is thrown away with the state's message. True when the record was written.
bool save_step(ConfigEnv& env, const qd::store::ControlRecord& before, bool changed);

using ui::LeadingZero;
using ui::NumberEnd;
using ui::NumberResult;
inline NumberResult number_input(ConfigEnv& env, int row, int column, uint8_t first_digit, int max_digits,
                                 LeadingZero zero = LeadingZero::kStandsAlone) {
    return ui::number_input(env.ui, row, column, first_digit, max_digits, zero);
}

}  // namespace qd::setup
