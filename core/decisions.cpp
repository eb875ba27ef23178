/*
 * Lets the core wait and ask without knowing who answers. BoundedWait repeats pauses through the
 * frame's Decisions object until its limit is used up, and decisions_of falls back to a stateless
 * script object, whose pauses run on idle_for.
 */
#include "core/decisions.h"

#include "core/frame_state.h"
#include "platform/dos.h"

namespace qd {
namespace {

constexpr uint32_t kHundredthsPerDay = 24u * 60u * 60u * 100u;

// A script's answers: nobody to show anything to, no key to wait for.
class ScriptDecisions final : public Decisions {
public:
    void waiting(FrameState&, WaitKind, std::string_view) override {}
    bool pause(FrameState&, uint16_t hundredths, bool) override {
        idle_for(hundredths);
        return false;
    }
    void wait_over(FrameState&) override {}
    bool go_on_with_own_record(FrameState&, std::string_view, std::string_view, uint8_t, uint8_t) override {
        return false;
    }
    void failed_call(FrameState&) override {}
    void tell_message(FrameState&, std::string_view) override {}
    void tell_file_error(FrameState&, int, std::string_view, bool) override {}
    void tell_progress(FrameState&, std::string_view) override {}
    bool retry_drive(FrameState&, std::string_view) override { return false; }
};

}  // namespace

void idle_for(uint16_t hundredths) {
    const uint32_t start = dos::hundredths_since_midnight();
    for (;;) {
        uint32_t now = dos::hundredths_since_midnight();
        // The clock restarts at midnight: from 8639990 to 5 gives 5 + 8640000 - 8639990 = 15
        // hundredths.
        uint32_t passed = now >= start ? now - start : now + kHundredthsPerDay - start;
        if (passed >= hundredths) return;
        uint32_t left = hundredths - passed;
        // Short slices keep the overshoot small, since the clock is read again after each.
        dos::idle(static_cast<uint16_t>(left < 10 ? left : 10));
    }
}

// The limit is asked for once, here; a later change by the program does not reach this wait.
BoundedWait::BoundedWait(FrameState& fs, WaitKind kind, uint16_t pause)
    : fs_(fs), kind_(kind), pause_(pause), limit_(decisions_of(fs).wait_limit(kind)) {}

bool BoundedWait::pause_again(std::string_view text, bool key_gives_up) {
    if (waited_ >= limit_) return false;
    Decisions& d = decisions_of(fs_);
    d.waiting(fs_, kind_, text);
    // With a limit of 1200 and pauses of 500 the third is cut to 200, and the answer is then
    // false.
    uint16_t now = limit_ - waited_ < pause_ ? static_cast<uint16_t>(limit_ - waited_) : pause_;
    // A key that merely shortens the pause still has the full pause counted; one that gives up
    // leaves waited_ unchanged.
    if (d.pause(fs_, now, key_gives_up) && key_gives_up) {
        given_up_ = true;
        return false;
    }
    // An unbounded wait counts nothing.
    if (limit_ != kWaitUnbounded) waited_ += now;
    return waited_ < limit_;
}

Decisions& decisions_of(FrameState& fs) {
    static ScriptDecisions script;
    return fs.decisions != nullptr ? *fs.decisions : script;
}

}  // namespace qd
