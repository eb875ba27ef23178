// What the message routines and the file layer need of the full screen.
// The screen module installs its port once the full screen is set up; until
// then (console mode) nothing is drawn. Tests install a recording port.
#pragma once

#include <cstdint>
#include <string_view>

namespace qd {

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
