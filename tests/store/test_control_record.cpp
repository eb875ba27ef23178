#include <gtest/gtest.h>

#include <set>

#include "core/messages.h"
#include "store/control_record.h"
#include "store/store.h"
#include "tests/store/index_fixture.h"
#include "ui/decisions.h"

using namespace qd::store;
namespace fsys = std::filesystem;

namespace {

// Gives each file test its own empty machine, on which root is drive C:. The standard messages are
// loaded because a failed open is reported with one of them, and a test compares that output.
class ControlRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        qdtest::start_machine(root);
        fs.decisions = &qd::ui::utility_decisions();   // the utility shows what the store tells
        qd::load_standard_messages(fs);
    }
    qdtest::TempDir root;
    qd::FrameState fs;
};

TEST(ControlRecordLayout, NamesAndOffsetsAreTheRecordsOwn) {
    struct Row { std::string_view name; size_t offset; };
    const Row rows[] = {
        {"unused0", 0},        {"fil_exist", 8},   {"indxfil", 12},   {"fodxtrec", 22},
        {"unused17", 34},      {"version", 36},    {"files_removed", 38}, {"memsiz", 48},
        {"wpused", 54},        {"rel_no", 60},     {"color1", 62},    {"misc", 70},
        {"yesvalue", 72},      {"novalue", 74},    {"control_word", 76}, {"qdntime", 78},
        {"max_files", 82},     {"qd3time", 90},    {"qd9time", 94},   {"qdmtime", 100},
        {"max_users", 102},    {"features", 112},  {"wildcard", 120}, {"sch1", 122},
        {"sch11", 142},
    };
    // A word's offset is twice its index, so a name added or dropped in the middle of the list
    // moves every later word and shows up here.
    for (const Row& r : rows) {
        Cw w{};
        ASSERT_TRUE(cr_find_name(r.name, w)) << r.name;
        EXPECT_EQ(word_offset(w), r.offset) << r.name;
    }
    // The set merges equal names, so its size matches the word count only if no name occurs twice.
    std::set<std::string_view> unique(kControlWordNames.begin(), kControlWordNames.end());
    EXPECT_EQ(unique.size(), kNamedWordCount);
    Cw w{};
    EXPECT_FALSE(cr_find_name("binary", w));
    EXPECT_EQ(kBinaryOffset + kBinarySize, kControlRecordSize);
}

TEST(ControlRecordLayout, TwoCharacterWordsAndSpecialCharacters) {
    ControlRecord rec;
    // The low byte 0x4A is 'J' and the high byte 0x6A is 'j', so one word holds both spellings of
    // the key.
    cr_set(rec, Cw::yesvalue, 0x6A4A);
    EXPECT_TRUE(cr_is_yes(rec, 'j'));
    EXPECT_TRUE(cr_is_yes(rec, 'J'));
    EXPECT_FALSE(cr_is_yes(rec, 'n'));
    cr_set(rec, Cw::yesvalue, 0);
    // A zero word accepts no key at all, not even key 0, which would otherwise equal both of its
    // bytes.
    for (int k = 0; k < 256; ++k) EXPECT_FALSE(cr_is_yes(rec, static_cast<uint8_t>(k)));

    // The table counts from 1: character k lies at byte 125 + k, so 1 lands at byte 126 and 16 at
    // byte 141.
    for (size_t k = 1; k <= kSpecialCharCount; ++k) cr_set_special_char(rec, k, static_cast<uint8_t>(0x40 + k));
    EXPECT_EQ(rec.bytes[126], 0x41);
    EXPECT_EQ(rec.bytes[141], 0x50);
    // sch1 is at 122 and each word takes two bytes, so the low byte of sch3 is byte 126, the first
    // of the table.
    EXPECT_EQ(cr_low(rec, Cw::sch3), 0x41);
    EXPECT_EQ(rec.bytes[125], 0);  // sch2's high byte is not part of the table
    EXPECT_EQ(rec.bytes[142], 0);
    cr_set_special_char(rec, 17, 0xFF);  // out of range: nothing written
    // Index 72 would be bytes 144 and 145, just past the named words. The write is dropped, and
    // reading an index out of range gives 0.
    cr_set_index(rec, 72, 0xFFFF);
    EXPECT_EQ(rec.bytes[144], 0);
    EXPECT_EQ(cr_get_index(rec, 500), 0);
}

TEST(ControlRecordLayout, ReleaseCheck) {
    // Release 2 is the lowest one accepted, and there is no upper limit.
    const struct { uint16_t rel; bool ok; } rows[] = {{0, false}, {1, false}, {2, true}, {0xFFFF, true}};
    for (auto r : rows) {
        ControlRecord rec;
        cr_set(rec, Cw::rel_no, r.rel);
        EXPECT_EQ(release_supported(rec), r.ok) << r.rel;
    }
}

// Every named word changed in turn, written and read back: only its two
// bytes change in the file; the 56-byte area and bytes past the record stay.
TEST_F(ControlRecordTest, RoundTripChangesOnlyTheWordWritten) {
    const std::string tail = "bytes past the record";
    std::string original = qdtest::record_pattern() + tail;
    qdtest::write_file(root.path() / "IL" / "qd1.qdx", original);
    for (size_t i = 0; i < kNamedWordCount; ++i) {
        // The file is put back before each word, so a difference found below can only come from
        // the word changed in this round.
        qdtest::write_file(root.path() / "IL" / "qd1.qdx", original);
        ControlRecord rec;
        ASSERT_EQ(read_control_record(fs, "c:\\il\\", rec), qd::store::RecordResult::kOk);
        uint16_t old = cr_get_index(rec, i);
        // Both bytes of 0xA55A are non-zero, so the exclusive-or changes both bytes of the word
        // whatever they held before.
        cr_set_index(rec, i, static_cast<uint16_t>(old ^ 0xA55A));
        ASSERT_EQ(write_control_record(fs, "c:\\il\\", rec), qd::store::RecordResult::kOk);
        std::string now = qdtest::read_file(root.path() / "IL" / "qd1.qdx");
        ASSERT_EQ(now.size(), original.size());
        for (size_t b = 0; b < original.size(); ++b) {
            if (b == 2 * i || b == 2 * i + 1)
                EXPECT_NE(now[b], original[b]) << "word " << kControlWordNames[i];
            else
                ASSERT_EQ(now[b], original[b]) << "word " << kControlWordNames[i] << " byte " << b;
        }
        ControlRecord back;
        ASSERT_EQ(read_control_record(fs, "c:\\il\\", back), qd::store::RecordResult::kOk);
        EXPECT_EQ(back.bytes, rec.bytes);
    }
}

TEST_F(ControlRecordTest, ShortFileIsAReadErrorAndFillsOnlyWhatItHolds) {
    for (size_t size : {size_t{0}, size_t{50}, kControlRecordSize - 1}) {
        SCOPED_TRACE(size);
        qdtest::write_file(root.path() / "IL" / "qd1.qdx", std::string(size, '\x11'));
        ControlRecord rec;
        // The 0xEE filling shows which bytes the read reached: with a 50-byte file, bytes 0 to 49
        // become 0x11 and the rest keep 0xEE.
        rec.bytes.fill(0xEE);
        // A file that opens but ends early has a status of its own, apart from the kFailed given
        // when it cannot be opened.
        EXPECT_EQ(read_control_record(fs, "c:\\il\\", rec), qd::store::RecordResult::kReadFailed);
        for (size_t b = 0; b < kControlRecordSize; ++b) EXPECT_EQ(rec.bytes[b], b < size ? 0x11 : 0xEE) << b;
    }
    qdtest::write_file(root.path() / "IL" / "qd1.qdx", std::string(kControlRecordSize, '\x11'));
    ControlRecord rec;
    EXPECT_EQ(read_control_record(fs, "c:\\il\\", rec), qd::store::RecordResult::kOk);
}

TEST_F(ControlRecordTest, WriteNeverCreatesTheFile) {
    // The directory exists, so the failures below are due to the missing file alone.
    fsys::create_directories(root.path() / "IL");
    ControlRecord rec;
    EXPECT_EQ(read_control_record(fs, "c:\\il\\", rec), qd::store::RecordResult::kFailed);
    EXPECT_EQ(write_control_record(fs, "c:\\il\\", rec), qd::store::RecordResult::kFailed);
    EXPECT_FALSE(fsys::exists(root.path() / "IL" / "qd1.qdx"));
}

TEST_F(ControlRecordTest, PathFormsOfTheDirectory) {
    std::string rec_bytes = qdtest::record_pattern();
    qdtest::write_file(root.path() / "IL" / "qd1.qdx", rec_bytes);
    // The last two path forms depend on this being the current directory.
    ASSERT_EQ(dos::change_dir("C:\\IL"), 0);
    // A bare directory name gets its backslash; a drive with a colon and an
    // empty path both mean the current directory.
    for (const char* path : {"c:\\il", "c:\\il\\", "c:", ""}) {
        ControlRecord rec;
        ASSERT_EQ(read_control_record(fs, path, rec), qd::store::RecordResult::kOk) << path;
        EXPECT_EQ(std::string(rec.bytes.begin(), rec.bytes.end()), rec_bytes) << path;
        EXPECT_EQ(write_control_record(fs, path, rec), qd::store::RecordResult::kOk) << path;
    }
    // Joining "c:\il" and the file name without a backslash would have put the file here, in the
    // root.
    EXPECT_FALSE(fsys::exists(root.path() / "ILqd1.qdx"));
}

TEST_F(ControlRecordTest, LockedFileFailsAtOnceWithoutNetworkMode) {
    qdtest::make_index_list(root.path() / "IL");
    ControlRecord rec;
    ASSERT_EQ(read_control_record(fs, "c:\\il\\", rec), qd::store::RecordResult::kOk);
    dos::Handle other = 0;
    // The second handle denies writing, so it is the writer's open that is refused.
    ASSERT_EQ(dos::open_file("C:\\IL\\QD1.QDX", dos::kRead | dos::kDenyWrite, other), 0);
    uint32_t before = dos::hundredths_since_midnight();
    EXPECT_EQ(write_control_record(fs, "c:\\il\\", rec), qd::store::RecordResult::kFailed);
    EXPECT_EQ(dos::hundredths_since_midnight() - before, 0u);  // no busy wait
    dos::close_file(other);
    EXPECT_EQ(write_control_record(fs, "c:\\il\\", rec), qd::store::RecordResult::kOk);
}

TEST_F(ControlRecordTest, PeekSwitches) {
    std::string rec = qdtest::record_pattern();
    qdtest::put_word(rec, 72, 0x6A4A);
    // 0x0049 is 0x40 + 0x08 + 0x01; the 0x08 among them is the bit that turns network mode on.
    qdtest::put_word(rec, 76, 0x0049);
    qdtest::write_file(root.path() / "IL" / "qd1.qdx", rec);
    Switches sw;
    ASSERT_EQ(peek_switches(fs, "c:\\il\\", sw), qd::store::RecordResult::kOk);
    EXPECT_TRUE(sw.network_mode);
    EXPECT_EQ(sw.yes_low, 'J');
    EXPECT_EQ(sw.yes_high, 'j');

    testing::internal::CaptureStdout();
    // The switches still hold the values of the successful peek. A failed one must clear them, or
    // the caller would go on with the settings of another index list.
    EXPECT_EQ(peek_switches(fs, "c:\\none\\", sw), qd::store::RecordResult::kFailed);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(qd::standard_message(fs, 4) + "c:\\none\\qd1.qdx"), std::string::npos) << out;
    EXPECT_FALSE(sw.network_mode);
    EXPECT_EQ(sw.yes_low, 0);
    EXPECT_EQ(sw.yes_high, 0);

    // These 76 bytes still contain the yes word at 72, but the peek fails as a whole and hands
    // back no part of the switches.
    qdtest::write_file(root.path() / "IL" / "qd1.qdx", rec.substr(0, 76));  // too short for control_word
    sw.yes_low = 1;
    EXPECT_EQ(peek_switches(fs, "c:\\il\\", sw), qd::store::RecordResult::kFailed);
    EXPECT_EQ(sw.yes_low, 0);
}

TEST_F(ControlRecordTest, BothCopiesSaveAndRestore) {
    qdtest::make_index_list(root.path() / "IL");
    StoreState ss;
    ss.selected_path = "c:\\il\\";
    ASSERT_EQ(read_both_copies(fs, ss), qd::store::RecordResult::kOk);
    EXPECT_EQ(ss.working.bytes, ss.reference.bytes);
    EXPECT_EQ(cr_get(ss.working, Cw::rel_no), 2);
    cr_set(ss.working, Cw::memsiz, 40);
    // Restoring copies the reference over the working copy, so the 40 is lost; saving goes the
    // other way and carries the 44 into the reference.
    restore_working_copy(ss);
    EXPECT_EQ(ss.working.bytes, ss.reference.bytes);
    cr_set(ss.working, Cw::memsiz, 44);
    save_working_copy(ss);
    EXPECT_EQ(cr_get(ss.reference, Cw::memsiz), 44);
    ss.selected_path = "c:\\missing\\";
    EXPECT_EQ(read_both_copies(fs, ss), qd::store::RecordResult::kFailed);
}

}  // namespace
