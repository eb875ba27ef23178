// The list of indexed files on the headless screen: pages, the count line,
// names from other pages of the register, attributes and terminal output.
#include <gtest/gtest.h>

#include "maintenance/file_grid.h"
#include "maintenance/list_files.h"
#include "maintenance_fixture.h"

namespace {

using namespace qd::maintenance;
using mtest::Cw;

// Runs the file listing against a scripted key source and checks what the screen holds at the key
// presses. A test writes a register, then sends the whole listing loop through its keys and
// compares the saved screens, or builds the present-file table itself and calls the page and cell
// routines directly. The expected places follow one rule: four cells of 20 columns to a row, rows
// 4 to 19, so 64 names to a page. The fixture owns the key source, so what it noted of row 3 can
// still be read after the listing returns.
class GridTest : public mtest::IndexListTest {
protected:
    void SetUp() override {
        IndexListTest::SetUp();
        full_screen();
    }
    // Runs L with the keys; the screen is looked at before each key press.
    bool list_with(const std::string& keys, std::vector<std::vector<std::string>>* seen = nullptr) {
        // The assignment destroys the source of an earlier run, so the new one has to be installed
        // before any key is read.
        keys_ = std::make_unique<KeysWithLook>(keys, seen);
        dos::set_key_source(keys_.get());
        return list_indexed_files(rc.frame, ui, ss, rc.line46);
    }
    struct KeysWithLook : dos::KeySource {
        KeysWithLook(std::string k, std::vector<std::vector<std::string>>* s) : keys(std::move(k)), seen(s) {}
        int read() override {
            // Past the last key the answer is -1 and no screen is saved, so `seen` holds one
            // screen for each key taken.
            if (at >= keys.size()) return -1;
            if (seen) {
                std::vector<std::string> rows;
                for (int r = 0; r < 25; ++r) rows.push_back(dos::video_row_text(r));
                seen->push_back(rows);
            }
            // Through unsigned char a key byte above 127 stays positive and cannot be mistaken for
            // the -1 that ends the keys.
            return static_cast<unsigned char>(keys[at++]);
        }
        // Waits poll here: what row 3 showed while the program paused.
        bool waiting() override {
            std::string r3 = dos::video_row_text(3);
            // Blank rows are not noted, so the last message survives the clearing of the row after
            // the pause.
            if (r3.find_first_not_of(' ') != std::string::npos) row3_in_pause = r3;
            return false;
        }
        std::string row3_in_pause;
        std::string keys;
        size_t at = 0;
        std::vector<std::vector<std::string>>* seen;
    };
    std::unique_ptr<KeysWithLook> keys_;
};

// Text of the 20-column cell at row r, column c, without its trailing blanks. For an all-blank
// cell find_last_not_of gives npos, npos + 1 wraps to 0, and the result is empty.
std::string cell(const std::vector<std::string>& rows, int r, int c) {
    std::string s = rows[r].substr(c, 20);
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

TEST_F(GridTest, NothingToListShowsLine46Only) {
    struct {
        const char* name;
        int records;
    } cases[] = {{"no records", 0}, {"all removed", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make_register(c.records, [](int) { return true; });
        std::vector<std::vector<std::string>> seen;
        // Without keys, waiting() stays false and the pause runs to its end while row 3 is being
        // noted.
        keys_ = std::make_unique<KeysWithLook>("", &seen);
        dos::set_key_source(keys_.get());
        dos::video_reset();
        // The pause ends early on a waiting key: with none it runs its 2 seconds.
        uint32_t t0 = dos::hundredths_since_midnight();
        EXPECT_FALSE(list_indexed_files(rc.frame, ui, ss, rc.line46));
        EXPECT_GE(dos::hundredths_since_midnight() - t0, 200u);
        EXPECT_EQ(keys_->row3_in_pause.substr(75), "T46  ");   // ends in column 78
        for (int r = 0; r < 25; ++r) EXPECT_EQ(at(r, 0, 80), "") << r;
    }
}

TEST_F(GridTest, SixtyFiveFilesPageByPage) {
    make_register(65);
    std::vector<std::vector<std::string>> seen;
    // page down, page down again, page up, page up on page 1, leave
    EXPECT_TRUE(list_with("339 9E", &seen));
    ASSERT_EQ(seen.size(), 6u);
    const auto& p1 = seen[0];
    EXPECT_EQ(p1[1].substr(0, 3), "T25");
    std::string count = "T8965T90";
    // The count line ends at the right edge: its 8 characters stand in columns 72 to 79, with the
    // number 65 between T89 and T90.
    EXPECT_EQ(p1[3].substr(80 - count.size()), count);
    EXPECT_EQ(cell(p1, 4, 0), "F1.TXT");
    EXPECT_EQ(cell(p1, 4, 60), "F4.TXT");
    // Position 64 is index 63: row 4 + 63 / 4 = 19, column 63 % 4 * 20 = 60, the last cell of a
    // page.
    EXPECT_EQ(cell(p1, 19, 60), "F64.TXT");
    EXPECT_EQ(cell(p1, 20, 0), "");
    // The second page down finds no further page, so screens 1 and 2 both show file 65 alone.
    for (int shot : {1, 2}) {
        SCOPED_TRACE(shot);
        EXPECT_EQ(cell(seen[shot], 4, 0), "F65.TXT");
        EXPECT_EQ(cell(seen[shot], 4, 20), "");
        EXPECT_EQ(cell(seen[shot], 5, 0), "");
    }
    // Screen 3 follows the page up, screen 4 the space, screen 5 the page up on page 1; each must
    // still show page 1.
    for (int shot : {3, 4, 5}) {
        SCOPED_TRACE(shot);
        EXPECT_EQ(cell(seen[shot], 4, 0), "F1.TXT");
        EXPECT_EQ(cell(seen[shot], 19, 60), "F64.TXT");
    }
}

TEST_F(GridTest, PresentFileOnAnotherRegisterPageIsShown) {
    // Files 1-70 removed: position 1 is file 71, outside the first window.
    make_register(140, [](int k) { return k <= 70; });
    std::vector<std::vector<std::string>> seen;
    EXPECT_TRUE(list_with("E", &seen));
    EXPECT_EQ(cell(seen[0], 4, 0), "F71.TXT");
    // Index 59 gives row 4 + 59 / 4 = 18 and column 59 % 4 * 20 = 60.
    EXPECT_EQ(cell(seen[0], 18, 60), "F130.TXT");   // position 60 = file 130, next window page
    EXPECT_EQ(cell(seen[0], 19, 0), "F131.TXT");
    std::string count = "T8970T90";
    EXPECT_EQ(seen[0][3].substr(80 - count.size()), count);
}

TEST_F(GridTest, HelpKeyShowsLine35AndTheCountAgain) {
    make_register(3);
    std::vector<std::vector<std::string>> seen;
    EXPECT_TRUE(list_with("hE", &seen));
    EXPECT_EQ(keys_->row3_in_pause.substr(77), "T35");
    // Screen 1 is taken before E is read, after the help pause: the count line must have replaced
    // the help text by then.
    EXPECT_EQ(seen[1][3].find("T35"), std::string::npos);
    EXPECT_EQ(seen[1][3].substr(73), "T893T90");
}

TEST_F(GridTest, CellsNameLengthAndAttributes) {
    // A name of 13 characters fills columns 0 to 12 and must appear uncut, with blanks up to the
    // next cell at column 20.
    std::string bytes = mtest::register_record("ABCDEFGHIJKLM", 13) + mtest::register_record("B.TXT", 5);
    qdtest::write_file(dir / "qd3.qdx", bytes);
    set(Cw::fil_exist, 2);
    save_record();
    PresentFiles pf;
    ASSERT_EQ(build_present_files(rc.frame, ui, ss.selected_path, 2, pf), qd::kStatusOk);
    WordTable sel;
    ASSERT_TRUE(reserve_table(rc.frame, ui, 10, 15, sel));
    // Slot 0 holds 1, yet the first file is expected in the normal attribute; it is the 2 in slot
    // 1 that highlights the second file.
    sel.set(0, 1);
    sel.set(1, 2);
    struct {
        bool mono;
        uint8_t normal, selected;
    } cases[] = {{false, mtest::kColor1 & 0xFF, mtest::kColor1 >> 8}, {true, 0x07, 0x70}};
    // On a color adapter the low byte of kColor1 is the normal attribute and the high byte the
    // selected one; monochrome uses normal and reverse video.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mono);
        dos::video_reset();
        ui.display.color_adapter = !c.mono;
        FileGrid g;
        grid_start(g, pf, pf.table, &sel);
        show_grid_page(rc.frame, ui, g);
        EXPECT_EQ(row(4).substr(0, 20), "ABCDEFGHIJKLM       ");
        EXPECT_EQ(dos::video_cell(4, 12).attribute, c.normal);
        EXPECT_EQ(dos::video_cell(4, 21).attribute, c.selected);
        EXPECT_EQ(dos::video_cell(4, 25).attribute, 0x07);   // past the name: the cleared row's blank
        // Position 6 is index 5: row 4 + 5 / 4 = 5, column 5 % 4 * 20 = 20.
        place_cursor(ui, 6);
        EXPECT_EQ(dos::cursor_state().row, 5);
        EXPECT_EQ(dos::cursor_state().column, 20);
    }
    release_table(sel);
    release_present_files(pf);
}

TEST_F(GridTest, TerminalModeSendsHighlightStringsAroundSelectedNames) {
    make_register(2);
    ui.profile.control[5] = "<n>";
    ui.profile.control[6] = "<h>";
    ui.profile.control[2] = "[";
    ui.profile.control[3] = ";";
    ui.profile.control[4] = "H";
    ui.display.terminal_mode = true;
    PresentFiles pf;
    ASSERT_EQ(build_present_files(rc.frame, ui, ss.selected_path, 2, pf), qd::kStatusOk);
    WordTable sel;
    ASSERT_TRUE(reserve_table(rc.frame, ui, 10, 15, sel));
    sel.set(0, 1);
    sel.set(1, 2);
    FileGrid g;
    grid_start(g, pf, pf.table, &sel);
    testing::internal::CaptureStdout();
    show_cell(rc.frame, ui, g, 1, false);
    show_cell(rc.frame, ui, g, 2, true);
    std::string out = testing::internal::GetCapturedStdout();
    // The terminal counts from 1 with two digits, so row 4, column 20 is sent as 05;21. Strings 2,
    // 3 and 4 frame the position, 6 goes before a selected name and 5 after it; no blanks pad the
    // names.
    EXPECT_EQ(out, "[05;01HF1.TXT[05;21H<h>F2.TXT<n>");
    release_table(sel);
    release_present_files(pf);
}

}  // namespace
