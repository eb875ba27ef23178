#include "setup/config_common.h"

#include "core/messages.h"
#include "store/state_letter.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/text_table.h"

namespace qd::setup {

using qd::store::Cw;

std::string screen_line(ConfigEnv& env, int line) {
    return ui::get_line(env.ui, 1, line, false, 0);
}

namespace {

// Finds "%" digits "d" in a line: its start and length; false if there is none.
bool find_directive(const std::string& line, size_t& at, size_t& length, int& width) {
    for (size_t i = 0; i < line.size(); i++) {
        if (line[i] != '%') continue;
        size_t j = i + 1;
        int w = 0;
        while (j < line.size() && line[j] >= '0' && line[j] <= '9' && w < 100) w = w * 10 + (line[j++] - '0');
        if (j < line.size() && line[j] == 'd') {
            at = i;
            length = j + 1 - i;
            width = w;
            return true;
        }
    }
    return false;
}

std::string replace_directive(const std::string& line, std::string_view text, bool pad) {
    size_t at = 0, length = 0;
    int width = 0;
    if (!find_directive(line, at, length, width)) return line + std::string(text);
    std::string field(text);
    if (pad && static_cast<int>(field.size()) < width) field.insert(0, width - field.size(), ' ');
    return line.substr(0, at) + field + line.substr(at + length);
}

}  // namespace

std::string format_line(ConfigEnv& env, int line, long value) {
    return replace_directive(ui::get_line(env.ui, 1, line, false, 0), std::to_string(value), true);
}

std::string line_with_text(ConfigEnv& env, int line, std::string_view text) {
    return replace_directive(ui::get_line(env.ui, 1, line, false, 0), text, false);
}

void show_at(ConfigEnv& env, int row, int column, std::string_view text, int style) {
    ui::show_text(env.ui, 0, row, column, 80, text, style);
}

void show_centred(ConfigEnv& env, int row, std::string_view text, int style) {
    int column = 40 - static_cast<int>(text.size()) / 2;
    show_at(env, row, column, text, style);
}

void show_right(ConfigEnv& env, int row, std::string_view text, int style) {
    show_at(env, row, 80 - static_cast<int>(text.size()), text, style);
}

void show_title(ConfigEnv& env, int line) {
    ui::show_table_line(env.ui, 0, 1, 0, 1, line, false, 80, 3);
}

void flash(ConfigEnv& env, int row, int column, std::string_view text, int style, uint16_t hundredths) {
    show_at(env, row, column, text, style);
    ui::timed_wait(env.ui, hundredths);
    ui::clear_rows(env.ui, 0, row, row);
}

void flash_right(ConfigEnv& env, int row, std::string_view text, int style, uint16_t hundredths) {
    flash(env, row, 80 - static_cast<int>(text.size()), text, style, hundredths);
}

void show_in_attribute(ConfigEnv& env, int row, int column, std::string_view text, uint8_t attribute,
                       int terminal_style) {
    if (env.ui.display.terminal_mode) {
        show_at(env, row, column, text, terminal_style);
        return;
    }
    // Style 1 takes the high byte of color1: lend it the sample's attribute.
    uint16_t kept = env.ui.display.color[0];
    env.ui.display.color[0] = static_cast<uint16_t>((kept & 0x00FF) | (attribute << 8));
    show_at(env, row, column, text, 1);
    env.ui.display.color[0] = kept;
}

std::string catalog_text(qd::Msg m) {
    std::string text = qd::fetch_message(90, m);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

bool confirm(ConfigEnv& env) {
    show_at(env, 3, 56, screen_line(env, 10), 3);
    uint8_t key = ui::next_key(env.ui);
    ui::clear_rows(env.ui, 0, 3, 3);
    // With the keyboard gone nobody can answer: leave rather than ask forever.
    if (env.ui.keys.input_ended) return true;
    return qd::store::cr_is_yes(working(env), key);
}

void apply_colors(ConfigEnv& env) {
    const uint16_t colors[4] = {qd::store::cr_get(working(env), Cw::color1),
                                qd::store::cr_get(working(env), Cw::color2),
                                qd::store::cr_get(working(env), Cw::color3),
                                qd::store::cr_get(working(env), Cw::color4)};
    ui::set_colors(env.ui, colors);
}

int query_index_state(ConfigEnv& env, std::string& message) {
    int state = 0;
    message.clear();
    qd::Status st = qd::store::query_state(env.fs, env.ss, index_path(env), state, message);
    if (st != qd::kStatusOk) return 0;
    return state;
}

void show_busy(ConfigEnv& env, const std::string& message) {
    std::string text = message;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    show_right(env, 3, text, 3);
    ui::timed_wait(env.ui, kMessagePause);
    ui::timed_wait(env.ui, kMessagePause);
    ui::clear_rows(env.ui, 0, 3, 3);
}

void reread_control_record(ConfigEnv& env) {
    qd::Status st = qd::store::read_control_record(env.fs, index_path(env), working(env));
    if (st != qd::kStatusOk) qd::show_file_error(env.fs, 0, qd::store::kControlFileName);
    apply_colors(env);
}

bool save_step(ConfigEnv& env, bool changed) {
    std::string message;
    int state = query_index_state(env, message);
    if (state != 1) {
        if (changed) {
            show_busy(env, message);
            reread_control_record(env);
        }
        return false;
    }
    qd::Status st = qd::store::write_control_record(env.fs, index_path(env), working(env));
    if (st != qd::kStatusOk) {
        // Not saved: say so rather than let the change look stored.
        qd::show_file_error(env.fs, 1, qd::store::kControlFileName);
        return false;
    }
    apply_colors(env);
    return true;
}

NumberResult number_input(ConfigEnv& env, int row, int column, uint8_t first_digit, int max_digits) {
    std::string digits(1, static_cast<char>(first_digit));
    for (;;) {
        std::string shown = digits + std::string(max_digits + 1 - digits.size(), ' ');
        show_at(env, row, column, shown, 3);
        ui::set_cursor(env.ui, column + static_cast<int>(digits.size()), row);
        uint8_t key = ui::next_key(env.ui);
        if (key >= '0' && key <= '9') {
            if (static_cast<int>(digits.size()) < max_digits && digits != "0") digits += static_cast<char>(key);
            continue;
        }
        if (key == 8) {
            if (!digits.empty()) digits.pop_back();
            continue;
        }
        NumberResult r{NumberEnd::kEnter, !digits.empty(), 0};
        for (char c : digits) r.value = r.value * 10 + static_cast<unsigned>(c - '0');
        if (key == 13) return r;
        if (is_accept_key(key)) {
            r.end = NumberEnd::kAccept;
            return r;
        }
        if (is_leave_key(key)) return {NumberEnd::kLeave, false, 0};
    }
}

}  // namespace qd::setup
