// Removing files: the selection on the grid, the question, the three phases
// with the files they leave, and the runs that complete a stopped removal.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

#include "maintenance/remove_files.h"
#include "store/removal.h"
#include "maintenance_fixture.h"

namespace {

using namespace qd::maintenance;
using mtest::Cw;
using mtest::list_bytes;
using mtest::list_numbers;

class RemoveTest : public mtest::IndexListTest {
protected:
    qd::Status run_with(const std::string& keys, bool* grid = nullptr) {
        full_screen();
        dos::script_keys(keys);
        bool showed = false;
        qd::Status st = remove_files(rc.frame, ui, ss, rc.line46, showed);
        if (grid) *grid = showed;
        return st;
    }
    std::vector<int> expect_marked(int count, std::vector<int> marked) {
        std::vector<int> out;
        for (int k = 1; k <= count; ++k) {
            bool m = std::find(marked.begin(), marked.end(), k) != marked.end();
            out.push_back(m ? 0 : static_cast<int>(mtest::file_name(k).size()));
        }
        return out;
    }
    void expect_nothing_written(const std::string& register_before) {
        EXPECT_EQ(qdtest::read_file(dir / "qd3.qdx"), register_before);
        EXPECT_FALSE(exists("qdutmp.qdx"));
        EXPECT_FALSE(exists("qdutcnt.qdx"));
        EXPECT_EQ(state_letter(), "a");
        EXPECT_EQ(disk_word(Cw::files_removed), 5);
    }
};

TEST_F(RemoveTest, NoPresentFileShowsLine46AndNoGrid) {
    make_register(3, [](int) { return true; });
    std::string before = qdtest::read_file(dir / "qd3.qdx");
    bool grid = true;
    EXPECT_EQ(run_with("", &grid), qd::kStatusOk);
    EXPECT_FALSE(grid);
    expect_nothing_written(before);
}

TEST_F(RemoveTest, LeavingWithoutConfirmingWritesNothing) {
    struct {
        const char* name;
        std::string keys;
    } cases[] = {
        {"Esc after selecting", "\r6\r\x1b"},
        {"E after selecting", "\r6\rE"},
        {"R with nothing selected", "66R"},
        {"Enter cancels the question", "\r6\rR\r"},
        {"n cancels the question", "\rRn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make_register(6);
        std::string before = qdtest::read_file(dir / "qd3.qdx");
        bool grid = false;
        EXPECT_EQ(run_with(c.keys, &grid), qd::kStatusOk);
        EXPECT_TRUE(grid);
        expect_nothing_written(before);
        EXPECT_EQ(at(3, 0, 80), "");
    }
}

TEST_F(RemoveTest, EitherYesCharacterRemovesTheChosenFiles) {
    for (const char* yes : {"j", "J"}) {
        SCOPED_TRACE(yes);
        make_register(8, [](int k) { return k == 2; });
        std::filesystem::remove(dir / "qd7a.qdx");
        qdtest::write_file(dir / "qd7a.qdx", "");
        set(Cw::files_removed, 5);
        set(Cw::qd3time, 0);
        save_record();
        // positions 1 and 3 are files 1 and 4 (file 2 is removed already)
        EXPECT_EQ(run_with(std::string("\r66\rR") + yes), qd::kStatusOk);
        EXPECT_EQ(length_bytes(), expect_marked(8, {1, 2, 4}));
        EXPECT_EQ(disk_word(Cw::files_removed), 7);
        EXPECT_NE(disk_word(Cw::qd3time), 0);
        EXPECT_FALSE(exists("qdutmp.qdx"));
        EXPECT_FALSE(exists("qdutcnt.qdx"));
        EXPECT_EQ(state_letter(), "a");
        EXPECT_EQ(ss.state, 1);
        EXPECT_EQ(at(3, 0, 80), "");
    }
}

TEST_F(RemoveTest, CountStartsFromTheRecordOnDiskNotFromTheCopyReadAtStart) {
    make_register(8);
    set(Cw::files_removed, 5);
    save_record();
    // Another run on this index list removed four files since this one read
    // its record, and a run stopped before its switch left a count behind.
    std::string record = qdtest::read_file(dir / "qd1.qdx");
    record[qd::store::word_offset(Cw::files_removed)] = 9;
    qdtest::write_file(dir / "qd1.qdx", record);
    qdtest::write_file(dir / "qdutcnt.qdx", list_bytes({1}));
    EXPECT_EQ(run_with("\r66\rRj"), qd::kStatusOk);
    EXPECT_EQ(length_bytes(), expect_marked(8, {1, 3}));
    EXPECT_EQ(disk_word(Cw::files_removed), 11);
    EXPECT_FALSE(exists("qdutcnt.qdx"));
    EXPECT_EQ(state_letter(), "a");
}

// Answers the question with j, after another run has removed file 1 behind
// the grid this run still shows.
struct RemovedMeanwhile : dos::KeySource {
    explicit RemovedMeanwhile(std::filesystem::path reg) : reg(std::move(reg)) {}
    int read() override {
        if (done) return -1;
        done = true;
        std::string bytes = qdtest::read_file(reg);
        bytes[0] = 0;
        qdtest::write_file(reg, bytes);
        return 'j';
    }
    bool waiting() override { return false; }
    std::filesystem::path reg;
    bool done = false;
};

TEST_F(RemoveTest, FileRemovedMeanwhileByAnotherRunIsNotCountedTwice) {
    make_register(4);
    set(Cw::files_removed, 5);
    save_record();
    // Another run's removal of file 1 counted it already.
    std::string record = qdtest::read_file(dir / "qd1.qdx");
    record[qd::store::word_offset(Cw::files_removed)] = 6;
    RemovedMeanwhile meanwhile(dir / "qd3.qdx");
    full_screen();
    dos::script_keys("\r6\rR");
    dos::set_key_source(&meanwhile);
    qdtest::write_file(dir / "qd1.qdx", record);
    bool showed = false;
    EXPECT_EQ(remove_files(rc.frame, ui, ss, rc.line46, showed), qd::kStatusOk);
    dos::set_key_source(nullptr);
    EXPECT_EQ(length_bytes(), expect_marked(4, {1, 2}));
    EXPECT_EQ(disk_word(Cw::files_removed), 7);
    EXPECT_EQ(state_letter(), "a");
}

// Keys one at a time; before each, rows 1 to 5 as the screen shows them.
struct LookingKeys : dos::KeySource {
    explicit LookingKeys(std::string k) : keys(std::move(k)) {}
    int read() override {
        if (at >= keys.size()) return -1;
        std::vector<std::string> rows;
        for (int r = 0; r <= 5; ++r) rows.push_back(dos::video_row_text(r));
        seen.push_back(rows);
        return static_cast<unsigned char>(keys[at++]);
    }
    bool waiting() override { return false; }
    std::string keys;
    size_t at = 0;
    std::vector<std::vector<std::string>> seen;
};

TEST_F(RemoveTest, HelpShowsPage8ThenTheGridWithItsSelectionAgain) {
    make_register(6);
    qdtest::write_file(dir / "qdh8.qdx", "Entfernen: Hilfe\r\n");
    qdtest::write_file(dir / "qdh4.qdx", "falsche Seite\r\n");
    full_screen();
    // select file 1, move on, help, leave the help, select file 2, confirm
    LookingKeys keys("\r6h\x1b\rRj");
    dos::set_key_source(&keys);
    bool grid = false;
    EXPECT_EQ(remove_files(rc.frame, ui, ss, rc.line46, grid), qd::kStatusOk);
    ASSERT_EQ(keys.seen.size(), 7u);
    const auto& in_help = keys.seen[3];
    EXPECT_EQ(in_help[5].substr(0, 16), "Entfernen: Hilfe");
    const auto& after = keys.seen[4];
    EXPECT_EQ(after[1].substr(0, 3), "T88");
    EXPECT_EQ(after[3].substr(77), "T91");
    EXPECT_EQ(after[4].substr(0, 6), "F1.TXT");
    EXPECT_EQ(after[4].substr(20, 6), "F2.TXT");
    EXPECT_EQ(dos::video_cell(4, 0).attribute, mtest::kColor1 >> 8) << "file 1 is still selected";
    EXPECT_EQ(length_bytes(), expect_marked(6, {1, 2}));
}

// The title row holds line 88 alone, whatever longer title stood there:
// the menu's title bar on entry, the help viewer's after help.
TEST_F(RemoveTest, TitleRowHoldsLine88Alone) {
    make_register(2);
    qdtest::write_file(dir / "qdh8.qdx", "Entfernen: Hilfe\r\n");
    full_screen();
    qd::ui::show_text(ui, 0, 1, 0, 80, std::string(80, 'x'), 3);
    LookingKeys keys("h\x1b\x1b");
    dos::set_key_source(&keys);
    bool grid = false;
    EXPECT_EQ(remove_files(rc.frame, ui, ss, rc.line46, grid), qd::kStatusOk);
    ASSERT_EQ(keys.seen.size(), 3u);
    const std::string title = "T88" + std::string(77, ' ');
    EXPECT_EQ(keys.seen[0][1], title) << "on entry";
    EXPECT_EQ(keys.seen[2][1], title) << "after help";
}

// The list the run writes, caught by failing the switch after it: a
// directory named qd7y.qdx makes the rename a -> y fail, and the list stays.
class RemovalListTest : public RemoveTest {
protected:
    std::vector<uint16_t> list_for(const std::string& keys, int files) {
        make_register(files);
        std::filesystem::create_directory(dir / "qd7y.qdx");
        run_with(keys + "Rj");
        return list_numbers(qdtest::read_file(dir / "qdutmp.qdx"));
    }
};

TEST_F(RemovalListTest, SelectionOrderAndToggling) {
    struct {
        const char* name;
        std::string keys;
        std::vector<uint16_t> list;
    } cases[] = {
        {"in the order chosen", "666\r444\r6\r", {4, 1, 2}},
        {"Enter twice takes a file out, the rest keep their order", "\r6\r6\r4\r", {1, 3}},
        {"cursor moves by rows and back", "2\r8\r6\r", {5, 1, 2}},
        {"no move beyond the last file", "66666666\r", {6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(list_for(c.keys, 6), c.list);
        // Failed switch: letter untouched, register untouched, no count file left.
        std::filesystem::remove(dir / "qd7y.qdx");
        EXPECT_EQ(state_letter(), "a");
        EXPECT_EQ(length_bytes(), expect_marked(6, {}));
        EXPECT_FALSE(exists("qdutcnt.qdx"));
    }
}

TEST_F(RemovalListTest, A65thFileIsRefused) {
    std::string keys;
    for (int i = 0; i < 65; ++i) keys += "\r6";
    std::vector<uint16_t> list = list_for(keys, 70);
    ASSERT_EQ(list.size(), 64u);
    EXPECT_EQ(list.front(), 1);
    EXPECT_EQ(list.back(), 64);
}

TEST_F(RemoveTest, RemovalUnderWayInAnotherRunIsLeftAlone) {
    // Another run switched the letter to y and wrote its list and count; this
    // run, still showing its grid from before, must not overwrite either.
    make_register(6);
    std::string before = qdtest::read_file(dir / "qd3.qdx");
    full_screen();
    dos::script_keys("\rRj");
    bool showed = false;
    std::filesystem::rename(dir / "qd7a.qdx", dir / "qd7y.qdx");
    qdtest::write_file(dir / "qdutmp.qdx", list_bytes({4, 5}));
    qdtest::write_file(dir / "qdutcnt.qdx", list_bytes({5}));
    EXPECT_NE(remove_files(rc.frame, ui, ss, rc.line46, showed), qd::kStatusOk);
    EXPECT_EQ(qdtest::read_file(dir / "qd3.qdx"), before);
    EXPECT_EQ(list_numbers(qdtest::read_file(dir / "qdutmp.qdx")), (std::vector<uint16_t>{4, 5}));
    EXPECT_EQ(qdtest::read_file(dir / "qdutcnt.qdx"), list_bytes({5}));
    EXPECT_EQ(state_letter(), "y");
}

TEST_F(RemoveTest, ListThatCannotBeWrittenLeavesEverythingAsItWas) {
    make_register(4);
    std::string before = qdtest::read_file(dir / "qd3.qdx");
    std::filesystem::create_directory(dir / "qdutmp.qdx");   // the create fails
    EXPECT_NE(run_with("\rRj"), qd::kStatusOk);
    EXPECT_EQ(qdtest::read_file(dir / "qd3.qdx"), before);
    EXPECT_EQ(state_letter(), "a");
    EXPECT_FALSE(exists("qdutcnt.qdx"));
    EXPECT_EQ(disk_word(Cw::files_removed), 5);
}

// A run that is completed at start-up: letter y or v, the list (and count)
// as a stopped run left them.
struct RecoveryCase {
    const char* name;
    char letter;
    std::string list;                   // qdutmp.qdx; "-" none
    int count_file = -1;                // files_removed before the run; -1 no qdutcnt.qdx
    uint16_t record_count;              // files_removed on disk when the run starts
    std::vector<int> marked;            // records marked afterwards
    uint16_t files_removed;             // afterwards
};

class RecoveryTest : public RemoveTest, public ::testing::WithParamInterface<RecoveryCase> {};

TEST_P(RecoveryTest, CompletesSilently) {
    const RecoveryCase& c = GetParam();
    make_register(10, [](int k) { return k == 9; });
    set(Cw::files_removed, c.record_count);
    set(Cw::qd3time, 0);
    save_record();
    std::filesystem::rename(dir / "qd7a.qdx", dir / (std::string("qd7") + c.letter + ".qdx"));
    if (c.list != "-") qdtest::write_file(dir / "qdutmp.qdx", c.list);
    if (c.count_file >= 0) qdtest::write_file(dir / "qdutcnt.qdx", list_bytes({static_cast<uint16_t>(c.count_file)}));
    std::string before = qdtest::read_file(dir / "qd1.qdx");
    ss.state = c.letter == 'y' ? 25 : 22;
    testing::internal::CaptureStdout();
    EXPECT_EQ(qd::store::recover_removal(rc.frame, ss, ss.state), qd::kStatusOk);
    // Nothing said; the file layer's bell for a missing file is all there is.
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find_first_not_of('\a'), std::string::npos) << out;
    for (int r = 0; r < 25; ++r) EXPECT_EQ(at(r, 0, 80), "") << r;
    std::vector<int> marked = c.marked;
    marked.push_back(9);
    EXPECT_EQ(length_bytes(), expect_marked(10, marked));
    EXPECT_EQ(qdtest::read_file(dir / "qd3.qdx").size(), 210u);
    EXPECT_EQ(disk_word(Cw::files_removed), c.files_removed);
    if (c.letter == 'y') EXPECT_NE(disk_word(Cw::qd3time), 0);
    else EXPECT_EQ(qdtest::read_file(dir / "qd1.qdx"), before);
    EXPECT_FALSE(exists("qdutmp.qdx"));
    EXPECT_FALSE(exists("qdutcnt.qdx"));
    EXPECT_EQ(state_letter(), "a");
    EXPECT_EQ(ss.state, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecoveryTest,
    ::testing::Values(
        RecoveryCase{"y_six_bytes", 'y', list_bytes({2, 5, 7}), -1, 5, {2, 5, 7}, 8},
        // Stopped after the control record was written: the count on disk already holds the run.
        RecoveryCase{"y_six_bytes_with_count", 'y', list_bytes({2, 5, 7}), 5, 8, {2, 5, 7}, 8},
        RecoveryCase{"y_odd_byte_ignored", 'y', list_bytes({3}) + "\x01", -1, 5, {3}, 6},
        RecoveryCase{"y_no_list", 'y', "-", -1, 5, {}, 5},
        RecoveryCase{"y_entries_outside_the_register", 'y', list_bytes({0, 4, 11, 65535, 6}), -1, 5, {4, 6}, 7},
        RecoveryCase{"y_entries_outside_with_count", 'y', list_bytes({11, 4, 0}), 5, 6, {4}, 6},
        RecoveryCase{"v_with_list", 'v', list_bytes({2}), 5, 6, {}, 6},
        RecoveryCase{"v_without_list", 'v', "-", -1, 6, {}, 6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RemoveTest, RecoveryMarkingFailureKeepsLetterYAndNeverAppends) {
    // The list names record 12, which fil_exist counts but the register does not hold.
    make_register(10);
    set(Cw::fil_exist, 12);
    save_record();
    std::filesystem::rename(dir / "qd7a.qdx", dir / "qd7y.qdx");
    qdtest::write_file(dir / "qdutmp.qdx", list_bytes({2, 12}));
    std::string before_record = qdtest::read_file(dir / "qd1.qdx");
    EXPECT_NE(qd::store::recover_removal(rc.frame, ss, 25), qd::kStatusOk);
    EXPECT_EQ(qdtest::read_file(dir / "qd3.qdx").size(), 210u);
    EXPECT_EQ(state_letter(), "y");
    EXPECT_TRUE(exists("qdutmp.qdx"));
    EXPECT_EQ(qdtest::read_file(dir / "qd1.qdx"), before_record);
}

// Another start on this PC while a run is in its removal: the letter says y
// as after a stop, but the run is alive and holds its list.
TEST_F(RemoveTest, StartDuringALiveRemovalLeavesItToItsRun) {
    make_register(6);
    qd::store::Removal live(rc.frame, ss, false);
    ASSERT_EQ(live.begin({2, 4}), qd::kStatusOk);
    ASSERT_EQ(state_letter(), "y");
    std::vector<std::string> files_before;
    for (const char* n : {"qd1.qdx", "qd3.qdx", "qdutmp.qdx", "qdutcnt.qdx"}) files_before.push_back(qdtest::read_file(dir / n));

    for (int state : {25, 22}) {   // also when it finds the letter v
        SCOPED_TRACE(state);
        qd::store::StoreState start = ss;
        ASSERT_EQ(qd::store::read_control_record(rc.frame, start.selected_path, start.working), qd::store::RecordResult::kOk);
        bool under_way = false;
        uint32_t begun = dos::hundredths_since_midnight();
        testing::internal::CaptureStdout();
        EXPECT_NE(qd::store::recover_removal(rc.frame, start, state, &under_way), qd::kStatusOk);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(under_way);
        // It waited as for a busy list, about a minute, saying so.
        EXPECT_GE(dos::hundredths_since_midnight() - begun, 6000u);
        EXPECT_NE(out.find("Die Indexliste wird gerade bearbeitet, einen Moment bitte"), std::string::npos) << out;
        std::vector<std::string> files_after;
        for (const char* n : {"qd1.qdx", "qd3.qdx", "qdutmp.qdx", "qdutcnt.qdx"}) files_after.push_back(qdtest::read_file(dir / n));
        EXPECT_TRUE(files_after == files_before);
        EXPECT_EQ(state_letter(), "y");
    }

    // The run goes on to its end and counts its files once.
    EXPECT_EQ(live.mark(), qd::kStatusOk);
    EXPECT_EQ(live.finish(), qd::kStatusOk);
    EXPECT_EQ(length_bytes(), expect_marked(6, {2, 4}));
    EXPECT_EQ(disk_word(Cw::files_removed), 7);
    EXPECT_EQ(state_letter(), "a");
    EXPECT_FALSE(exists("qdutmp.qdx"));
    EXPECT_FALSE(exists("qdutcnt.qdx"));
}

TEST_F(RemoveTest, StartAfterTheRunInTheRemovalEndedCompletesIt) {
    make_register(6);
    {
        // Stopped inside phase y: its hold on the list went with it.
        qd::store::Removal stopped(rc.frame, ss, false);
        ASSERT_EQ(stopped.begin({2, 4}), qd::kStatusOk);
    }
    ASSERT_EQ(state_letter(), "y");
    bool under_way = true;
    EXPECT_EQ(qd::store::recover_removal(rc.frame, ss, 25, &under_way), qd::kStatusOk);
    EXPECT_FALSE(under_way);
    EXPECT_EQ(length_bytes(), expect_marked(6, {2, 4}));
    EXPECT_EQ(disk_word(Cw::files_removed), 7);
    EXPECT_EQ(state_letter(), "a");
    EXPECT_FALSE(exists("qdutmp.qdx"));
}

TEST_F(RemoveTest, StartThatWaitedFindsTheRemovalEndedAndLeavesItSo) {
    // The run in the removal ended while the start waited: the start finds
    // the letter a and the record as that run wrote it.
    make_register(6);
    qd::store::StoreState start = ss;
    auto live = std::make_unique<qd::store::Removal>(rc.frame, ss, false);
    ASSERT_EQ(live->begin({3}), qd::kStatusOk);
    struct EndsTheRun : dos::KeySource {
        std::function<void()> end;
        int read() override { return -1; }
        bool waiting() override {
            if (end) std::exchange(end, nullptr)();
            return false;
        }
    } ends;
    ends.end = [&] {
        EXPECT_EQ(live->mark(), qd::kStatusOk);
        EXPECT_EQ(live->finish(), qd::kStatusOk);
        live.reset();
    };
    dos::set_key_source(&ends);
    bool under_way = true;
    testing::internal::CaptureStdout();
    EXPECT_EQ(qd::store::recover_removal(rc.frame, start, 25, &under_way), qd::kStatusOk);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(under_way);
    EXPECT_EQ(live, nullptr) << "the run ended during the wait";
    EXPECT_EQ(length_bytes(), expect_marked(6, {3}));
    EXPECT_EQ(disk_word(Cw::files_removed), 6);
    EXPECT_EQ(qd::store::cr_get(start.working, Cw::files_removed), 6) << "the start works with the record as it is now";
    EXPECT_EQ(start.state, 1);
    EXPECT_EQ(state_letter(), "a");
}

TEST_F(RemoveTest, ControlRecordThatCannotBeSavedKeepsLetterY) {
    make_register(4);
    std::filesystem::rename(dir / "qd7a.qdx", dir / "qd7y.qdx");
    qdtest::write_file(dir / "qdutmp.qdx", list_bytes({2}));
    ASSERT_EQ(dos::set_attributes("C:\\QD\\QD1.QDX", dos::kAttrReadOnly), 0);
    EXPECT_NE(qd::store::recover_removal(rc.frame, ss, 25), qd::kStatusOk);
    dos::set_attributes("C:\\QD\\QD1.QDX", 0);
    EXPECT_EQ(state_letter(), "y");
    EXPECT_TRUE(exists("qdutmp.qdx"));
    EXPECT_EQ(disk_word(Cw::files_removed), 5);
}

}  // namespace
