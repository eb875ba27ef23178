// A wait under the program's bound: how many tries and pauses each bound
// gives, and a key that gives an unbounded wait up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/decisions.h"
#include "core/frame_state.h"

namespace {

using qd::WaitKind;

// Counts what the wait tells and pauses; a set pause is ended by a key.
class CountingDecisions final : public qd::Decisions {
public:
    void waiting(qd::FrameState&, WaitKind, std::string_view) override { ++told; }
    bool pause(qd::FrameState&, uint16_t hundredths, bool) override {
        pauses.push_back(hundredths);
        return key_at != 0 && pauses.size() == key_at;
    }
    void wait_over(qd::FrameState&) override {}
    uint32_t wait_limit(WaitKind kind) const override {
        return limit == kStandardBound ? Decisions::wait_limit(kind) : limit;
    }
    bool go_on_with_own_record(qd::FrameState&, std::string_view, std::string_view, uint8_t, uint8_t) override {
        return false;
    }
    void failed_call(qd::FrameState&) override {}
    void tell_message(qd::FrameState&, std::string_view) override {}
    void tell_file_error(qd::FrameState&, int, std::string_view, bool) override {}
    void tell_progress(qd::FrameState&, std::string_view) override {}
    bool retry_drive(qd::FrameState&, std::string_view) override { return false; }

    static constexpr uint32_t kStandardBound = 1;   // ask the standard bound
    uint32_t limit = kStandardBound;
    size_t key_at = 0;   // the pause a key ends (from 1), 0: none
    int told = 0;
    std::vector<uint16_t> pauses;
};

// Tries until the wait says no more; the tries made.
int tries(qd::FrameState& fs, WaitKind kind, bool key_gives_up = false) {
    qd::BoundedWait wait(fs, kind);
    int n = 0;
    do ++n;
    while (wait.pause_again({}, key_gives_up) && n < 1000);
    return n;
}

TEST(BoundedWait, EachBoundGivesItsTriesAndPauses) {
    struct Case {
        uint32_t limit;
        WaitKind kind;
        int tries;
        std::vector<uint16_t> pauses;
    } cases[] = {
        // The standard bound: 12 tries, a pause after each.
        {CountingDecisions::kStandardBound, WaitKind::kSharedFile, 12, std::vector<uint16_t>(12, 500)},
        {CountingDecisions::kStandardBound, WaitKind::kIndexListBusy, 12, std::vector<uint16_t>(12, 500)},
        // --no-wait: one try, nothing told, no pause.
        {0, WaitKind::kSharedFile, 1, {}},
        {0, WaitKind::kIndexListHeld, 1, {}},
        // --wait 7: the last pause ends at the bound.
        {700, WaitKind::kIndexListHeld, 2, {500, 200}},
        {1000, WaitKind::kSharedFile, 2, {500, 500}},
    };
    for (const Case& c : cases) {
        CountingDecisions d;
        d.limit = c.limit;
        qd::FrameState fs;
        fs.decisions = &d;
        EXPECT_EQ(tries(fs, c.kind), c.tries) << c.limit;
        EXPECT_EQ(d.pauses, c.pauses) << c.limit;
        EXPECT_EQ(d.told, static_cast<int>(c.pauses.size())) << c.limit;
    }
}

TEST(BoundedWait, StateMHasNoBoundByThePartsAndAKeyGivesItUp) {
    CountingDecisions d;
    d.key_at = 40;   // far beyond the standard 12 pauses
    qd::FrameState fs;
    fs.decisions = &d;
    qd::BoundedWait wait(fs, WaitKind::kIndexListHeld);
    int n = 1;
    while (wait.pause_again({}, true)) ++n;
    EXPECT_EQ(n, 40);
    EXPECT_TRUE(wait.given_up());
    // A key that only shortens a pause gives nothing up.
    CountingDecisions shorter;
    shorter.key_at = 3;
    fs.decisions = &shorter;
    EXPECT_EQ(tries(fs, WaitKind::kSharedFile), 12);
}

}  // namespace
