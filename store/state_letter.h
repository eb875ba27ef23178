// The state letter: the letter in the name of the state file qd7?.qdx, which
// every program of the suite switches by renaming to announce a change that
// takes longer than one write.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/messages.h"
#include "core/file_layer.h"
#include "core/status.h"

namespace qd {
struct FrameState;
}

namespace qd::store {

struct StoreState;

constexpr char kQueryOnly = ' ';
constexpr size_t kStateMessageMax = 90;

// A state is the letter's place in the alphabet, 1 = a .. 26 = z: what
// `state_file` reports and what the state file's name stores as its letter.
// These are the states this system tells apart; every other letter is some
// other program of the suite changing the index list.
constexpr int kStateFree = 1;              // a: any program may start a change
constexpr int kStateReadable = 2;          // b: the menu starts, lists may be read
constexpr int kStateHeld = 13;             // m: waited for at start, without a limit
constexpr int kStateUsersReplacing = 14;   // n: the users list is being replaced
constexpr int kStateRemovalMarked = 22;    // v: a removal's marks and record are written
constexpr int kStateCleanupOtherPath = 23; // w: the clean-up stopped, to be run on another path
constexpr int kStateCleanupStopped = 24;   // x: the clean-up stopped, to be run again
constexpr int kStateRemovalMarking = 25;   // y: a removal's list is written, marking under way
constexpr int kStateCleanupReadable = 26;  // z: the clean-up stopped; lists may still be read

// The state reported while more than one state file is there: with the
// message of a list being changed, and no switch is made.
constexpr int kStateUntrusted = 0;

// The letter of a state, in lower case as this system names its state
// files: 1 gives a. Only for 1 .. 26.
constexpr char letter_of_state(int state) { return static_cast<char>('a' + state - 1); }

// The states in which users and groups may be read, and in which the wait
// for a free index list ends.
constexpr bool lists_readable(int state) {
    return state == kStateFree || state == kStateReadable || state == kStateCleanupReadable;
}

// The states in which the utility starts on an index list: free, readable,
// or a removal it stopped itself and completes before anything else.
constexpr bool accepted_at_start(int state) {
    return state == kStateFree || state == kStateReadable || state == kStateRemovalMarked ||
           state == kStateRemovalMarking;
}

// A removal that was stopped, and is completed at the next start.
constexpr bool removal_stopped(int state) {
    return state == kStateRemovalMarked || state == kStateRemovalMarking;
}

// Status of a switch.
constexpr Status kSwitchRenameFailed = family_code(StatusFamily::kStateSwitch, 1);
constexpr Status kSwitchNotCurrent = family_code(StatusFamily::kStateSwitch, 3);
// Status of a query or a switch that found no state file to work on.
constexpr Status kStateFileMissing = family_code(StatusFamily::kStateQuery, 1);
// Status of a query while another run switches the letter: the search listed
// the state file and it had gone when looked at, each time it searched
// again. The state is given as kStateUntrusted with the message of a list
// being changed; a switch is refused as kSwitchNotCurrent.
constexpr Status kStateSwitching = family_code(StatusFamily::kStateQuery, 2);
// How often the state files are searched while one that was listed has gone.
constexpr int kStateSearchTries = 8;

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
inline bool is_state_file_name(std::string_view name) {
    char letter = 0;
    return state_letter_of(name, letter);
}

// Query (`to` blank): `state` and `message` of the state file of `path`.
// Switch (`to` not blank): renames qd7<from>.qdx to qd7<to>.qdx when the
// current letter is `from` (either case): 0, or kSwitchRenameFailed if the
// rename failed; another current letter (also one switched by another run
// between the look and the rename) leaves the file alone: kSwitchNotCurrent
// and the message naming `from`. A switch leaves `state` as it was; neither
// changes the run's current index-list path. A directory without a state
// file cannot be worked on: kStateFileMissing (a query gives state 0); the
// caller says so (qdutil ends). A letter being switched by another
// run while it is looked at: kStateSwitching (see there). More than one state
// file is a state no program can trust: the query gives state 0
// (kStateUntrusted) with the message of a list being changed, a switch is
// refused with kSwitchNotCurrent.
Status state_file(FrameState& fs, StoreState& ss, std::string_view path, char from, char to,
                  int& state, std::string& message, size_t max_message = kStateMessageMax);

// A switch named by states: from the letter of `from` to the letter of
// `to`, as state_file. The state of the store is left as it was.
Status switch_state(FrameState& fs, StoreState& ss, std::string_view path, int from, int to,
                    std::string& message);

// `dir` has a state file (one or more), by the search a query makes.
bool state_file_present(FrameState& fs, std::string_view dir);

// The state of the index list in `dir` by its state files alone: no switch,
// no end of the program. kStateUntrusted when
// there is no state file or more than one.
int peek_state(FrameState& fs, std::string_view dir);

// A change that runs longer than one step and has no file of its own to
// hold (the users list's replacement at letter n, a move of the list) holds
// the state file open for reading while it runs: a sign of life that ends
// with its process, however that ends. Nobody else opens a state file, and
// renaming one that is held is refused, so its letter stays while it is
// held; the holder lets it go before it switches the letter or deletes it.
// false when the list has no single state file or it cannot be opened.
bool hold_state_file(FrameState& fs, std::string_view dir, OpenFile& hold);
// Whether another run holds the state file of the list in `dir`: its change
// is alive. A state file nobody holds is no sign of life.
bool state_file_held(std::string_view dir);

// The query alone.
Status query_state(FrameState& fs, StoreState& ss, std::string_view path, int& state,
                   std::string& message);

}  // namespace qd::store
