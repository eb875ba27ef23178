/*
 * Draws through the user interface functions and checks the result in one of two places. On the PC
 * display, text, attributes and the cursor are read back from the headless video state; in
 * terminal mode the exact bytes sent to standard output are captured and compared. ScreenTest
 * gives each test fresh state with known colours, and TerminalScreenTest adds the VT100 profile on
 * top. Areas shift rows: area 1 starts at screen row 4 and area 3 at row 20, so many expected rows
 * differ from the row passed in.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "ui_fixture.h"
#include "ui/messages.h"

namespace {

using uitest::UiTest;

class ScreenTest : public UiTest {
protected:
    // The base set-up must run first because it creates the state that receives the colours. A
    // later start() in a test replaces that state, and these colours go with it.
    void SetUp() override {
        UiTest::SetUp();
        // All eight bytes differ, so an attribute read back shows which colour word it came from
        // and whether it was the high or the low byte.
        const uint16_t colors[4] = {0x1F17, 0x2A3B, 0x4C5D, 0x6E7F};
        qd::ui::set_colors(*ui, colors);
    }
    static std::string row_text(int row) { return dos::video_row_text(row); }
    static std::string blank_row() { return std::string(80, ' '); }
};

// One show_text call and its expected result. area, row and column are passed in as they stand;
// first_row, cursor_row and cursor_column are screen positions after the area's offset and any
// wrapping.
struct WrapCase {
    const char* name;
    int area, row, column;
    int length;
    int first_row;                     // screen row where the text starts
    int cursor_row, cursor_column;
};

TEST_F(ScreenTest, ShowTextWrapsAtEightyAndLeavesTheCursorAfterTheText) {
    // Positions follow from column plus length: 100 characters from column 10 end at 110, which is
    // one row down at column 30. Text that exactly fills a row leaves the cursor at column 0 of
    // the next one.
    const WrapCase cases[] = {
        {"short", 0, 5, 3, 10, 5, 5, 13},
        {"exactly 80 at column 0", 0, 5, 0, 80, 5, 6, 0},
        {"100 at column 10", 0, 5, 10, 100, 5, 6, 30},
        {"to the end of the row", 0, 5, 70, 10, 5, 6, 0},
        {"area 1 adds 4", 1, 2, 0, 5, 6, 6, 5},
        {"area 3 adds 20", 3, 1, 0, 5, 21, 21, 5},
        {"negative column counts as 0", 0, 5, -7, 5, 5, 5, 5},
    };
    for (const WrapCase& c : cases) {
        // Without the reset, text from the previous case would break the checks for blanks around
        // the new text.
        dos::video_reset();
        std::string text;
        for (int i = 0; i < c.length; i++) text += static_cast<char>('a' + i % 26);
        qd::ui::show_text(*ui, c.area, c.row, c.column, 255, text, 0);
        // Two rows joined make 160 cells, so wrapped text can be compared as one unbroken string;
        // the longest case ends at cell 110.
        std::string screen = row_text(c.first_row) + row_text(c.first_row + 1);
        int start = c.column < 0 ? 0 : c.column;
        EXPECT_EQ(screen.substr(start, text.size()), text) << c.name;
        EXPECT_EQ(screen.substr(0, start), std::string(start, ' ')) << c.name;
        EXPECT_EQ(screen.substr(start + text.size()), std::string(160 - start - text.size(), ' ')) << c.name;
        dos::CursorState cur = dos::cursor_state();
        EXPECT_EQ(cur.row, c.cursor_row) << c.name;
        EXPECT_EQ(cur.column, c.cursor_column) << c.name;
    }
}

// Area 1, row 3 is screen row 7, the row the cursor was put on. Text drawn there would show, and a
// cursor moved to column 40 would no longer be at column 7.
TEST_F(ScreenTest, EmptyTextWritesNothingNotEvenTheCursor) {
    dos::set_cursor_position(7, 7);
    qd::ui::show_text(*ui, 1, 3, 40, 80, "", 3);
    EXPECT_EQ(row_text(7), blank_row());
    EXPECT_EQ(dos::cursor_state().row, 7);
    EXPECT_EQ(dos::cursor_state().column, 7);
}

TEST_F(ScreenTest, MaximumLengthCutsTheText) {
    qd::ui::show_text(*ui, 0, 2, 0, 3, "abcdef", 0);
    EXPECT_EQ(row_text(2).substr(0, 6), "abc   ");
    // The cursor follows the three characters written, not the six passed in.
    EXPECT_EQ(dos::cursor_state().column, 3);
}

TEST_F(ScreenTest, TextPastTheLastRowIsDroppedNotWrittenOutside) {
    // Only 10 of the 200 characters fit between column 70 and the end of the last row; the cursor
    // must stay on row 24.
    qd::ui::show_text(*ui, 3, 4, 70, 255, std::string(200, 'z'), 0);   // row 24
    EXPECT_EQ(row_text(24).substr(70), std::string(10, 'z'));
    EXPECT_EQ(dos::cursor_state().row, 24);
}

TEST_F(ScreenTest, StylesTakeTheirAttributes) {
    // Styles up to 0 take the low byte of the first colour word and styles 1 and 3 its high byte.
    // From 4 to 9 each pair takes the low, then the high byte of the next word: 4 gives 3Bh and 5
    // gives 2Ah from 2A3Bh. Styles 10 and 11 have fixed attributes.
    const struct {
        int style;
        uint8_t attribute;
    } cases[] = {{-3, 0x17}, {0, 0x17}, {1, 0x1F}, {3, 0x1F}, {4, 0x3B}, {5, 0x2A}, {6, 0x5D},
                 {7, 0x4C},  {8, 0x7F}, {9, 0x6E}, {10, 0x07}, {11, 0x87}};
    int row = 0;
    for (const auto& c : cases) {
        qd::ui::show_text(*ui, 0, row, 0, 80, "x", c.style);
        EXPECT_EQ(dos::video_cell(row, 0).attribute, c.attribute) << c.style;
        EXPECT_EQ(qd::ui::style_attribute(*ui, c.style), c.attribute) << c.style;
        row++;
    }
}

TEST_F(ScreenTest, GridCellsTakeColor1OrTheMonochromeAttributesAndLeaveTheCursor) {
    struct Case {
        bool colour, selected;
        uint8_t attribute;
    } cases[] = {{true, false, 0x17}, {true, true, 0x1F}, {false, false, 0x07}, {false, true, 0x70}};
    for (const Case& c : cases) {
        dos::video_reset();
        ui->display.color_adapter = c.colour;
        dos::set_cursor_position(9, 9);
        qd::ui::show_grid_cell(*ui, 60, 19, "ABC.TXT", c.selected);
        // The slice starts two cells before the name and ends two after it, so padding or a
        // shifted name would show.
        EXPECT_EQ(row_text(19).substr(58, 11), "  ABC.TXT  ") << c.colour << c.selected;
        for (int col = 60; col < 67; ++col) EXPECT_EQ(dos::video_cell(19, col).attribute, c.attribute) << col;
        EXPECT_EQ(dos::video_cell(19, 67).attribute, 0x07) << "past the name";
        EXPECT_EQ(dos::cursor_state().row, 9);
        EXPECT_EQ(dos::cursor_state().column, 9);
    }
}

TEST_F(ScreenTest, ClearRowsOfAreaOneClearsRowsFourToTwenty) {
    // Every row gets a visible character and attribute 87h, so both a row missed and a row cleared
    // by mistake can be told apart.
    for (int r = 0; r < 25; r++) qd::ui::show_text(*ui, 0, r, 0, 80, std::string(80, '#'), 11);
    // Both row numbers are inclusive: 0 to 16 in area 1 are the 17 screen rows 4 to 20.
    qd::ui::clear_rows(*ui, 1, 0, 16);
    for (int r = 0; r < 25; r++) {
        bool cleared = r >= 4 && r <= 20;
        EXPECT_EQ(row_text(r), cleared ? blank_row() : std::string(80, '#')) << r;
        EXPECT_EQ(dos::video_cell(r, 79).attribute, cleared ? 0x17 : 0x87) << r;
    }
}

TEST_F(ScreenTest, TableLineIsCutToEighty) {
    std::string text = "Titel\r\n" + std::string(85, 'w') + "\r\n\x1a";
    qd::ui::index_text(*ui, 1, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
    // The width of 80 pads the five letters to a full row, and the padding carries the style too,
    // as the attribute at column 79 shows.
    qd::ui::show_table_line(*ui, 0, 1, 0, 1, 1, false, 80, 3);
    EXPECT_EQ(row_text(1), "Titel" + std::string(75, ' '));
    EXPECT_EQ(dos::video_cell(1, 79).attribute, 0x1F);
    qd::ui::show_table_line(*ui, 0, 2, 0, 1, 2, false, 0, 0);
    EXPECT_EQ(row_text(2), std::string(80, 'w'));
    // The five characters beyond 80 are dropped; they do not wrap as show_text would make them.
    EXPECT_EQ(row_text(3), blank_row());
    qd::ui::show_table_line(*ui, 1, 0, 10, 1, 3, false, 0, 0);
    EXPECT_EQ(row_text(4).substr(10, 13), "?***********?");
}

TEST_F(ScreenTest, CursorShapesOnColourAndMonochrome) {
    const struct {
        bool mono;
        bool visible;
        int start, end;
        uint8_t bios_start, bios_end;
        bool shown;
    } cases[] = {
        {false, true, 12, 13, 6, 7, true},    // underline
        {false, true, 0, 13, 0, 7, true},     // block
        {false, false, 0, 13, 48, 7, false},  // hidden
        {false, false, 12, 13, 54, 7, false},
        {true, true, 12, 13, 12, 13, true},
        {true, true, 1, 27, 1, 13, true},     // taken modulo 14
        {true, false, 0, 13, 48, 13, false},
    };
    for (const auto& c : cases) {
        dos::Settings s = qdtest::test_settings(root);
        s.monochrome = c.mono;
        // Detection runs only in start(), so each case needs a new machine and state for
        // color_adapter to follow the monochrome setting.
        start(s);
        EXPECT_EQ(ui->display.color_adapter, !c.mono);
        qd::ui::set_cursor_shape(*ui, c.visible, c.start, c.end);
        dos::CursorState cur = dos::cursor_state();
        EXPECT_EQ(cur.start, c.bios_start) << c.start << "," << c.end;
        EXPECT_EQ(cur.end, c.bios_end) << c.start << "," << c.end;
        EXPECT_EQ(dos::cursor_visible(), c.shown);
    }
}

TEST_F(ScreenTest, MonochromeAdapterUsesTheMonochromeSegment) {
    dos::Settings s = qdtest::test_settings(root);
    s.monochrome = true;
    start(s);
    EXPECT_FALSE(ui->display.color_adapter);
    EXPECT_EQ(ui->display.screen_segment, 0xB000);
    qd::ui::choose_display(*ui, 0);
    EXPECT_FALSE(ui->display.retrace_wait);
}

TEST_F(ScreenTest, ScrollRegionAndClearScreen) {
    for (int r = 5; r <= 8; r++) qd::ui::show_text(*ui, 0, r, 0, 80, std::string(1, static_cast<char>('0' + r)), 0);
    // Moves the rows up by one: row 5 takes the '6', row 7 the '8', and row 8 becomes blank. The
    // last argument gives the direction; with 1, below, the rows move down, so the '6' goes to row
    // 6 and row 5 is blank.
    qd::ui::scroll_region(*ui, 1, 0x17, 5, 0, 8, 79, 0);
    EXPECT_EQ(row_text(5)[0], '6');
    EXPECT_EQ(row_text(7)[0], '8');
    EXPECT_EQ(row_text(8), blank_row());
    qd::ui::scroll_region(*ui, 1, 0x17, 5, 0, 8, 79, 1);
    EXPECT_EQ(row_text(5), blank_row());
    EXPECT_EQ(row_text(6)[0], '6');
    qd::ui::clear_screen(*ui);
    for (int r = 0; r < 25; r++) {
        EXPECT_EQ(row_text(r), blank_row());
        // The whole screen is cleared with the plain attribute 07h, not with the 17h of the first
        // colour word.
        EXPECT_EQ(dos::video_cell(r, 40).attribute, 0x07);
    }
}

TEST_F(ScreenTest, ScreenPortDrawsThroughTheScreenOutput) {
    qd::ui::UiScreenPort port(*ui);
    fs.screen = &port;
    fs.console_mode = false;
    dos::script_keys("k");
    qd::ui::show_message(fs, "Hallo");
    // The waiting key ended the pause, row 0 was cleared, and the key is still there.
    EXPECT_EQ(row_text(0), blank_row());
    EXPECT_EQ(port.next_key(), 'k');
    // The port takes screen rows directly, with no area offset, and the same style numbers as
    // show_text.
    port.show_at(3, 5, "abc", 3);
    EXPECT_EQ(row_text(3).substr(5, 3), "abc");
    EXPECT_EQ(dos::video_cell(3, 5).attribute, 0x1F);
    port.clear_row(3);
    EXPECT_EQ(row_text(3), blank_row());
}

TEST_F(ScreenTest, FullScreenSetUpAndRestoreOnThePcDisplay) {
    use_profile(qd::ui::built_in_profile());
    // Set after the profile is in place. The temporary array lives until the end of this
    // statement, long enough for the call.
    qd::ui::set_colors(*ui, std::array<uint16_t, 4>{0x1F17, 0, 0, 0}.data());
    // Leaves text with attribute 87h on the last row, so the checks below prove that the set-up
    // clears that far and recolours it.
    qd::ui::show_text(*ui, 0, 24, 0, 80, "old", 11);
    qd::ui::setup_full_screen(fs, *ui);
    EXPECT_EQ(fs.screen, &ui->port);
    EXPECT_FALSE(dos::cursor_visible());
    EXPECT_EQ(row_text(24), blank_row());
    EXPECT_EQ(dos::video_cell(24, 0).attribute, 0x17);
    qd::ui::restore_screen(*ui);
    EXPECT_EQ(dos::video_state().mode, 3);
    EXPECT_EQ(dos::video_cell(24, 0).attribute, 0x07);
}

// ---- terminal mode -----------------------------------------------------------

class TerminalScreenTest : public ScreenTest {
protected:
    // The profile is parsed into the state that the base set-up creates, so the order matters.
    void SetUp() override {
        ScreenTest::SetUp();
        use_profile(uitest::build_profile(uitest::vt100_spec()));
        // A refused profile ends only use_profile, not this method; a fatal failure during set-up
        // keeps the test body from running.
        ASSERT_TRUE(ui->display.terminal_mode);
    }
};

TEST_F(TerminalScreenTest, CursorAtRowFourColumnNineWritesTheTwoDigitPairs) {
    testing::internal::CaptureStdout();
    // The column comes first in the call and both values count from 0, while the terminal counts
    // from 1: column 9, row 4 goes out as 05;10.
    qd::ui::set_cursor(*ui, 9, 4);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\x1b[05;10H");
    ui->profile.parameter[2] = 1;   // column first
    testing::internal::CaptureStdout();
    qd::ui::set_cursor(*ui, 9, 4);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\x1b[10;05H");
    testing::internal::CaptureStdout();
    qd::ui::set_cursor(*ui, 79, 24);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\x1b[80;25H");
}

TEST_F(TerminalScreenTest, TextGoesOutWithItsStyleStringAndNeverToTheDisplay) {
    testing::internal::CaptureStdout();
    // Area 1 puts row 0 on terminal row 5, and the limit of 4 cuts the text to "Hall". The empty
    // text further down sends nothing, not even a cursor position.
    qd::ui::show_text(*ui, 1, 0, 2, 4, "Hallo", 3);
    qd::ui::show_text(*ui, 0, 0, 0, 80, "n", 0);
    qd::ui::show_text(*ui, 0, 0, 0, 80, "", 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\x1b[05;03H\x1b[7mHall\x1b[0m"
              "\x1b[01;01H\x1b[0mn\x1b[0m");
    testing::internal::CaptureStdout();
    qd::ui::clear_rows(*ui, 3, 0, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\x1b[21;01H\x1b[K\x1b[22;01H\x1b[K");
    testing::internal::CaptureStdout();
    // These three calls concern only the PC display, so in terminal mode they must neither send
    // bytes nor bring the display into use.
    qd::ui::set_cursor_shape(*ui, false, 0, 13);
    qd::ui::scroll_region(*ui, 1, 7, 0, 0, 24, 79, 0);
    qd::ui::set_display_mode(*ui, 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(dos::video_in_use());
}

}  // namespace

namespace {

TEST_F(TerminalScreenTest, GridCellsHighlightOnlyTheSelectedAndNeverSendAControlByte) {
    testing::internal::CaptureStdout();
    // Unlike show_text with style 0, an unselected cell sends no style string at all, only the
    // position and the name.
    qd::ui::show_grid_cell(*ui, 0, 4, "A.TXT", false);
    qd::ui::show_grid_cell(*ui, 20, 4, "B.TXT", true);
    // Esc, 07h and 7Fh in a name each come out as '?', so a file name cannot send the terminal a
    // command; the harmless rest of the sequence stays as text.
    qd::ui::show_grid_cell(*ui, 40, 4, std::string("\x1b[2J\x07\x7f\x80.T", 9), false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\x1b[05;01HA.TXT"
              "\x1b[05;21H\x1b[7mB.TXT\x1b[0m"
              "\x1b[05;41H?[2J??\xC3\x87.T");   // code page 437's 80h is no control byte: a C cedilla
    EXPECT_FALSE(dos::video_in_use());
}

TEST_F(TerminalScreenTest, FullScreenSetUpAndRestoreInTerminalMode) {
    testing::internal::CaptureStdout();
    qd::ui::setup_full_screen(fs, *ui);
    std::string setup = testing::internal::GetCapturedStdout();
    EXPECT_EQ(setup.substr(0, 11), "\x1b[01;01H\x1b[K");
    // Each row takes 8 bytes for the cursor position and 3 for erasing the line, 264 in all.
    EXPECT_EQ(setup.size(), 24u * 11u);   // the profile's 24 rows
    EXPECT_EQ(fs.screen, &ui->port);
    testing::internal::CaptureStdout();
    qd::ui::restore_screen(*ui);
    // The clear-screen string goes out before the reset string. The literal is split because the
    // 'c' would otherwise be read as another hex digit of the escape.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\x1b[2J\x1b" "c");
    EXPECT_FALSE(dos::video_in_use());
}

}  // namespace
