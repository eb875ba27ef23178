// The busy-wait open and delete against a second process that holds the
// file: 12 attempts 500 hundredths apart with the busy text, success as soon
// as the holder lets go, a key that shortens the pauses.
#include <gtest/gtest.h>

#include <string>

#include "core/frame_state.h"
#include "core/messages.h"
#include "platform/dos.h"
#include "store/busy_wait.h"
#include "store/control_record.h"
#include "testkit/machine.h"
#include "testkit/temp_dir.h"
#include "../core/recording_screen.h"
#include "../platform/child_process.h"
#include "ui/decisions.h"

namespace {

using qd::FrameState;

// Runs the waits against a real second process, so a sharing refusal comes from another program's
// handle and not from one the test itself holds. Each test starts with a 200-byte qd1.qdx and a
// holder that is running but has nothing open until it is asked.
class BusyWaitTest : public ::testing::Test {
protected:
    qdtest::TempDir root;
    // Declared after root, so it is destroyed before the directory in which it may still hold a
    // file open.
    qdtest::ChildProcess holder;
    FrameState fs;
    qdtest::RecordingScreen screen;

    void SetUp() override {
        qdtest::start_machine(root);
        fs.decisions = &qd::ui::utility_decisions();
        qdtest::write_file(root.path() / "QD" / "qd1.qdx", std::string(200, 'r'));
        // The holder gets the same host directory as its drive C:, which makes C:\QD\QD1.QDX one
        // and the same file in both processes.
        ASSERT_TRUE(holder.start({qdtest::binary_path("tests/store/store_helper_holder")},
                                 {"QDPC_DRIVES=C=" + root.str()}));
    }
    // Sends messages and pauses to the recording screen. The pauses are then only logged as calls
    // and the machine's clock stands still; tests that skip this step measure the pauses on that
    // clock instead.
    void on_screen() {
        fs.console_mode = false;
        fs.screen = &screen;
    }
    int count(const std::string& call) const {
        int n = 0;
        // The whole call text must match, so a message with another window number or label is not
        // counted.
        for (const std::string& c : screen.calls) n += c == call;
        return n;
    }
};

TEST_F(BusyWaitTest, HeldFileIsTriedTwelveTimesThenDenied) {
    ASSERT_EQ(holder.ask("hold C:\\QD\\QD1.QDX 11"), "0");   // write, deny all
    on_screen();
    uint32_t start = dos::hundredths_since_midnight();
    dos::Handle h = 0;
    qd::Status st = qd::store::busy_wait_open(fs, "C:\\QD\\qd1.qdx", "[qd1]", dos::kRead, h);
    EXPECT_EQ(st, qd::kOpenDenied);
    // The third argument of busy_wait_open, "[qd1]", appears as given at the end of the busy text.
    const std::string busy = "show 0 0 3 [Index list is busy; Please wait or press a key to cancel. [qd1]]";
    EXPECT_EQ(count(busy), 12);
    EXPECT_EQ(count("wait 500"), 12);
    EXPECT_EQ(count("clear 0"), 12);
    EXPECT_EQ(dos::hundredths_since_midnight() - start, 0u) << "the screen's pause is the port's";
}

TEST_F(BusyWaitTest, OpenSucceedsOnceTheHolderLetsGo) {
    ASSERT_EQ(holder.ask("hold C:\\QD\\QD1.QDX 11"), "0");
    dos::Handle h = 0;
    // Console mode: the pauses run on the machine's (virtual) clock.
    uint32_t start = dos::hundredths_since_midnight();
    EXPECT_EQ(qd::store::busy_wait_open(fs, "C:\\QD\\qd1.qdx", "[qd1]", dos::kRead, h), qd::kOpenDenied);
    // 12 pauses of 500 hundredths make 6000, so a pause follows the last refused attempt too.
    EXPECT_EQ(dos::hundredths_since_midnight() - start, 6000u);
    ASSERT_EQ(holder.ask("release"), "0");
    EXPECT_EQ(qd::store::busy_wait_open(fs, "C:\\QD\\qd1.qdx", "[qd1]", dos::kRead, h), qd::kStatusOk);
    // The handle has to be closed here, because the holder's next open denies all sharing and
    // would itself be refused.
    EXPECT_EQ(dos::close_file(h), 0);
    // The control record's reader waits the same way.
    ASSERT_EQ(holder.ask("hold C:\\QD\\QD1.QDX 11"), "0");
    qd::store::ControlRecord rec;
    EXPECT_EQ(qd::store::read_control_record(fs, "C:\\QD\\", rec), qd::store::RecordResult::kFailed);
    ASSERT_EQ(holder.ask("release"), "0");
    EXPECT_EQ(qd::store::read_control_record(fs, "C:\\QD\\", rec), qd::store::RecordResult::kOk);
    EXPECT_EQ(rec.bytes[0], 'r');
    // In network mode its writer waits as well (without, it fails at once).
    qd::store::cr_set(rec, qd::store::Cw::control_word, 0x0008);
    ASSERT_EQ(holder.ask("hold C:\\QD\\QD1.QDX 11"), "0");
    start = dos::hundredths_since_midnight();
    // The file still holds 'r' bytes (0x72), which lack bit 0x08; the bit that makes the writer
    // wait is the one just set in the record in memory.
    EXPECT_EQ(qd::store::write_control_record(fs, "C:\\QD\\", rec), qd::store::RecordResult::kFailed);
    EXPECT_EQ(dos::hundredths_since_midnight() - start, 6000u);
    EXPECT_EQ(qdtest::read_file(root.path() / "QD" / "qd1.qdx"), std::string(200, 'r'));
    ASSERT_EQ(holder.ask("release"), "0");
    EXPECT_EQ(qd::store::write_control_record(fs, "C:\\QD\\", rec), qd::store::RecordResult::kOk);
    // The word is stored low byte first, so 0x0008 becomes 08 00. The explicit length of 2 keeps
    // the zero byte in the expected string.
    EXPECT_EQ(qdtest::read_file(root.path() / "QD" / "qd1.qdx").substr(qd::store::word_offset(qd::store::Cw::control_word), 2),
              std::string("\x08\x00", 2));
}

TEST_F(BusyWaitTest, CompatibleHolderDoesNotWaitAndOtherErrorsReturnAtOnce) {
    ASSERT_EQ(holder.ask("hold C:\\QD\\QD1.QDX 40"), "0");   // read, deny none
    on_screen();
    dos::Handle h = 0;
    EXPECT_EQ(qd::store::busy_wait_open(fs, "C:\\QD\\qd1.qdx", "[qd1]", dos::kRead, h), qd::kStatusOk);
    dos::close_file(h);
    EXPECT_EQ(qd::store::busy_wait_open(fs, "C:\\QD\\gone.qdx", "[qd1]", dos::kRead, h), qd::kOpenNotFound);
    // Access code 7 is not a valid DOS open mode, so this is refused for a reason that waiting
    // cannot cure.
    EXPECT_EQ(qd::store::busy_wait_open(fs, "C:\\QD\\qd1.qdx", "[qd1]", 0x07, h), qd::kOpenBadMode);
    EXPECT_TRUE(screen.calls.empty());
}

TEST_F(BusyWaitTest, WaitingKeyShortensEveryPause) {
    ASSERT_EQ(holder.ask("hold C:\\QD\\QD1.QDX 11"), "0");
    // The key is never read, so it is still waiting at the next pause and cuts that one short too:
    // under 100 hundredths in all instead of 6000. The attempts still end in a denial.
    dos::script_keys("x");
    uint32_t start = dos::hundredths_since_midnight();
    dos::Handle h = 0;
    EXPECT_EQ(qd::store::busy_wait_open(fs, "C:\\QD\\qd1.qdx", "[qd1]", dos::kRead, h), qd::kOpenDenied);
    EXPECT_LT(dos::hundredths_since_midnight() - start, 100u);
    EXPECT_TRUE(dos::console_input_waiting()) << "the key stays for the caller";
}

TEST_F(BusyWaitTest, DeleteWaitsWhileTheFileIsOpenElsewhere) {
    qdtest::write_file(root.path() / "QD" / "qd12.qdx", "list");
    // Sharing that lets a second reader in is still enough to block a delete.
    ASSERT_EQ(holder.ask("hold C:\\QD\\QD12.QDX 40"), "0");
    on_screen();
    EXPECT_FALSE(qd::store::busy_wait_delete(fs, "C:\\QD\\qd12.qdx"));
    EXPECT_TRUE(std::filesystem::exists(root.path() / "QD" / "qd12.qdx"));
    // No label is passed to busy_wait_delete; the "[qd12]" in the text comes from the name of the
    // file being deleted.
    const std::string busy = "show 0 0 3 [" + qd::fetch_message(90, qd::Msg::Busy) + " [qd12]]";
    EXPECT_EQ(count(busy), 12);
    ASSERT_EQ(holder.ask("release"), "0");
    screen.calls.clear();
    EXPECT_TRUE(qd::store::busy_wait_delete(fs, "C:\\QD\\qd12.qdx"));
    EXPECT_FALSE(std::filesystem::exists(root.path() / "QD" / "qd12.qdx"));
    EXPECT_EQ(count(busy), 0);
    // Any other error ends the wait at once, silently.
    screen.calls.clear();
    // The file is already gone, so the result is false without a single busy message.
    EXPECT_FALSE(qd::store::busy_wait_delete(fs, "C:\\QD\\qd12.qdx"));
    EXPECT_EQ(count(busy), 0);
}

}  // namespace
