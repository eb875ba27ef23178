/*
 * Checks the scan over the fixed table of index files and the refresh of time stamps in the
 * control record. The scan visits the selected entries of a FileSet, fills in each one's time
 * value and size in paragraphs, and adds the bytes to a total. Numbered families are followed from
 * 1 up to the first gap and give one combined time value. The fixture creates files with a chosen
 * size and DOS time in C:\IL, so every expected number can be worked out by hand.
 */
#include <gtest/gtest.h>

#include "core/messages.h"
#include "store/control_record.h"
#include "store/file_set.h"
#include "tests/store/index_fixture.h"

using namespace qd::store;
namespace fsys = std::filesystem;

namespace {

class FileSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        qdtest::start_machine(root);
        qd::load_standard_messages(fs);
        fsys::create_directories(il());
    }
    fsys::path il() { return root.path() / "IL"; }
    void file(const std::string& name, size_t size, uint16_t time) {
        qdtest::write_file(il() / name, std::string(size, 'z'));
        // The time is set after the write, since writing would replace it. A failed assertion
        // leaves only this helper, not the test that called it.
        ASSERT_TRUE(qdtest::set_dos_time("C:\\IL\\" + name, time)) << name;
    }
    qdtest::TempDir root;
    qd::FrameState fs;
};

TEST_F(FileSetTest, TableOrder) {
    FileSet set;
    const char* expected[] = {"qdmap1.qdx", "qdn.qdx", "qdd*.qdx", "qdi*.qdx", "qdh*.qdx",
                              "qd0.qdx",    "qd1.qdx", "qd2.qdx",  "qd3.qdx",  "qd4.qdx",
                              "qd5.qdx",    "qd6.qdx", "qd7.qdx",  "qd8.qdx",  "qd9.qdx"};
    for (size_t i = 0; i < kFileSetCount; ++i) {
        // The entries are also reached through Fs values, so the order of the table is part of its
        // interface.
        EXPECT_EQ(set.entries[i].pattern, expected[i]);
        EXPECT_LE(set.entries[i].pattern.size(), 11u);
    }
}

TEST_F(FileSetTest, EmptyDirectoryCountsNothing) {
    FileSet set;
    select_all(set);
    // A scan must reset entries whose file is missing, or old sizes would survive; the total
    // likewise starts at 1 and has to come back as 0.
    set[Fs::qd5].paragraphs = 77;  // left over from an earlier scan
    uint32_t total = 1;
    EXPECT_EQ(file_set_scan(fs, "c:\\il\\", set, total), qd::kStatusOk);
    EXPECT_EQ(total, 0u);
    for (const auto& e : set.entries) {
        EXPECT_EQ(e.paragraphs, 0);
        EXPECT_EQ(e.time_value, 0);
    }
}

TEST_F(FileSetTest, FamiliesSingleFilesAndTotal) {
    file("qdd1.qdx", 100, 29);
    file("qdd2.qdx", 200, 59);   // 0:01:54, 59 mod 29 = 1 (30 itself would be 0:00:60)
    file("qdd4.qdx", 400, 31);   // after the gap at 3: not part of the family
    file("qdi1.qdx", 10, 0x6000 + 29 * 5 + 3);
    file("qdh1.qdx", 5000, 7);   // help files are never counted
    file("qd5.qdx", 1000, 0x1234);
    file("qd0.qdx", 0, 0x0042);
    FileSet set;
    select_all(set);
    uint32_t total = 0;
    ASSERT_EQ(file_set_scan(fs, "c:\\il", set, total), qd::kStatusOk);  // backslash appended by the scan
    // A family adds up each file's time modulo 29: 29 gives 0 and 59 gives 1. The file numbered 4
    // is never reached.
    EXPECT_EQ(set[Fs::qdd_family].time_value, 0 + 1);
    EXPECT_EQ(set[Fs::qdd_family].paragraphs, 0);
    // 0x6000 leaves 13, the multiple of 29 drops out and 3 is added, which makes 16.
    EXPECT_EQ(set[Fs::qdi_family].time_value, (0x6000 + 29 * 5 + 3) % 29);
    // The scan itself takes the help family out of the selection, although select_all had put it
    // in.
    EXPECT_FALSE(set[Fs::qdh_family].selected);
    EXPECT_EQ(set[Fs::qdh_family].time_value, 0);
    EXPECT_EQ(set[Fs::qd5].paragraphs, 64);  // 1000 / 16 = 62, + 2
    EXPECT_EQ(set[Fs::qd5].time_value, 0x1234);
    // An empty file still gets the 2 extra paragraphs, while a missing one gets 0, so the two can
    // be told apart.
    EXPECT_EQ(set[Fs::qd0].paragraphs, 2);
    EXPECT_EQ(set[Fs::qd0].time_value, 0x42);
    EXPECT_EQ(set[Fs::qd7].paragraphs, 0);
    // Neither the 400 bytes behind the gap nor the 5000 of the help file are in the sum of 1310.
    EXPECT_EQ(total, 100u + 200u + 10u + 1000u);
}

TEST_F(FileSetTest, OnlySelectedEntriesAreScanned) {
    file("qd3.qdx", 48, 0x0101);
    file("qd4.qdx", 48, 0x0202);
    FileSet set;
    set[Fs::qd4].selected = true;
    set[Fs::qd3].time_value = 9;
    uint32_t total = 0;
    ASSERT_EQ(file_set_scan(fs, "c:\\il\\", set, total), qd::kStatusOk);
    EXPECT_EQ(set[Fs::qd4].time_value, 0x0202);
    // An entry that is not selected keeps its old value, even though its file exists with another
    // time.
    EXPECT_EQ(set[Fs::qd3].time_value, 9);
    EXPECT_EQ(total, 48u);
}

TEST_F(FileSetTest, HugeFileSaturatesParagraphs) {
    file("qd5.qdx", 2 * 1024 * 1024, 1);
    FileSet set;
    set[Fs::qd5].selected = true;
    uint32_t total = 0;
    ASSERT_EQ(file_set_scan(fs, "c:\\il\\", set, total), qd::kStatusOk);
    // 2 MiB are 131072 paragraphs, more than 16 bits hold, so the value stops at the maximum
    // instead of wrapping. The total in bytes stays exact.
    EXPECT_EQ(set[Fs::qd5].paragraphs, 0xFFFF);
    EXPECT_EQ(total, 2u * 1024 * 1024);
}

TEST_F(FileSetTest, AbandonedCriticalErrorIsStatus2) {
    dos::Settings s = dos::settings();
    // Drive H leads to a directory that does not exist, so access raises a critical error; the
    // scripted Esc then answers the handler.
    s.drives.emplace_back('H', (root.path() / "absent").string());
    dos::configure(s);
    dos::set_criterr_handler(qd::make_criterr_handler(fs));
    dos::script_keys("\x1b");
    FileSet set;
    select_all(set);
    uint32_t total = 0;
    EXPECT_EQ(file_set_scan(fs, "h:\\", set, total), qd::store::kScanAbandoned);
}

TEST_F(FileSetTest, TimeStampRefreshTouchesOnlyTheTenWords) {
    struct Row { const char* name; Cw word; uint16_t time; };
    const Row rows[] = {
        {"qdmap1.qdx", Cw::qdmtime, 0x1001}, {"qdn.qdx", Cw::qdntime, 0x1002},
        {"qd0.qdx", Cw::qd0time, 0x1003},    {"qd1.qdx", Cw::qd1time, 0x1004},
        {"qd2.qdx", Cw::qd2time, 0x1005},    {"qd3.qdx", Cw::qd3time, 0x1006},
        {"qd4.qdx", Cw::qd4time, 0x1007},    {"qd9.qdx", Cw::qd9time, 0x1008},
    };
    for (const Row& r : rows) file(r.name, 16, r.time);
    file("qdd1.qdx", 1, 33);
    file("qdi1.qdx", 1, 34);
    file("qdi2.qdx", 1, 35);
    // This file has a time as well, but its word is not among those refreshed, so the loop below
    // expects it unchanged.
    file("qd5.qdx", 1, 0x2222);
    ControlRecord rec;
    // Neighbouring bytes all differ and none is zero, so a word that was cleared or shifted shows
    // up.
    for (size_t b = 0; b < kControlRecordSize; ++b) rec.bytes[b] = static_cast<uint8_t>(b + 1);
    ControlRecord before = rec;
    ASSERT_EQ(refresh_time_stamps(fs, "c:\\il\\", rec), qd::kStatusOk);
    for (const Row& r : rows) EXPECT_EQ(cr_get(rec, r.word), r.time) << r.name;
    EXPECT_EQ(cr_get(rec, Cw::qddtime), 33 % 29);
    // Two family members: 34 gives 5 and 35 gives 6, so the word becomes 11.
    EXPECT_EQ(cr_get(rec, Cw::qditime), 34 % 29 + 35 % 29);
    for (size_t i = 0; i < kNamedWordCount; ++i) {
        Cw w = static_cast<Cw>(i);
        bool stamped = w == Cw::qddtime || w == Cw::qditime;
        // Eight words come from the table and two from the families; every other named word has to
        // equal the copy taken before.
        for (const Row& r : rows) stamped = stamped || r.word == w;
        if (!stamped) {
            EXPECT_EQ(cr_get(rec, w), cr_get(before, w)) << kControlWordNames[i];
        }
    }
    EXPECT_TRUE(std::equal(rec.bytes.begin() + kBinaryOffset, rec.bytes.end(),
                           before.bytes.begin() + kBinaryOffset));
}

}  // namespace
