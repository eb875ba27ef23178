// The menu of operation M and the update of the batch files after a copy.
#include <gtest/gtest.h>

#include "maintenance/move_index_list.h"
#include "store/batch_files.h"
#include "store/control_record.h"
#include "store/locate.h"
#include "tests/maintenance/test_move_kit.h"

namespace {

using namespace movetest;
using namespace qd::maintenance;

class MoveMenu : public MoveTest {
protected:
    void SetUp() override {
        MoveTest::SetUp();
        make_installation();
    }
    std::vector<std::string> checks;
    AdministratorCheck check = [this](qd::FrameState&, qd::store::StoreState& s, std::string_view path) {
        checks.push_back(std::string(path) + "|" + s.current_path);
    };
};

TEST_F(MoveMenu, ScreenAndKeys) {
    // Unknown keys do nothing; M with the input cancelled runs the check;
    // E leaves with row 3 cleared (the M behind it is not read).
    keys->type("xM\x1b" "EM");
    ss.current_path = "elsewhere";
    operation_m(fs, *ui, ss, check);
    EXPECT_TRUE(keys->shown(1, "T1"));
    EXPECT_TRUE(keys->shown(5, "T305"));
    EXPECT_TRUE(keys->shown(7, std::string(25, ' ') + "T195"));
    EXPECT_TRUE(keys->shown(8, std::string(25, ' ') + "T197"));
    EXPECT_TRUE(keys->shown(17, std::string(27, ' ') + "T8 "));
    EXPECT_TRUE(keys->shown(3, "T237"));   // the move's screen was shown
    EXPECT_EQ(checks, (std::vector<std::string>{"c:\\qd\\|c:\\qd\\"}));
    EXPECT_EQ(dos::video_row_text(3), std::string(80, ' '));
    EXPECT_TRUE(keys->waiting());
}

TEST_F(MoveMenu, MoveFromTheMenuFollowsTheList) {
    ss.selected_path = "c:\\alt\\";
    keys->type("mc:\\alt\rc:\\neu\re");
    operation_m(fs, *ui, ss, check);
    EXPECT_EQ(ss.selected_path, "c:\\neu\\");
    EXPECT_EQ(checks, (std::vector<std::string>{"c:\\neu\\|c:\\neu\\"}));
    EXPECT_TRUE(fsys::exists(croot.path() / "neu" / "qd6.qdx"));
}

// A copy made by other means: the batch files, the register and the control
// record's time stamps are written for the current directory.
TEST_F(MoveMenu, UpdateAfterACopy) {
    fsys::copy(alt_dir(), croot.path() / "KOPIE");
    qdtest::write_file(croot.path() / "KOPIE" / "qd8.qdx", "c:\\kopie\\\r\n");
    ASSERT_EQ(dos::change_dir("C:\\KOPIE"), 0);
    std::string rec_before = qdtest::read_file(croot.path() / "KOPIE" / "qd1.qdx");
    keys->type("c:\r");
    update_batch_files(fs, *ui, ss);
    fsys::path copy = croot.path() / "KOPIE";
    EXPECT_EQ(qdtest::read_file(copy / "qds.bat"), qd::store::short_form(qd::store::Variant::U, "qds.bat", "c:\\kopie"));
    EXPECT_EQ(qdtest::read_file(copy / "qd8.qdx"), "c:\\kopie\\\r\n");
    std::string rec = qdtest::read_file(copy / "qd1.qdx");
    ASSERT_EQ(rec.size(), 200u);
    size_t at = qd::store::word_offset(qd::store::Cw::qd0time);
    uint16_t t = 0, d = 0;
    ASSERT_TRUE(qdtest::get_dos_time("C:\\KOPIE\\QD0.QDX", t, d));
    EXPECT_EQ(static_cast<uint8_t>(rec[at]) | (static_cast<uint8_t>(rec[at + 1]) << 8), t);
    EXPECT_NE(rec, rec_before);
    // The program directory read back from the new qds.bat is the copy.
    std::string p;
    EXPECT_TRUE(batch_program_directory(fs, *ui, "c:\\kopie", p));
    EXPECT_EQ(p, "c:\\kopie");
}

TEST_F(MoveMenu, UpdateRefusesAnotherDriveAndABadPath) {
    ASSERT_EQ(dos::change_dir("C:\\ALT"), 0);
    Files before = files_in(alt_dir());
    keys->type("d:\\\rc:\\missing\rkopie\r\x1b");
    update_batch_files(fs, *ui, ss);
    EXPECT_TRUE(keys->shown(4, ends_in_78("T212")));
    EXPECT_TRUE(keys->shown(4, ends_in_78("T204")));
    EXPECT_EQ(files_in(alt_dir()), before);
}

// The search line's program directory, as the move reads it.
TEST_F(MoveMenu, ProgramDirectoryFromTheSearchBatch) {
    const struct {
        const char* name;
        std::string bytes;
        const char* dir;
    } cases[] = {
        {"full form L", qd::store::full_form(qd::store::Variant::L, "qds.bat", "c:\\qd", "c:\\alt"), "c:\\qd"},
        {"full form U", qd::store::full_form(qd::store::Variant::U, "qds.bat", "c:\\qd", "c:\\alt"), "c:\\qd"},
        {"short form U", qd::store::short_form(qd::store::Variant::U, "qds.bat", "c:\\qd"), "c:\\qd"},
        {"ended by Ctrl-Z", "QDSEARCH c:\\a\\ c:\\p\x1a", "c:\\p"},
        {"65th character ends it", "QDSEARCH x c:\\" + std::string(70, 'p') + "\r\n",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qdtest::write_file(croot.path() / "B" / "qds.bat", c.bytes);
        std::string p;
        EXPECT_TRUE(batch_program_directory(fs, *ui, "c:\\b", p));
        EXPECT_EQ(p, c.dir ? std::string(c.dir) : "c:\\" + std::string(61, 'p'));
    }
    std::string p = "x";
    EXPECT_FALSE(batch_program_directory(fs, *ui, "c:\\none\\", p));
    EXPECT_TRUE(keys->shown(1, "qds.bat"));
}

}  // namespace
