// The activity file: registration in the own slot, the check of other users'
// records, a record taken over by another workstation, the drive fallback,
// and the start-up wait on the state letter.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/frame_state.h"
#include "core/messages.h"
#include "platform/dos.h"
#include "store/activity.h"
#include "store/store_state.h"
#include "testkit/machine.h"
#include "testkit/temp_dir.h"
#include "../core/recording_screen.h"
#include "ui/decisions.h"

namespace {

namespace st = qd::store;

// Each slot takes four bytes, code then counter, both low byte first, so {5000, 42} becomes 88 13
// 2A 00 and slot n starts at offset 4 * n.
std::string records(std::initializer_list<std::pair<uint16_t, uint16_t>> rs) {
    std::string b;
    for (auto [code, counter] : rs) {
        b += static_cast<char>(code & 0xFF), b += static_cast<char>(code >> 8);
        b += static_cast<char>(counter & 0xFF), b += static_cast<char>(counter >> 8);
    }
    return b;
}

class ActivityTest : public ::testing::Test {
protected:
    qdtest::TempDir root;
    // Built from root, so it has to stay declared after it.
    std::filesystem::path dir = root.path() / "QD";
    qd::FrameState fs;
    qdtest::RecordingScreen screen;
    st::ActivityState as;
    st::ActivityPeers peers;
    // The position is the slot number: bert, the own user, sits at 1, which is why own_slot is 1
    // in the set-up and has to be set again whenever a test clears the state.
    std::vector<std::string> users{"anna", "bert", "carl"};

    void SetUp() override {
        qdtest::start_machine(root);
        fs.decisions = &qd::ui::utility_decisions();
        // The first path is the index list, the second the program directory in which the activity
        // file is looked for; here both are the same.
        qdtest::write_file(dir / "qds.bat", "qdsearch c:\\qd\\ c:\\qd\\\r\n");
        qdtest::write_file(dir / "qd7a.qdx", "");
        fs.console_mode = false;
        fs.screen = &screen;
        peers.network_mode = true;
        peers.yes_low = 'j', peers.yes_high = 'J';
        peers.own_user = "bert";
        as.own_slot = 1;
        // Returning false for a slot past the list is what leads to the "<Unbekannt>" text for a
        // record without a user.
        peers.slot_user = [this](uint16_t slot, std::string& name) {
            if (slot >= users.size()) return false;
            name = users[slot];
            return true;
        };
        peers.same_name = [](std::string_view a, std::string_view b) { return a == b; };
    }
    void file(const std::string& bytes) { qdtest::write_file(dir / "qd13.qdx", bytes); }
    std::string file() const { return qdtest::read_file(dir / "qd13.qdx"); }
    // In these tests the letter u writes code 5000 and x writes 0; both raise the counter by one.
    // The flag asks for the check of the records already in the file.
    qd::Status reg(char letter, bool check) { return st::register_activity(fs, "C:\\QD\\", as, peers, letter, check); }
    // Looks within one recorded call at a time, so a text spread over two calls is not found.
    bool shown(const std::string& text) const {
        for (const std::string& c : screen.calls)
            if (c.find(text) != std::string::npos) return true;
        return false;
    }
};

// The counter goes on from whatever the file holds, 41 to 42, 43 and 44, and leaving does not
// reset it. Slot 0 belongs to another user and must come through unchanged.
TEST_F(ActivityTest, RunRegistersWorksAndLeaves) {
    file(records({{0, 9}, {0, 41}}));
    EXPECT_EQ(reg('u', true), qd::kStatusOk);
    EXPECT_EQ(file(), records({{0, 9}, {5000, 42}}));
    EXPECT_EQ(reg('u', false), qd::kStatusOk);
    EXPECT_EQ(file(), records({{0, 9}, {5000, 43}}));
    EXPECT_EQ(reg('x', false), qd::kStatusOk);
    EXPECT_EQ(file(), records({{0, 9}, {0, 44}}));
    // The counter wraps at 65536.
    file(records({{0, 0}, {0, 0xFFFF}}));
    as = {};
    // The file was just rewritten behind the state's back, so the test starts from a cleared
    // state, which needs its slot again.
    as.own_slot = 1;
    EXPECT_EQ(reg('u', true), qd::kStatusOk);
    EXPECT_EQ(file(), records({{0, 0}, {5000, 0}}));
}

// Slot 2 starts at byte 8, so an empty file grows to 12 bytes and the two skipped slots must read
// as zeros, which is an idle record.
TEST_F(ActivityTest, SlotBeyondTheEndExtendsTheFile) {
    file("");
    as.own_slot = 2;
    EXPECT_EQ(reg('u', true), qd::kStatusOk);
    std::string b = file();
    ASSERT_EQ(b.size(), 12u);
    EXPECT_EQ(b.substr(0, 8), std::string(8, '\0'));
    // Compares the code only; the counter a new record starts with is left open here.
    EXPECT_EQ(b.substr(8, 2), records({{5000, 0}}).substr(0, 2));
}

TEST_F(ActivityTest, OtherUsersRecords) {
    struct Case {
        const char* name;
        std::string before;
        // The user who blocks follows from the position in this image: a record in slot 0 is
        // anna's, in slot 2 carl's, and slot 3 has no name.
        bool network;
        qd::Status status;
        std::string text;
    } cases[] = {
        {"indexing refuses", records({{1000, 3}}), true, qd::kStatusBusy, "Der Benutzer \" anna\"  indiziert gerade Dateien mit ViVIDAV. "},
        {"cleaning refuses", records({{0, 0}, {0, 0}, {3000, 1}}), true, qd::kStatusBusy,
         "Der Benutzer \" carl\"  optimiert die Indexliste mit RuROZUD. "},
        {"the utility refuses", records({{5000, 3}}), true, qd::kStatusBusy, "bearbeitet die Indexliste mit dem Dienstprogramm."},
        {"search never blocks", records({{2000, 3}}), true, qd::kStatusOk, ""},
        {"network mode off: never consulted", records({{1000, 3}}), false, qd::kStatusOk, ""},
        {"a slot the users list lacks", records({{0, 0}, {0, 0}, {0, 0}, {4000, 1}}), true, qd::kStatusBusy,
         "Der Benutzer \"  <Unbekannt>  \"  erstellt mit QdLIST"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen.calls.clear();
        as = {};
        as.own_slot = 1;
        peers.network_mode = c.network;
        file(c.before);
        EXPECT_EQ(reg('u', true), c.status);
        if (!c.text.empty()) {
            EXPECT_TRUE(shown(c.text));
        }
        // A refusal must leave the file byte for byte as it was. Otherwise the own code stands at
        // bytes 4 and 5, even where the file held only slot 0 before.
        if (c.status != qd::kStatusOk) EXPECT_EQ(file(), c.before);
        else EXPECT_EQ(file().substr(4, 2), records({{5000, 0}}).substr(0, 2));
    }
}

// A busy code in the own slot is not refused outright but asked about. Either case of the yes
// letter goes on; n and Escape (27) give up.
TEST_F(ActivityTest, OwnLeftOverRecordAsksWhetherToGoOn) {
    struct Case {
        uint8_t key;
        qd::Status status;
    } cases[] = {{'j', qd::kStatusOk}, {'J', qd::kStatusOk}, {'n', qd::kStatusBusy}, {27, qd::kStatusBusy}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        screen.calls.clear();
        screen.keys = {c.key};
        as = {};
        as.own_slot = 1;
        file(records({{0, 0}, {5000, 7}}));
        EXPECT_EQ(reg('u', true), c.status);
        EXPECT_TRUE(shown("[Sie   arbeiten mit ViVIDAV bereits auf einem anderen Arbeitsplatz. ]"));
        // The literal is split after \x94 because the c that follows is a hex digit and would be
        // read as part of the escape.
        EXPECT_TRUE(shown("show 0 0 3 [M\x94" "chten Sie fortfahren? (j/n)  ]"));
        // Going on counts from the left-over record, 7 to 8; giving up writes nothing.
        EXPECT_EQ(file(), c.status == qd::kStatusOk ? records({{0, 0}, {5000, 8}}) : records({{0, 0}, {5000, 7}}));
    }
}

// Both runs use the same slot and code, so only the counter tells them apart: the first run wrote
// 1, the second made it 2, and the first then finds a value it did not write.
TEST_F(ActivityTest, RecordTakenOverEndsTheRunWithoutWriting) {
    file(records({{0, 0}, {0, 0}}));
    ASSERT_EQ(reg('u', true), qd::kStatusOk);
    // The same user starts on another workstation and takes the record over.
    st::ActivityState second;
    second.own_slot = 1;
    screen.keys = {'j'};
    ASSERT_EQ(st::register_activity(fs, "C:\\QD\\", second, peers, 'u', true), qd::kStatusOk);
    const std::string taken = file();
    EXPECT_EQ(taken, records({{0, 0}, {5000, 2}}));
    EXPECT_EQ(reg('u', false), qd::kStatusTakenOver);
    EXPECT_TRUE(as.taken_over);
    // Leaving writes no idle record over the new owner's.
    EXPECT_EQ(reg('x', true), qd::kStatusTakenOver);
    // The loss is final for this state: leaving is refused with the check and without it.
    EXPECT_EQ(reg('x', false), qd::kStatusTakenOver);
    EXPECT_EQ(file(), taken);
    // The new owner goes on and leaves normally.
    EXPECT_EQ(st::register_activity(fs, "C:\\QD\\", second, peers, 'u', false), qd::kStatusOk);
    EXPECT_EQ(st::register_activity(fs, "C:\\QD\\", second, peers, 'x', true), qd::kStatusOk);
    // The second run's counter went from 2 to 3 with u and to 4 with x, so the refused calls in
    // between added nothing.
    EXPECT_EQ(file(), records({{0, 0}, {0, 4}}));
}

TEST_F(ActivityTest, ProgramDirectoryMissingIsLookedForOnTheIndexDrive) {
    // The program directory is on D:, which this machine lacks; the index list on F:.
    qdtest::TempDir f_root;
    // Replaces the machine of the set-up by one that also has F:, keeping C: on the same root.
    dos::Settings s = qdtest::test_settings(root);
    s.drives.push_back({'F', f_root.str()});
    dos::configure(s);
    qdtest::write_file(f_root.path() / "IDX" / "qds.bat", "qdsearch f:\\idx\\ d:\\prog\\\r\n");
    qdtest::write_file(f_root.path() / "IDX" / "qd7a.qdx", "");
    qdtest::write_file(f_root.path() / "PROG" / "qd13.qdx", "");
    EXPECT_EQ(st::register_activity(fs, "F:\\IDX\\", as, peers, 'u', true), qd::kStatusOk);
    // The own slot is 1, so the empty file grows to 4 + 4 = 8 bytes, which shows the record went
    // to the PROG directory on F:.
    EXPECT_EQ(qdtest::read_file(f_root.path() / "PROG" / "qd13.qdx").size(), 8u);
    // Missing in both places: a file error, status 2.
    std::filesystem::remove(f_root.path() / "PROG" / "qd13.qdx");
    screen.calls.clear();
    EXPECT_EQ(st::register_activity(fs, "F:\\IDX\\", as, peers, 'u', false), qd::kStatusReported);
    // The path named in the error is the one tried last: the index list's drive with the directory
    // from the batch file.
    EXPECT_TRUE(shown("F:\\prog\\qd13.qdx"));
}

// The letter in the qd7 file name is the state. A state that stays busy still returns OK once the
// minute is over, so the status alone does not mean the list is free.
TEST_F(ActivityTest, WaitForAFreeIndexList) {
    fs.console_mode = true;
    fs.screen = nullptr;
    st::StoreState ss;
    struct Case {
        char letter;
        const char* keys;
        qd::Status status;
        uint32_t waited;   // hundredths
    } cases[] = {
        {'a', "", qd::kStatusOk, 0}, {'b', "", qd::kStatusOk, 0}, {'z', "", qd::kStatusOk, 0},
        {'c', "", qd::kStatusOk, 6000},       // a minute, then the caller decides
        {'c', "x", qd::kStatusOk, 0},         // a key shortens the pauses only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.letter) + c.keys);
        // Clears the last case's state file, so that just one letter is present.
        std::filesystem::remove_all(dir);
        qdtest::write_file(dir / (std::string("qd7") + c.letter + ".qdx"), "");
        dos::clear_script();
        dos::script_keys(c.keys);
        uint32_t start = dos::hundredths_since_midnight();
        EXPECT_EQ(st::wait_for_free_index_list(fs, ss, "C:\\QD\\"), c.status);
        EXPECT_EQ(dos::hundredths_since_midnight() - start, c.waited);
    }
}

// A screen whose pauses pass on the machine's clock; another program ends
// state m at the 30th pause.
class ClockScreen : public qdtest::RecordingScreen {
public:
    std::filesystem::path dir;
    int pauses = 0;
    void timed_wait(uint16_t hundredths) override {
        // The test of the length comes first, so waits of other lengths are not counted. The
        // rename falls inside the 30th pause, and the wait can notice it only afterwards.
        if (hundredths == 500 && ++pauses == 30) std::filesystem::rename(dir / "qd7m.qdx", dir / "qd7a.qdx");
        // Passes the time on the machine's clock, which the elapsed time checked in the test below
        // depends on.
        dos::idle(hundredths);
    }
};

// Unlike the other states, m has no limit of a minute: 30 pauses of 500 hundredths are 150
// seconds, well past the 6000 hundredths after which c is given up.
TEST_F(ActivityTest, StateMIsWaitedForInPausesUntilItEndsOrAKeyGivesUp) {
    ClockScreen clock_screen;
    clock_screen.dir = dir;
    fs.screen = &clock_screen;
    st::StoreState ss;
    std::filesystem::rename(dir / "qd7a.qdx", dir / "qd7m.qdx");
    // No key may be waiting here, since a key would end the wait before the 30th pause.
    dos::script_keys("");
    // Past the minute of the other states, in whole pauses.
    uint32_t start = dos::hundredths_since_midnight();
    EXPECT_EQ(st::wait_for_free_index_list(fs, ss, "C:\\QD\\"), qd::kStatusOk);
    EXPECT_EQ(clock_screen.pauses, 30);
    // A lower bound, as waits of other lengths also move the clock.
    EXPECT_GE(dos::hundredths_since_midnight() - start, 30u * 500u);
    // A key ends the wait as a refused start, and is taken.
    std::filesystem::rename(dir / "qd7a.qdx", dir / "qd7m.qdx");
    fs.console_mode = true;
    fs.screen = nullptr;
    dos::script_keys("q");
    EXPECT_EQ(st::wait_for_free_index_list(fs, ss, "C:\\QD\\"), qd::kStatusBusy);
    // The key that gave up must be used up, or the next read of the keyboard would get it.
    EXPECT_FALSE(dos::console_input_waiting());
}

}  // namespace
