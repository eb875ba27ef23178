// What the message routines and the file layer need of the full screen.
// The screen module installs its port once the full screen is set up; until
// then (console mode) nothing is drawn. Tests install a recording port.
#pragma once

#include <cstdint>
#include <string_view>

namespace qd {

// The full screen: 80 columns of 25 rows. Every main screen keeps row 0 for
// messages, row 1 for the title bar (and file errors), row 3 for the
// information or prompt line; its body lies below.
constexpr int kScreenWidth = 80;
constexpr int kLastScreenRow = 24;
constexpr int kMessageRow = 0;
constexpr int kTitleRow = 1;
constexpr int kInfoRow = 3;
constexpr int kLastColumn = kScreenWidth - 1;

// The styles the screens draw in (twelve in all; these two are the ones the
// screens name): normal is the low byte of color1 and terminal string 5,
// highlight the high byte of color1 and terminal string 6.
constexpr int kStyleNormal = 0;
constexpr int kStyleHighlight = 3;

// The key codes the core itself answers to (the drive prompt); the key
// reader (ui/keys.h) names them with the others it gives.
constexpr uint8_t kKeyCtrlE = 5;        // leaves, as Esc
constexpr uint8_t kKeyEnter = 13;
constexpr uint8_t kKeyEsc = 27;
constexpr uint8_t kKeyLeave = 210;      // definition 10: leaves the screen

class ScreenPort {
public:
    virtual ~ScreenPort() = default;
    // Shows text at a screen row (0-24) from a column, in one of the twelve styles.
    virtual void show_at(int row, int column, std::string_view text, int style) = 0;
    virtual void clear_row(int row) = 0;
    virtual void set_cursor(int row, int column) = 0;
    // Pauses up to `hundredths`, ending early when a key is waiting (the key stays).
    virtual void timed_wait(uint16_t hundredths) = 0;
    virtual void flush_keys() = 0;       // discard pending keystrokes
    virtual uint8_t next_key() = 0;      // one key code (terminal profile applied)
};

}  // namespace qd
