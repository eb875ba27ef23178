// The state letter: the letter in the name of the state file qd7?.qdx, which
// every program of the suite switches by renaming to announce a change that
// takes longer than one write.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/messages.h"
#include "core/status.h"

namespace qd {
struct FrameState;
}

namespace qd::store {

struct StoreState;

constexpr char kQueryOnly = ' ';
constexpr size_t kStateMessageMax = 90;

// The state reported while more than one state file is there: with the
// message of a list being changed, and no switch is made.
constexpr int kStateUntrusted = 0;

// Status of a switch.
constexpr Status kSwitchRenameFailed = Status{1};
constexpr Status kSwitchNotCurrent = Status{3};

struct StateInfo {
    int state;        // 1 = a .. 26 = z
    bool has_message;
    Msg message;
};
// The row of the letter table for a letter of either case; a character that
// is no letter gives state 0 and the busy message.
StateInfo state_of_letter(char letter);

// A state file is exactly qd7 + one letter + .qdx: its letter in upper
// case. False for anything else the search for qd7*.qdx returns (a stray
// qd7.qdx), which tells no state.
bool state_letter_of(std::string_view name, char& letter);

// Query (`to` blank): `state` and `message` of the state file of `path`.
// Switch (`to` not blank): renames qd7<from>.qdx to qd7<to>.qdx when the
// current letter is `from` (either case): 0, or 1 if the rename failed;
// another current letter leaves the file alone: 3 and the message naming
// `from`. A switch leaves `state` as it was. The path becomes the current
// index-list path first. A directory without a state file cannot be worked
// on: the console says so and the program ends with exit code 1. More than
// one state file is a state no program can trust: the query gives state 0
// (kStateUntrusted) with the message of a list being changed, a switch is
// refused with status 3.
Status state_file(FrameState& fs, StoreState& ss, std::string_view path, char from, char to,
                  int& state, std::string& message, size_t max_message = kStateMessageMax);

// The query alone.
Status query_state(FrameState& fs, StoreState& ss, std::string_view path, int& state,
                   std::string& message);

}  // namespace qd::store
