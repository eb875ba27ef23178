// The PC display's BIOS services on the headless cell buffer.
#include <gtest/gtest.h>

#include <string>

#include "platform/video.h"
#include "testkit/machine.h"

namespace {

class VideoTest : public ::testing::Test {
protected:
    // Can be called again inside a test to change adapters. The settings are put in place before
    // video_reset(), so the reset runs with the chosen adapter already configured.
    void start(bool monochrome = false) {
        dos::Settings s = qdtest::test_settings(root_);
        s.monochrome = monochrome;
        dos::configure(s);
        dos::set_video_output(dos::VideoOutput::kHeadless);
        dos::video_reset();
    }
    void SetUp() override { start(); }

    // Fills the screen with a pattern: row r holds the letter 'A' + r in attribute r.
    void fill_rows() {
        uint8_t* mem = dos::video_memory();
        for (int r = 0; r < dos::kScreenRows; ++r)
            for (int c = 0; c < dos::kScreenColumns; ++c) {
                // A cell is two bytes, the character first and its attribute second. Row 2, column
                // 10 starts at byte (2 * 80 + 10) * 2 = 340, so byte 340 gets 'C' and byte 341
                // gets 2. With a different letter in each row, a test can tell where a row has
                // moved to.
                mem[(r * 80 + c) * 2] = static_cast<uint8_t>('A' + r);
                mem[(r * 80 + c) * 2 + 1] = static_cast<uint8_t>(r);
            }
    }

    qdtest::TempDir root_;
};

TEST_F(VideoTest, AdapterFollowsTheMachineSetting) {
    struct Case {
        bool mono;
        uint16_t segment;
        uint16_t equipment_mode_bits;
        uint8_t mode;
        uint8_t cursor_end;
    } cases[] = {
        {false, 0xB800, 2, 3, 7},
        {true, 0xB000, 3, 7, 12},
    };
    for (const Case& c : cases) {
        start(c.mono);
        EXPECT_EQ(dos::video_segment(), c.segment);
        // Bits 4 and 5 of the BIOS equipment word give the initial video mode: 2 is 80-column
        // colour, 3 is monochrome.
        EXPECT_EQ((dos::equipment_word() >> 4) & 3, c.equipment_mode_bits);
        EXPECT_EQ(dos::video_state().mode, c.mode);
        EXPECT_EQ(dos::video_state().columns, 80);
        EXPECT_EQ(dos::cursor_state().end, c.cursor_end);
        EXPECT_FALSE(dos::video_in_use());
    }
}

TEST_F(VideoTest, CellsAreAddressedAsBytesOfTextMemory) {
    // The write starts at byte 956 and its four bytes end at 959, the last byte of row 5, so both
    // cells stay in that row.
    const uint8_t row5[] = {'H', 0x1E, 'i', 0x1E};
    // Row 5, column 78: the second cell is row 5, column 79.
    EXPECT_EQ(dos::video_write((5 * 80 + 78) * 2, row5, sizeof row5), 4);
    EXPECT_EQ(dos::video_cell(5, 78).ch, 'H');
    EXPECT_EQ(dos::video_cell(5, 79).attribute, 0x1E);
    EXPECT_TRUE(dos::video_in_use());
    // A write past the last cell is cut at the end of the screen.
    uint8_t many[10] = {'x', 0x70, 'y', 0x70, 'z', 0x70, 'q', 0x70, 'r', 0x70};
    // Four bytes before the end there is room for two cells, so only 'x' and 'y' of the five pairs
    // are stored and the return value counts 4 bytes. A start right at the end stores nothing and
    // returns 0.
    EXPECT_EQ(dos::video_write(dos::kScreenBytes - 4, many, sizeof many), 4);
    EXPECT_EQ(dos::video_write(dos::kScreenBytes, many, sizeof many), 0);
    EXPECT_EQ(dos::video_cell(24, 79).ch, 'y');
    uint8_t back[4] = {};
    // Reads are cut in the same way: from the last cell only 2 of the 4 requested bytes exist.
    EXPECT_EQ(dos::video_read(dos::kScreenBytes - 2, back, sizeof back), 2);
    EXPECT_EQ(back[0], 'y');
    EXPECT_EQ(dos::video_cell(25, 0).ch, ' ');   // outside the screen: a blank
    EXPECT_EQ(dos::video_cell(0, -1).attribute, 0x07);
}

TEST_F(VideoTest, ModeSetClearsAndHomesTheCursor) {
    fill_rows();
    dos::set_cursor_position(10, 20);
    // 0x30 has bit 5 set, which hides the cursor. That it is visible at the end shows that the
    // mode set also restores the cursor shape.
    dos::set_cursor_shape(0x30, 13);
    dos::set_video_mode(7);
    EXPECT_EQ(dos::video_state().mode, 7);
    EXPECT_EQ(dos::video_row_text(12), std::string(80, ' '));
    EXPECT_EQ(dos::video_cell(12, 3).attribute, 0x07);
    EXPECT_EQ(dos::cursor_state().row, 0);
    EXPECT_EQ(dos::cursor_state().column, 0);
    EXPECT_TRUE(dos::cursor_visible());
}

TEST_F(VideoTest, CursorIsHiddenByBitFiveOfTheStartLine) {
    struct Case {
        // Only bit 5 (0x20) of the start line decides: 48, 60 and 0x20 contain it, 1 and 6 do not.
        // The pair {1, 0} ends above its start and still counts as visible.
        uint8_t start, end;
        bool visible;
    } cases[] = {{48, 13, false}, {48 + 12, 13, false}, {0x20, 0, false}, {1, 12, true}, {6, 7, true}, {1, 0, true}};
    for (const Case& c : cases) {
        dos::set_cursor_shape(c.start, c.end);
        EXPECT_EQ(dos::cursor_visible(), c.visible) << int(c.start);
        // The start line is kept as it was given, hiding bit included.
        EXPECT_EQ(dos::cursor_state().start, c.start);
    }
    dos::set_cursor_position(30, 99);  // clamped to the screen
    EXPECT_EQ(dos::cursor_state().row, 24);
    EXPECT_EQ(dos::cursor_state().column, 79);
}

TEST_F(VideoTest, ScrollMovesTheWindowOnlyAndFillsWithTheAttribute) {
    struct Case {
        // Before each scroll, window rows 2 to 6 read "CDEFG". Up by 2 drops C and D and leaves
        // "EFG..", down by 3 keeps only C and D at the bottom, "...CD".
        uint8_t lines;
        bool up;
        // Expected letter of window rows 2..6 (columns 10-19); '.' = blank in 4Fh.
        const char* window;
    } cases[] = {
        {1, true, "DEFG."},
        {2, true, "EFG.."},
        {1, false, ".CDEF"},
        {3, false, "...CD"},
        {0, true, "....."},    // 0 lines clears the window
        {9, false, "....."},   // more lines than the window has clears it too
    };
    for (const Case& c : cases) {
        // Filled again for each case, because the previous scroll has changed the window.
        fill_rows();
        dos::scroll_window(c.lines, 0x4F, 2, 10, 6, 19, c.up);
        for (int i = 0; i < 5; ++i) {
            // Columns 10 and 19 are the first and last inside the window; 9 and 20, checked below,
            // are its nearest neighbours outside.
            dos::Cell in = dos::video_cell(2 + i, 10), edge = dos::video_cell(2 + i, 19);
            if (c.window[i] == '.') {
                EXPECT_EQ(in.ch, ' ');
                EXPECT_EQ(in.attribute, 0x4F);
            } else {
                EXPECT_EQ(in.ch, c.window[i]) << "lines " << int(c.lines) << " row " << 2 + i;
                EXPECT_EQ(edge.ch, c.window[i]);
            }
            // Outside the window nothing moves.
            EXPECT_EQ(dos::video_cell(2 + i, 9).ch, 'A' + 2 + i);
            EXPECT_EQ(dos::video_cell(2 + i, 20).ch, 'A' + 2 + i);
        }
        EXPECT_EQ(dos::video_cell(1, 12).ch, 'B');
        EXPECT_EQ(dos::video_cell(7, 12).ch, 'H');
    }
    // A window reaching past the screen is cut to it.
    fill_rows();
    // Bottom and right of 200 are cut to row 24 and column 79. One line up then brings the 'Y' of
    // row 24 to row 23 and leaves row 24 blank.
    dos::scroll_window(1, 0x07, 23, 70, 200, 200, true);
    EXPECT_EQ(dos::video_cell(23, 79).ch, 'A' + 24);
    EXPECT_EQ(dos::video_cell(24, 79).ch, ' ');
}

TEST_F(VideoTest, CharacterWritesAtTheCursorDoNotMoveIt) {
    dos::set_cursor_position(3, 78);
    // Four cells from column 78 are (3,78), (3,79), (4,0) and (4,1), so (4,2) must still be blank.
    dos::write_char_attr(0xCD, 0x1F, 4);   // continues on the next row
    EXPECT_EQ(dos::video_cell(3, 78).ch, 0xCD);
    EXPECT_EQ(dos::video_cell(4, 1).ch, 0xCD);
    EXPECT_EQ(dos::video_cell(4, 1).attribute, 0x1F);
    EXPECT_EQ(dos::video_cell(4, 2).ch, ' ');
    EXPECT_EQ(dos::cursor_state().row, 3);
    uint8_t ch = 0, attribute = 0;
    // Reads the cell under the cursor, which is still the first one written because the write did
    // not move it.
    dos::read_char_attr(ch, attribute);
    EXPECT_EQ(ch, 0xCD);
    EXPECT_EQ(attribute, 0x1F);
    dos::set_cursor_position(24, 79);
    dos::write_char_attr('*', 0x70, 500);  // never beyond the last cell
    EXPECT_EQ(dos::video_cell(24, 79).ch, '*');
}

TEST_F(VideoTest, TeletypeWrapsAndScrollsAtTheBottom) {
    fill_rows();
    dos::set_cursor_position(24, 78);
    for (char c : std::string("xy\r\nz")) dos::write_teletype(static_cast<uint8_t>(c));
    // 'x' at 78, 'y' at 79 wraps (a scroll), CR LF scrolls once more.
    EXPECT_EQ(dos::video_cell(22, 78).ch, 'x');
    EXPECT_EQ(dos::video_cell(22, 79).ch, 'y');
    EXPECT_EQ(dos::video_cell(24, 0).ch, 'z');
    // Two scrolls in all, so the top row now shows what row 2 held, 'C'.
    EXPECT_EQ(dos::video_cell(0, 0).ch, 'A' + 2);
    EXPECT_EQ(dos::cursor_state().row, 24);
    EXPECT_EQ(dos::cursor_state().column, 1);
    // Backspace steps the cursor back from column 1, where 'z' left it, to column 0.
    dos::write_teletype(8);
    EXPECT_EQ(dos::cursor_state().column, 0);
}

TEST_F(VideoTest, HeadlessRefreshSendsNothingAndKeepsTheBuffer) {
    // Headless output has no terminal to start, so video_started() stays false even after this
    // call, while the cells written remain readable.
    dos::video_start();
    dos::video_write(0, "A\x07", 2);
    dos::video_refresh();
    EXPECT_FALSE(dos::video_started());
    EXPECT_EQ(dos::video_output(), dos::VideoOutput::kHeadless);
    EXPECT_EQ(dos::video_row_text(0).substr(0, 2), "A ");
}

}  // namespace
