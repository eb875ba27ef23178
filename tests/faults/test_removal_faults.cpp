// Removing three files with the n-th file call failing (a full disk, a lost
// drive, a sharing violation) for n = 1, 2, 3 ... until the removal goes
// through, and crashed at each of its file calls: the next start always
// leaves either nothing removed or exactly the three, the count right and
// the letter a; a removal that did not happen is simply run again.
#include <cstdio>
#include <string>
#include <vector>

#include "fault_fixture.h"
#include "maintenance/remove_files.h"
#include "store/removal.h"

namespace {

using mtest::Cw;

class RemovalFaults : public ftest::FaultRunTest {
protected:
    void SetUp() override {
        ftest::FaultRunTest::SetUp();
        base_lengths = length_bytes();
        base_removed = disk_word(Cw::files_removed);
        for (size_t i = 0, picked = 0; i < base_lengths.size() && picked < 3; ++i)
            if (base_lengths[i] != 0) chosen.push_back(i), ++picked;
        ASSERT_EQ(chosen.size(), 3u);
    }

    qd::Status remove_three() {
        full_screen();
        dos::script_keys("\r6\r6\rRj");
        bool grid = false;
        return qd::maintenance::remove_files(rc.frame, ui, ss, rc.line46, grid);
    }

    // What the next start does: a removal the letter says is under way is completed.
    void next_start() {
        restart({});
        int state = 0;
        std::string message;
        ASSERT_EQ(qd::store::query_state(rc.frame, ss, ss.selected_path, state, message), qd::kStatusOk) << message;
        if (state == 25 || state == 22) {
            ss.state = state;
            EXPECT_EQ(qd::store::recover_removal(rc.frame, ss, state), qd::kStatusOk);
        }
    }

    bool removed() const {
        std::vector<int> want = base_lengths;
        for (size_t i : chosen) want[i] = 0;
        return length_bytes() == want && disk_word(Cw::files_removed) == base_removed + 3;
    }
    bool untouched() const {
        return length_bytes() == base_lengths && disk_word(Cw::files_removed) == base_removed;
    }

    // After the next start: one of the two outcomes, nothing left over; the
    // removal not made goes through when run again.
    void expect_whole(const std::string& when) {
        next_start();
        EXPECT_EQ(state_letter(), "a") << when;
        EXPECT_TRUE(removed() || untouched()) << when;
        // A list may stay beside letter a: written before the switch to y,
        // or its deletion failed at the end (which the run ignores); the
        // next removal writes it anew.
        expect_sound(when);
        if (untouched()) {
            EXPECT_EQ(remove_three(), qd::kStatusOk) << when;
            EXPECT_TRUE(removed()) << when;
        }
    }

    std::vector<int> base_lengths;
    uint16_t base_removed = 0;
    std::vector<size_t> chosen;
};

TEST_F(RemovalFaults, EveryFailingCallLeavesAWholeIndexList) {
    for (uint8_t fault : qdtest::kEveryFault) {
        uint32_t runs = qdtest::each_call_until_through(400, [&](uint32_t n) {
            std::string when = std::string(qdtest::fault_name(fault)) + " at call " + std::to_string(n);
            put_back();
            restart([&](dos::Settings& s) { with_fault(s, n, fault); });
            remove_three();
            bool fired = dos::fault_counts().fired;
            expect_whole(when);
            return fired;
        });
        std::printf("removal, %s: %u runs, each failing call recovered\n", qdtest::fault_name(fault), runs);
    }
}

TEST_F(RemovalFaults, PowerCutAtEveryCallLeavesAWholeIndexList) {
    uint32_t cuts = qdtest::each_call_until_through(400, [&](uint32_t n) {
        put_back();
        bool crashed = crashed_at(n, [this] { remove_three(); });
        expect_whole("power cut at call " + std::to_string(n));
        if (!crashed) {
            EXPECT_TRUE(removed());
        }
        return crashed;
    });
    std::printf("removal: %u power cuts, each recovered\n", cuts);
}

}  // namespace
