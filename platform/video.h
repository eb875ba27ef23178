// The PC's video services (BIOS interrupt 10h, the equipment word of 11h) and
// its text-mode screen memory, shown on the host terminal.
//
// The screen is the 80x25 cell buffer of a text mode: 4000 bytes, two per
// cell, character (code page 437) then attribute, cell (row, col) at offset
// (row * 80 + col) * 2. It sits at segment B800h on a colour adapter and
// B000h on a monochrome one (Settings.monochrome). The program writes the
// bytes directly (video_memory) or through the BIOS calls below; the host
// terminal shows them only at the refresh points, which are every wait for a
// key and every pause (the keyboard and dos::idle reach video_refresh), so a
// screen built of many writes is sent once, and only its changed cells.
//
// The host terminal is taken over (full screen) only when the program first
// uses the display: the first call below that writes, video_memory(), or
// video_start(). Until then console lines stay readable in the host terminal.
// Every way out restores the host terminal (exit hooks, atexit, fatal signals).
//
// Headless output (tests, no terminal): nothing is sent anywhere; the cell
// buffer is read back with video_cell / video_row_text.
//
// All coordinates are clamped to the screen; no call writes outside the buffer.
#pragma once

#include <cstdint>
#include <string>

namespace dos {

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;
constexpr uint16_t kScreenBytes = kScreenColumns * kScreenRows * 2;  // 4000
constexpr uint16_t kColourSegment = 0xB800;
constexpr uint16_t kMonoSegment = 0xB000;

// ---- Adapter -------------------------------------------------------------
// 11h: the equipment word. Bits 4-5 give the initial video mode:
// 2 = 80x25 colour, 3 = 80x25 monochrome. Bit 0 (diskette drives) is set.
uint16_t equipment_word();
// The segment of the adapter's text memory (B800h colour, B000h mono).
uint16_t video_segment();

// ---- Text memory -----------------------------------------------------------
// The cell buffer of the adapter, kScreenBytes bytes (the host keeps a little
// more, up to a 4 KB page, so a write of a whole row never runs off the end;
// the bytes past kScreenBytes are not shown). Taking the pointer counts as
// using the display.
uint8_t* video_memory();
// Copies `count` bytes to / from text memory at byte `offset`, cut at
// kScreenBytes. Returns the bytes copied.
uint16_t video_write(uint16_t offset, const void* bytes, uint16_t count);
uint16_t video_read(uint16_t offset, void* bytes, uint16_t count);

// ---- Modes -----------------------------------------------------------------
// 10h/00h. Mode 3 (80x25 colour text) or 7 (80x25 monochrome text); any mode
// clears the screen to blanks in attribute 07h, homes the cursor and gives it
// the mode's default shape (lines 6-7 colour, 11-12 monochrome). Other mode
// numbers are kept (video_state reports them) and shown as text.
void set_video_mode(uint8_t mode);
struct VideoState {        // 10h/0Fh
    uint8_t mode = 3;
    uint8_t columns = 80;
    uint8_t page = 0;
};
VideoState video_state();

// ---- Cursor (page 0) --------------------------------------------------------
// 10h/01h. Start and end scan line of the cursor. Bit 5 of `start` set (the
// layer above adds 48 to hide it) makes the cursor invisible. A start line in
// the lower half of the cell shows as an underline cursor, otherwise a block.
void set_cursor_shape(uint8_t start, uint8_t end);
void set_cursor_position(uint8_t row, uint8_t column);   // 10h/02h
struct CursorState {                                      // 10h/03h
    uint8_t row = 0, column = 0;
    uint8_t start = 6, end = 7;
};
CursorState cursor_state();
bool cursor_visible();

// ---- Scrolling and characters ------------------------------------------------
// 10h/06h (up = true) and 07h (down): scrolls the window (top, left)-(bottom,
// right) by `lines`, filling the freed rows with blanks in `attribute`;
// lines = 0, or lines at least the window's height, clears the window.
void scroll_window(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left,
                   uint8_t bottom, uint8_t right, bool up);
// 10h/09h: `count` copies of the character with the attribute from the
// cursor on (continuing on following rows); the cursor does not move.
void write_char_attr(uint8_t ch, uint8_t attribute, uint16_t count = 1);
// 10h/08h: character and attribute at the cursor.
void read_char_attr(uint8_t& ch, uint8_t& attribute);
// 10h/0Eh: teletype output at the cursor in the cell's present attribute;
// CR, LF, BS and BEL act, the screen scrolls at the bottom.
void write_teletype(uint8_t ch);

// ---- Presentation on the host ---------------------------------------------
enum class VideoOutput : uint8_t {
    kAuto,       // the host terminal when standard output is a terminal, else headless
    kHeadless,   // nothing shown; the buffer is read by tests
    kHost,       // the host terminal (standard output) with ncurses
};
void set_video_output(VideoOutput output);   // before the first use of the display
VideoOutput video_output();                  // what is in effect (kHeadless or kHost once decided)

// Whether the host can carry the display, asked at the program's start
// before it changes anything (the terminal is not touched). `why` gets one
// English line for the program to show on its error output.
enum class HostScreen : uint8_t {
    kUsable,         // standard output is a terminal that can place the cursor
    kNotTerminal,    // standard output is not a terminal: nothing will be shown
    kNoCursor,       // a terminal that cannot place the cursor (TERM=dumb, or a
                     // description without cursor addressing): the screen would stay blank
    kNoDescription,  // TERM names a terminal whose terminfo entry is not installed;
                     // `why` names the entry and the Debian package that brings it
};
HostScreen host_screen(std::string& why);

// Whether the display can be shown and its keys read: a headless display
// asked for by set_video_output always can; one on the host terminal needs
// standard input and output to be terminals, or keys would act on a screen
// nobody sees. `why` gets one English line when it cannot.
bool display_usable(std::string& why);

// Takes over the host terminal now (a no-op when headless or already started).
void video_start();
// Shows on the host what changed since the last refresh. Cheap when nothing
// changed; reacts to a resized host terminal here.
void video_refresh();
// Gives the host terminal back in its normal mode (idempotent). The display
// can be started again later.
void video_stop();
bool video_started();
// Whether the program uses the display (anything written since the last reset).
bool video_in_use();

// Back to the state of a machine just switched on (tests call it with the
// machine's settings): mode 3 or 7 per the adapter, blank screen, cursor at
// the top left, not in use. A started host display is stopped first.
void video_reset();

// ---- Reading the screen back (tests, the harness of a headless run) --------
struct Cell {
    uint8_t ch = ' ';
    uint8_t attribute = 0x07;
};
Cell video_cell(int row, int column);            // out-of-range cells read as a blank in 07h
std::string video_row_text(int row);             // the 80 characters of a row, code page 437

}  // namespace dos
