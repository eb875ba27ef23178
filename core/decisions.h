// What the core and the store cannot decide themselves while they work: a
// wait that someone may want to see or give up, a question the utility asks of
// the user, a drive that is not ready. The program that runs them answers
// (qdutil on its console and screen, the command-line tools by their
// options); the core and the store show nothing, read no key and end
// nothing. The frame state carries the program's answers to every module.
//
// With none installed, everything is decided as a script would: nothing is
// shown and no bell sounds, a pause idles its whole time, no key ends it, the question about the user's
// own record is answered no, and a drive that is not ready is given up.
#pragma once

#include <cstdint>
#include <string_view>

namespace qd {

struct FrameState;

// Which wait is pausing.
enum class WaitKind : uint8_t {
    kSharedFile,     // a file held by another program in a conflicting mode (the busy text)
    kIndexListBusy,  // the index list being changed, or a removal still held by another run
    kIndexListHeld,  // the index list in state m: held by another program for a while
};

// The standard bound of a wait: 12 pauses of 500 hundredths. State m has
// none (a key gives the start up).
constexpr uint32_t kStandardWaitLimit = 6000;
constexpr uint32_t kWaitUnbounded = UINT32_MAX;

class Decisions {
public:
    virtual ~Decisions() = default;

    // A wait is about to pause between two tries; `text` is the busy text of
    // a shared file's wait (empty for the index list's).
    virtual void waiting(FrameState& fs, WaitKind kind, std::string_view text) = 0;
    // The pause between two tries, `hundredths` long. true when a key ended
    // it: with `key_gives_up` the key is taken and the wait given up; without,
    // the pause ends early and the key stays for whoever reads next.
    virtual bool pause(FrameState& fs, uint16_t hundredths, bool key_gives_up) = 0;
    // A wait of a shared file's delete is over (what it showed goes).
    virtual void wait_over(FrameState& fs) = 0;
    // How long a wait of this kind goes on, in hundredths: the standard bound
    // unless the program sets another (0: one try and no pause).
    virtual uint32_t wait_limit(WaitKind kind) const {
        return kind == WaitKind::kIndexListHeld ? kWaitUnbounded : kStandardWaitLimit;
    }

    // This user's own activity record is there (a run elsewhere,
    // or one that ended abnormally). `said` is what the utility shows first,
    // `question` the question; true to go on.
    virtual bool go_on_with_own_record(FrameState& fs, std::string_view said, std::string_view question,
                                       uint8_t yes_low, uint8_t yes_high) = 0;

    // A utility of this user's slot of `activity_file` is running (its
    // record shows a sign of life): true to take the record over as a
    // second workstation does (the running one ends at its next
    // operation), which is what qdutil does.
    virtual bool take_over_running_utility(FrameState&, std::string_view /*activity_file*/, uint16_t /*slot*/) {
        return true;
    }
    // A file operation failed (the utility sounds the bell).
    virtual void failed_call(FrameState& fs) = 0;

    // What the utility shows at this point of a store operation, which returns
    // its result all the same: a message (show_message), a file
    // error of a kind of core/messages.h on row 1 (`as_line`: the report
    // written as a line of the standard output, going on, as a removal
    // reports), the busy status of the status reporter, and the progress
    // line of the batch files.
    virtual void tell_message(FrameState& fs, std::string_view text) = 0;
    virtual void tell_file_error(FrameState& fs, int kind, std::string_view file, bool as_line) = 0;
    virtual void tell_progress(FrameState& fs, std::string_view text) = 0;

    // A critical error (a drive not ready): true to try again. `prompt` is
    // the drive prompt of the screen texts.
    virtual bool retry_drive(FrameState& fs, std::string_view prompt) = 0;
};

// One wait under the program's bound: a try, and after each try that meets
// the wait `pause_again`, which tells the program, pauses and counts. The
// last pause is cut to end at the bound; the standard bound gives its
// 12 tries and 12 pauses.
class BoundedWait {
public:
    BoundedWait(FrameState& fs, WaitKind kind, uint16_t pause = 500);
    // false without a pause when the bound is reached; else tells the
    // program with `text`, pauses, and answers whether another try fits.
    // With `key_gives_up` a key that ends the pause gives the wait up
    // (`given_up()`).
    bool pause_again(std::string_view text = {}, bool key_gives_up = false);
    bool given_up() const { return given_up_; }
    uint32_t waited() const { return waited_; }

private:
    FrameState& fs_;
    WaitKind kind_;
    uint16_t pause_;
    uint32_t limit_;
    uint32_t waited_ = 0;
    bool given_up_ = false;
};

// A pause of `hundredths` that no key ends (the script's pause).
void idle_for(uint16_t hundredths);

// The decisions of the frame state, or the script's when none is installed.
Decisions& decisions_of(FrameState& fs);

}  // namespace qd
