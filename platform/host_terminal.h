// Between the video, the keyboard and the host terminal only: the full-screen
// renderer (ncurses) and the terminal's modes, with their restore on every
// way out.
#pragma once

#include <cstdint>

namespace dos::host {

// Standard output / input are terminals.
bool output_is_terminal();
bool input_is_terminal();
bool error_output_is_terminal();

// What the renderer needs of the display at a refresh.
struct Frame {
    const uint8_t* cells;      // kScreenBytes bytes, character and attribute
    uint8_t cursor_row, cursor_column;
    bool cursor_visible;
    bool cursor_block;         // a block, not an underline
    bool monochrome;           // the monochrome adapter's attributes
};

// Takes the terminal over (alternate screen, colours). False if the host
// terminal cannot be driven (then the display stays headless).
bool display_start();
// Sends what differs from the last frame drawn; redraws all after a resize.
void display_draw(const Frame& frame);
void display_stop();
bool display_active();

// Input modes of the terminal for the keyboard: keys one by one without
// echo or signals; `raw_output` also stops output processing (terminal mode).
void set_key_mode(bool raw_output);

// Everything back as it was before the program touched the terminal.
void restore_terminal();

// Terminal mode (the terminal profile drives the host terminal): the
// renderer keeps off the terminal meanwhile.
void set_terminal_mode(bool on);
bool terminal_mode();

// The file descriptor the keyboard reads.
int input_fd();
// Readable when the display has something to show without a key (a resize);
// -1 when there is no such descriptor.
int wake_fd();
void drain_wake();   // after wake_fd was readable

}  // namespace dos::host
