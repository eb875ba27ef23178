/*
 * Builds typed input from next_key one key at a time and echoes it on the screen: a line after a
 * prompt, or a number in a field. Both loops work out the cursor position from the length of what
 * has been typed so far, so removing a character also moves the cursor back.
 */
#include "ui/line_input.h"

#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/ui_state.h"

namespace qd::ui {

// On false, text keeps what was typed before the cancel, so callers go by the result.
bool read_input_line(UiState& ui, int row, int column, std::string_view prompt, std::string& text) {
    text.clear();
    show_text(ui, kAreaScreen, row, column, kScreenWidth, prompt, kStyleNormal);
    // The input follows the prompt, running on into the next row as the display does.
    const int start = row * kScreenWidth + column + static_cast<int>(prompt.size());
    for (;;) {
        int at = start + static_cast<int>(text.size());
        // With 80 columns, a 10-character prompt at row 3, column 0 starts the input at 250; after
        // 70 characters at is 320, which is row 4, column 0.
        set_cursor(ui, at % kScreenWidth, at / kScreenWidth);
        uint8_t key = next_key(ui);
        if (ui.keys.input_ended || is_cancel_key(key)) return false;
        if (key == kKeyEnter) return true;
        if (key == kKeyBackspace) {
            if (text.empty()) continue;
            text.pop_back();
            int back = start + static_cast<int>(text.size());
            show_text(ui, kAreaScreen, back / kScreenWidth, back % kScreenWidth, 1, " ", kStyleNormal);
            continue;
        }
        // Codes from 201 up are function and editing keys, so characters with those values cannot
        // be typed here.
        bool printable = (key >= 32 && key < kKeyRubout) || (key >= 128 && key < kKeyFunction1);
        if (!printable || text.size() >= kInputLineMax) continue;
        show_text(ui, kAreaScreen, at / kScreenWidth, at % kScreenWidth, 1, std::string(1, static_cast<char>(key)),
                  kStyleNormal);
        text += static_cast<char>(key);
    }
}

NumberResult number_input(UiState& ui, int row, int column, uint8_t first_digit, int max_digits,
                          LeadingZero zero) {
    std::string digits;
    auto take = [&](uint8_t key) {
        // With kNotTaken the keys 0, 0, 8, 0 give 80; otherwise the first 0 stays alone and blocks
        // further digits until backspace removes it.
        if (digits.empty() && key == '0' && zero == LeadingZero::kNotTaken) return;
        if (static_cast<int>(digits.size()) < max_digits && digits != "0") digits += static_cast<char>(key);
    };
    take(first_digit);
    for (;;) {
        // The extra blank wipes a digit just removed and leaves a cell for the cursor after a full
        // field.
        std::string shown = digits + std::string(max_digits + 1 - digits.size(), ' ');
        show_text(ui, kAreaScreen, row, column, kScreenWidth, shown, kStyleHighlight);
        set_cursor(ui, column + static_cast<int>(digits.size()), row);
        uint8_t key = next_key(ui);
        if (key >= '0' && key <= '9') {
            take(key);
            continue;
        }
        if (key == kKeyBackspace) {
            if (!digits.empty()) digits.pop_back();
            continue;
        }
        NumberResult r{NumberEnd::kEnter, !digits.empty(), 0};
        for (char c : digits) r.value = r.value * 10 + static_cast<unsigned>(c - '0');
        if (key == kKeyEnter) return r;
        if (is_accept_key(key)) {
            r.end = NumberEnd::kAccept;
            return r;
        }
        if (is_leave_key(key)) return {NumberEnd::kLeave, false, 0};
    }
}

}  // namespace qd::ui
