// The file register as the utility reads and marks it: the present-file
// table in the memory arena, the name window, the removal mark.
#include <gtest/gtest.h>

#include "maintenance/present_files.h"
#include "maintenance_fixture.h"

namespace {

using namespace qd::maintenance;
using mtest::Cw;

// Adds nothing to the shared fixture; it gives the tests below a suite name of their own.
class RegisterTest : public mtest::IndexListTest {};

// The expected sizes follow (2 * records + 2) / 16, rounded down, plus 2: a word per record and
// one for the count. For 1000 records that is 2002 / 16 = 125, plus 2 = 127. For 65535 the byte
// count is 131072, which 16-bit arithmetic would wrap to 0, giving 2 instead of 8194.
TEST(TableSize, ParagraphsWithoutWrap) {
    struct {
        uint16_t records;
        uint16_t table, copy;
    } cases[] = {
        {0, 2, 2}, {1, 2, 2}, {7, 3, 3}, {8, 3, 3}, {1000, 127, 127}, {65535, 8194, 8194},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.records);
        EXPECT_EQ(table_paragraphs(c.records), c.table);
        EXPECT_EQ(copy_paragraphs(c.records), c.copy);
    }
}

TEST_F(RegisterTest, TableHoldsPresentFilesAscendingAndWindowTheFirstRecords) {
    // The predicate picks the removed files: the 23 multiples of 3 up to 70, which leaves 47
    // present.
    make_register(70, [](int k) { return k % 3 == 0; });
    uint16_t free_before = dos::largest_free_block();
    PresentFiles pf;
    ASSERT_EQ(build_present_files(rc.frame, ui, ss.selected_path, 70, pf), qd::kStatusOk);
    std::vector<uint16_t> want;
    for (int k = 1; k <= 70; ++k)
        if (k % 3 != 0) want.push_back(static_cast<uint16_t>(k));
    // Must hold before the loop below, which reads as many entries as were expected. Entries are
    // numbered from 1, hence i + 1.
    ASSERT_EQ(pf.table.count(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(pf.table.get(static_cast<uint32_t>(i + 1)), want[i]);
    // High byte first in the arena block.
    const uint8_t* raw = dos::segment_pointer(pf.table.block.segment());
    // The block starts with the count as a word. 47 fits in the low byte, so the high byte in
    // front of it is 0.
    EXPECT_EQ(raw[0], 0);
    EXPECT_EQ(raw[1], want.size());
    // The block is sized by the 70 records asked for, not by the 47 files found present.
    EXPECT_EQ(dos::block_bytes(pf.table.block.segment()), 16u * table_paragraphs(70));
    EXPECT_EQ(pf.window.first, 1);
    EXPECT_EQ(pf.window.last, 64);
    EXPECT_EQ(pf.window.name(64), "F64.TXT");
    EXPECT_EQ(pf.window.name(3), "");   // removed: length 0
    release_present_files(pf);
    EXPECT_EQ(dos::largest_free_block(), free_before);
}

// The table and a second one reserved over it give their blocks back when
// they end, and a table reserved again gives back the block it held.
TEST_F(RegisterTest, TablesGiveTheirBlocksBackWhenTheyEnd) {
    make_register(70, [](int k) { return k % 2 == 0; });
    uint16_t free_before = dos::largest_free_block();
    {
        PresentFiles pf;
        ASSERT_EQ(build_present_files(rc.frame, ui, ss.selected_path, 70, pf), qd::kStatusOk);
        WordTable copy;
        ASSERT_TRUE(reserve_table(rc.frame, ui, 10, 15, copy));
        ASSERT_TRUE(reserve_table(rc.frame, ui, 20, 15, copy));
        // Shows that the blocks are still held here. With no release call in this scope, the equal
        // figure after it can come only from the destructors.
        EXPECT_LT(dos::largest_free_block(), free_before);
    }
    EXPECT_EQ(dos::largest_free_block(), free_before);
}

TEST_F(RegisterTest, NoRecordsDoesNotOpenTheRegister) {
    set(Cw::fil_exist, 0);
    save_record();
    // With no register on disk, success below shows that a count of 0 ends the work before the
    // file is needed; with 10 records the same missing file is an error.
    ASSERT_FALSE(exists("qd3.qdx"));
    PresentFiles pf;
    ASSERT_EQ(build_present_files(rc.frame, ui, ss.selected_path, 0, pf), qd::kStatusOk);
    EXPECT_EQ(pf.table.count(), 0);
    // An empty table still holds a block, of one paragraph.
    EXPECT_EQ(dos::block_bytes(pf.table.block.segment()), 16u);
    release_present_files(pf);
}

// Each case asks for 10 records of 21 bytes. The last one supplies 9 * 21 + 20 = 209 bytes, a
// single byte short of 210.
TEST_F(RegisterTest, DamagedRegistersAreReportedAndLeaveNothingReserved) {
    struct {
        const char* name;
        int records_on_disk;   // -1: no register file
        std::string tail;      // bytes after the whole records
    } cases[] = {
        {"register missing", -1, ""},
        {"fewer records than fil_exist", 5, ""},
        {"last record cut short", 9, std::string(20, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case wrote, so that the case without a register really has
        // none.
        std::filesystem::remove(dir / "qd3.qdx");
        if (c.records_on_disk >= 0) {
            std::string bytes;
            // The length 6 fits F1.TXT to F9.TXT; no case writes a tenth record.
            for (int k = 1; k <= c.records_on_disk; ++k) bytes += mtest::register_record(mtest::file_name(k), 6);
            qdtest::write_file(dir / "qd3.qdx", bytes + c.tail);
        }
        uint16_t free_before = dos::largest_free_block();
        PresentFiles pf;
        testing::internal::CaptureStdout();
        EXPECT_NE(build_present_files(rc.frame, ui, ss.selected_path, 10, pf), qd::kStatusOk);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("qd3.qdx"), std::string::npos) << out;
        // Segment 0 means that the table holds no block.
        EXPECT_EQ(pf.table.block.segment(), 0);
        EXPECT_EQ(dos::largest_free_block(), free_before);
    }
}

TEST_F(RegisterTest, ShortMemoryShowsLocation14) {
    make_register(5000);
    full_screen();
    // Leave less than the 627 paragraphs the table needs.
    uint16_t seg = 0, largest = 0;
    // Takes all but 600 paragraphs of the largest block. The table needs (2 * 5000 + 2) / 16 =
    // 625, plus 2 = 627.
    ASSERT_EQ(dos::allocate_memory(static_cast<uint16_t>(dos::largest_free_block() - 600), seg, largest), 0);
    PresentFiles pf;
    EXPECT_NE(build_present_files(rc.frame, ui, ss.selected_path, 5000, pf), qd::kStatusOk);
    EXPECT_NE(row(0).find("<14>"), std::string::npos) << row(0);
    EXPECT_EQ(pf.table.block.segment(), 0);
    // This block was allocated by hand and has no owner object, so it must be freed here.
    dos::free_memory(seg);
}

TEST_F(RegisterTest, NamesAreCutToTheRecord) {
    // The second record claims 200 characters, far more than its 21 bytes hold; the name must stop
    // after 13 and not run on into record 3.
    std::string bytes = mtest::register_record("ABCDEFGHIJKLM", 13) + mtest::register_record("ABCDEFGHIJKLM", 200) +
                        mtest::register_record("X", 1);
    qdtest::write_file(dir / "qd3.qdx", bytes);
    PresentFiles pf;
    ASSERT_EQ(build_present_files(rc.frame, ui, ss.selected_path, 3, pf), qd::kStatusOk);
    EXPECT_EQ(pf.window.name(1), "ABCDEFGHIJKLM");
    EXPECT_EQ(pf.window.name(2), "ABCDEFGHIJKLM");
    EXPECT_EQ(pf.window.name(3), "X");
    release_present_files(pf);
}

TEST_F(RegisterTest, WindowLoadsThePageOfARecordAndShowsUnreadableAsQuestionMarks) {
    make_register(200);
    NameWindow w;
    w.total = 200;
    // Windows are pages of 64 records starting at 1, 65, 129 and so on. Record 130 gives (130 - 1)
    // / 64 = 2, so the page starts at 2 * 64 + 1 = 129.
    load_name_window(rc.frame, ss.selected_path, 130, w);
    EXPECT_EQ(w.first, 129);
    EXPECT_EQ(w.last, 192);
    EXPECT_EQ(w.name(130), "F130.TXT");
    load_name_window(rc.frame, ss.selected_path, 200, w);
    EXPECT_EQ(w.first, 193);
    // The last page ends at the total, not at 193 + 63 = 256.
    EXPECT_EQ(w.last, 200);
    EXPECT_EQ(w.name(200), "F200.TXT");
    // The register is shorter than fil_exist says: the records past its end read "??".
    w.total = 300;
    load_name_window(rc.frame, ss.selected_path, 250, w);
    EXPECT_EQ(w.name(257), "??");
    std::filesystem::remove(dir / "qd3.qdx");
    load_name_window(rc.frame, ss.selected_path, 1, w);
    EXPECT_EQ(w.name(1), "??");
}

TEST_F(RegisterTest, MarkRemovedRewritesOnlyTheLengthByte) {
    make_register(4);
    std::string before = qdtest::read_file(dir / "qd3.qdx");
    bool opened = false;
    ASSERT_EQ(qd::store::mark_removed(rc.frame, ss.selected_path, 4, 3, opened), qd::kStatusOk);
    EXPECT_TRUE(opened);
    std::string after = qdtest::read_file(dir / "qd3.qdx");
    std::string expect = before;
    // Record 3 starts at (3 - 1) * 21 = 42, and its first byte is the name length. The name itself
    // stays in the file.
    expect[42] = '\0';
    EXPECT_EQ(after, expect);
}

TEST_F(RegisterTest, MarkRemovedNeverWritesOutsideTheRecords) {
    std::string bytes;
    for (int k = 1; k <= 4; ++k) bytes += mtest::register_record(mtest::file_name(k), 6);
    qdtest::write_file(dir / "qd3.qdx", bytes);
    struct {
        uint16_t fil_exist, k;
    } cases[] = {{4, 0}, {4, 5}, {6, 5}, {6, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.k);
        bool opened = false;
        EXPECT_NE(qd::store::mark_removed(rc.frame, ss.selected_path, c.fil_exist, c.k, opened), qd::kStatusOk);
        EXPECT_EQ(qdtest::read_file(dir / "qd3.qdx"), bytes);
    }
    std::filesystem::remove(dir / "qd3.qdx");
    // Starts as true so that the check below proves the call itself sets it to false when the
    // register cannot be opened.
    bool opened = true;
    EXPECT_NE(qd::store::mark_removed(rc.frame, ss.selected_path, 4, 1, opened), qd::kStatusOk);
    EXPECT_FALSE(opened);
    EXPECT_FALSE(exists("qd3.qdx"));
}

}  // namespace
