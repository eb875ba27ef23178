// The PC display and the keyboard in a real pseudo-terminal: what a person
// sees and what the program receives when keys are typed.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "harness.h"
#include "testkit/temp_dir.h"

namespace {

using qdtest::Launch;
using qdtest::Terminal;
namespace xterm = qdtest::xterm;

// Only `mode` goes on the program's command line; `env` carries extra settings such as
// QDPC_ADAPTER. The Launch comes back unstarted, so a test can still change its terminal type or
// window size before start().
Launch demo(const std::string& mode, std::vector<std::pair<std::string, std::string>> env = {}) {
    Launch l;
    l.program = qdtest::built_program("tests/e2e/e2e_helper_screen_demo");
    l.args = {mode};
    l.env = std::move(env);
    return l;
}

// Blanks after the last code on a row would otherwise hide it from ends_with(). A row of nothing
// but blanks becomes the empty string.
std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The length test has to come first: with a tail longer than `s` the unsigned subtraction would
// wrap around and compare() would throw std::out_of_range.
bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Waits until the key line (row 22) ends with `codes`.
bool wait_for_keys(Terminal& t, const std::string& codes) {
    // The row is read afresh at each poll, and only its end is compared, so codes of earlier keys
    // may stand before it. A code that already ends the row matches at once, so typing the same
    // key twice running would not prove the second arrival.
    return t.wait_until([&] { return ends_with(trimmed(t.row_text(22)), codes); });
}

// Exit is awaited first, because the exit code and the restored modes are final only then. A
// failed ASSERT here leaves just this helper; the calling test goes on with its next line.
void expect_left_cleanly(Terminal& t, int code) {
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_code(), code);
    EXPECT_TRUE(t.modes_restored()) << t.modes_summary();
    EXPECT_FALSE(t.alternate_screen());
    EXPECT_TRUE(t.cursor_visible());
}

TEST(ScreenDemo, PcDisplayShowsBoxUmlautsAndColours) {
    Terminal t;
    ASSERT_TRUE(t.start(demo("pc")));
    ASSERT_TRUE(t.wait_for_text("Tasten:")) << t.screen_text();
    EXPECT_TRUE(t.alternate_screen());

    struct Glyph {
        // Rows and columns count from 0. The points are the four corners of a box over rows 2 to 8
        // and columns 10 to 59, one point of its top edge and one of each side.
        int row, col;
        char32_t ch;
    } glyphs[] = {{2, 10, U'╔'}, {2, 30, U'═'}, {2, 59, U'╗'}, {5, 10, U'║'}, {5, 59, U'║'}, {8, 10, U'╚'}, {8, 59, U'╝'}};
    for (const Glyph& g : glyphs) EXPECT_EQ(t.cell(g.row, g.col).ch, g.ch) << g.row << "," << g.col;
    EXPECT_NE(t.row_text(4).find("Grüße aus Köln: äöüÄÖÜß"), std::string::npos) << t.row_text(4);

    // Terminal colours: PC blue 1 is the terminal's 4, red 4 its 1, brown 6
    // its 3; the bright ones add 8.
    struct Colour {
        // The expected values come from the PC attribute byte: the low four bits are the
        // foreground, the next three the background, the top bit blinking. 1Eh has foreground 14,
        // which is bright (8) plus brown (6), so 8 + 3 = 11 here; its background 1 becomes 4.
        int row, col;
        int fg, bg;
        bool blink;
    } colours[] = {
        {2, 10, 15, 4, false},   // box 1Fh: white on blue
        {4, 12, 11, 4, false},   // greeting 1Eh: yellow on blue
        {10, 10, 15, 1, false},  // 4Fh: white on red
        {11, 10, 0, 7, false},   // 70h: black on light grey
        {12, 10, 4, 0, false},   // 01h: blue on black
        {13, 10, 7, 0, true},    // 87h: blinking light grey
        {14, 10, 11, 0, false},  // 0Eh: yellow on black
    };
    for (const Colour& c : colours) {
        qdtest::TermCell cell = t.cell(c.row, c.col);
        EXPECT_EQ(cell.fg, c.fg) << "row " << c.row;
        EXPECT_EQ(cell.bg, c.bg) << "row " << c.row;
        EXPECT_EQ(cell.blink, c.blink) << "row " << c.row;
    }
    EXPECT_EQ(t.cursor_row(), 20);
    EXPECT_EQ(t.cursor_column(), 0);
    EXPECT_TRUE(t.cursor_visible());
    t.type("q");
    expect_left_cleanly(t, 0);
    // Back on the normal screen: the console line from before is readable again.
    EXPECT_TRUE(t.contains("Zeile vor dem Bildschirm")) << t.screen_text();
}

TEST(ScreenDemo, APauseShowsTheScreenWithoutAKey) {
    Terminal t;
    ASSERT_TRUE(t.start(demo("pause")));
    EXPECT_TRUE(t.wait_for_text("Bitte warten")) << t.screen_text();
    // This look must fall within the pause. If output reached the terminal only when the program
    // read a key or ended, the first text would not be seen alone. No key is typed until both
    // texts have been seen.
    EXPECT_FALSE(t.contains("Fertig"));
    EXPECT_TRUE(t.wait_for_text("Fertig")) << t.screen_text();
    t.type("q");
    expect_left_cleanly(t, 0);
}

TEST(ScreenDemo, EightColourTerminalShowsBrightThroughBold) {
    Terminal t;
    Launch l = demo("pc");
    // With this terminal type brightness cannot be part of the colour number. The box's 1Fh has
    // foreground 15, expected as colour 7 plus bold instead of 15; the 01h line is not bright and
    // must stay without bold.
    l.term = "xterm";
    ASSERT_TRUE(t.start(l));
    ASSERT_TRUE(t.wait_for_text("Tasten:")) << t.screen_text();
    qdtest::TermCell box = t.cell(2, 10), blue = t.cell(12, 10);
    EXPECT_EQ(box.fg, 7);
    EXPECT_TRUE(box.bold);
    EXPECT_EQ(box.bg, 4);
    EXPECT_EQ(blue.fg, 4);
    EXPECT_FALSE(blue.bold);
    t.type("q");
    expect_left_cleanly(t, 0);
}

TEST(ScreenDemo, MonochromeAdapterShowsUnderlineIntenseAndReverse) {
    Terminal t;
    ASSERT_TRUE(t.start(demo("pc", {{"QDPC_ADAPTER", "mono"}})));
    ASSERT_TRUE(t.wait_for_text("Tasten:")) << t.screen_text();
    struct Case {
        int row;
        // These are the same attribute bytes as in the colour test, now expected as text
        // properties: 0Eh and 4Fh both have the intensity bit (8) set and become bold, and 70h,
        // black on light grey, becomes reverse.
        bool underline, bold, reverse, blink;
    } cases[] = {
        {12, true, false, false, false},   // 01h
        {11, false, false, true, false},   // 70h
        {14, false, true, false, false},   // 0Eh
        {13, false, false, false, true},   // 87h
        {10, false, true, false, false},   // 4Fh: the adapter has no background colours
    };
    for (const Case& c : cases) {
        qdtest::TermCell cell = t.cell(c.row, 10);
        EXPECT_EQ(cell.underline, c.underline) << "row " << c.row;
        EXPECT_EQ(cell.bold, c.bold) << "row " << c.row;
        EXPECT_EQ(cell.reverse, c.reverse) << "row " << c.row;
        EXPECT_EQ(cell.blink, c.blink) << "row " << c.row;
    }
    t.type("q");
    expect_left_cleanly(t, 0);
}

TEST(ScreenDemo, TypedKeysArriveAsPcKeyboardBytes) {
    Terminal t;
    ASSERT_TRUE(t.start(demo("pc-bytes")));
    ASSERT_TRUE(t.wait_for_text("Tasten:"));
    struct Key {
        // Keys without a character arrive as two bytes, 00 and the scan code; the others as one.
        // The terminal's 7Fh for Backspace becomes 08, and the two UTF-8 bytes of ä become the
        // single code page 437 byte 84h.
        std::string_view sent;
        const char* bytes;
    } keys[] = {
        {xterm::kF1, "00 3B"},   {xterm::kF10, "00 44"},  {xterm::kUp, "00 48"},   {xterm::kDown, "00 50"},
        {xterm::kLeft, "00 4B"}, {xterm::kRight, "00 4D"}, {xterm::kHome, "00 47"}, {xterm::kEnd, "00 4F"},
        {xterm::kPgUp, "00 49"}, {xterm::kPgDn, "00 51"}, {xterm::kIns, "00 52"},  {xterm::kDel, "00 53"},
        {xterm::kEnter, "0D"},   {"\t", "09"},            {"\x7f", "08"},          {"\x05", "05"},
        {"\xc3\xa4", "84"},      {"\xc3\x9f", "E1"},      {xterm::kEsc, "1B"},     {"A", "41"},
    };
    for (const Key& k : keys) {
        // Each key is seen to arrive before the next is sent. Esc needs this above all: it also
        // begins the sequences of the function keys, so a character right behind it could be read
        // as part of one.
        t.type(k.sent);
        EXPECT_TRUE(wait_for_keys(t, k.bytes)) << k.bytes << ": " << t.row_text(22);
    }
    t.type("q");
    expect_left_cleanly(t, 0);
}

TEST(ScreenDemo, KeyReaderGivesTheProfileCodes) {
    Terminal t;
    ASSERT_TRUE(t.start(demo("pc")));
    ASSERT_TRUE(t.wait_for_text("Tasten:"));
    // All keys go out in one write, so the reader must find the borders between the sequences
    // itself. The semicolon is 59, or 3Bh, which is also F1's scan code: F1 must give 201 and the
    // plain character 59.
    t.type(std::string(xterm::kF1) + std::string(xterm::kUp) + std::string(xterm::kDown) +
           std::string(xterm::kLeft) + std::string(xterm::kRight) + ";");
    EXPECT_TRUE(wait_for_keys(t, "201 21 25 22 24 59")) << t.row_text(22);
    t.type("q");
    expect_left_cleanly(t, 0);
}

TEST(ScreenDemo, EveryWayOutRestoresTheTerminal) {
    struct Case {
        const char* name;
        // The two signal cases must end by that very signal, not by an ordinary exit, so their
        // `code` of -1 is not compared. Ctrl-C is typed as a key and must lead to exit code 1.
        int signal;         // sent, or 0 to type Ctrl-C
        int code;           // exit code, when not ended by the signal
    } cases[] = {{"Ctrl-C", 0, 1}, {"SIGTERM", SIGTERM, -1}, {"SIGHUP", SIGHUP, -1}};
    for (const Case& c : cases) {
        Terminal t;
        ASSERT_TRUE(t.start(demo("pc")));
        ASSERT_TRUE(t.wait_for_text("Tasten:")) << c.name;
        // Without this check the later one for the normal screen would also pass if the program
        // had never switched.
        ASSERT_TRUE(t.alternate_screen());
        if (c.signal) t.send_signal(c.signal);
        else t.type("\x03");
        ASSERT_TRUE(t.wait_exit()) << c.name;
        if (c.signal) EXPECT_EQ(t.exit_signal(), c.signal) << c.name;
        else EXPECT_EQ(t.exit_code(), c.code) << c.name;
        EXPECT_TRUE(t.modes_restored()) << c.name << ": " << t.modes_summary();
        EXPECT_FALSE(t.alternate_screen()) << c.name;
        EXPECT_TRUE(t.cursor_visible()) << c.name;
    }
}

TEST(ScreenDemo, SmallTerminalShowsOnlyWhyThenDrawsTheScreenWhenEnlarged) {
    Terminal t;
    Launch l = demo("pc");
    l.rows = 20;
    l.columns = 60;
    ASSERT_TRUE(t.start(l));
    // Cut at blanks to the window's width, in its middle.
    ASSERT_TRUE(t.wait_until([&] {
        // The first piece has 57 characters and fits a line of 60; the second no longer fits
        // beside it, so the two are looked for separately.
        return t.contains("The screen needs 80x25 characters; this window has 60x20:") && t.contains("enlarge it.");
    })) << t.screen_text();
    EXPECT_FALSE(t.contains("Tasten:")) << t.screen_text();
    EXPECT_EQ(t.cell(2, 10).ch, U' ');   // no part of the screen's box
    t.resize(25, 80);
    // Both conditions must hold in the same look: the screen has been drawn and the message is
    // gone from it.
    EXPECT_TRUE(t.wait_until([&] { return t.contains("Tasten:") && !t.contains("80x25"); })) << t.screen_text();
    EXPECT_EQ(t.cell(8, 59).ch, U'╝');
    t.type("q");
    expect_left_cleanly(t, 0);
}

TEST(ScreenDemo, TerminalModeSendsTheProfileStringsAndReadsRawKeys) {
    Terminal t;
    ASSERT_TRUE(t.start(demo("terminal")));
    ASSERT_TRUE(t.wait_for_text("Tasten:")) << t.screen_text();
    // This mode writes on the normal screen, so switching back cannot remove its text on leaving;
    // the last check of this test depends on that.
    EXPECT_FALSE(t.alternate_screen());
    // Cursor addresses "Esc [ 05 ; 10 H" put the text at row 4, column 9.
    EXPECT_EQ(t.row_text(4).find("Normal Grüße aus Köln"), 9u) << t.row_text(4);
    EXPECT_TRUE(t.cell(5, 9).reverse);
    // The row above the reversed one must be normal, which shows that reverse covers only the text
    // meant for it.
    EXPECT_FALSE(t.cell(4, 9).reverse);
    // The double-line box goes out as code page 437 bytes and arrives as its characters.
    EXPECT_EQ(t.cell(7, 9).ch, U'╔');
    EXPECT_EQ(t.cell(7, 10).ch, U'═');
    EXPECT_EQ(t.cell(7, 30).ch, U'╗');
    EXPECT_EQ(t.cell(8, 30).ch, U'║');
    EXPECT_EQ(t.cell(9, 9).ch, U'╚');
    EXPECT_EQ(t.cell(9, 30).ch, U'╝');
    t.type(std::string(xterm::kUp) + std::string(xterm::kF1));
    EXPECT_TRUE(wait_for_keys(t, "21 201")) << t.row_text(22);
    // Esc is sent alone, after the arrow and function key have been seen, so that it can only be
    // taken as the key itself, code 27.
    t.type(xterm::kEsc);
    EXPECT_TRUE(wait_for_keys(t, "21 201 27")) << t.row_text(22);
    t.type("\xc3\xbc");   // ü arrives as 81h
    // 81h is 129. The 27 before it shows that ü was added as one code after the Esc, not as one
    // for each of its two UTF-8 bytes.
    EXPECT_TRUE(wait_for_keys(t, "27 129")) << t.row_text(22);
    t.type("q");
    expect_left_cleanly(t, 0);
    EXPECT_FALSE(t.contains("Tasten:")) << "the reset string clears the screen";
}

}  // namespace
