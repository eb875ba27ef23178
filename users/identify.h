// Who is working: the user name from the workstation's network software (or
// asked for), the reserved names of a single PC, the administrator check
// against the index list's users list, and the start-up sequence that ties
// them to the activity file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/status.h"
#include "store/activity.h"
#include "store/control_record.h"

namespace qd {
struct FrameState;
}
namespace qd::store {
struct StoreState;
}

namespace qd::users {

// This run's user: the name, the switches read at start, its activity record.
struct UserRun {
    std::string own_user;           // at most 100 characters
    store::Switches switches;       // network mode and the yes characters, as read at start
    store::ActivityState activity;
};

// Where the name sources are asked (the platform's by default; tests give others).
struct NameSources {
    std::string (*network_shell)() = nullptr;
    std::string (*machine_name)() = nullptr;
};
NameSources platform_name_sources();

// The name of whoever works here. Network mode off: "single operator".
// Otherwise the first source that yields a name: the network shell, the
// machine name (DOS 3 and later), then the prompt on the console. 0, or 2
// when the control record could not be read (shown; the name is then
// "single operator" and the switches are 0).
Status resolve_user_name(FrameState& fs, store::StoreState& ss, std::string_view path, UserRun& run,
                         const NameSources& sources);
// resolve_user_name, then the name on the console unless it is "single operator".
Status announce_user_name(FrameState& fs, store::StoreState& ss, std::string_view path, UserRun& run,
                          const NameSources& sources);

// 0 the name is the administrator and stands in the users list (the own
// slot becomes its position from 0); 2 the users list cannot be read; 11
// the administrator is missing from the users; 13 the list is being
// replaced; 14 the name is not the administrator's.
Status administrator_check(FrameState& fs, store::StoreState& ss, std::string_view path, std::string_view name,
                           uint16_t& own_slot);

// What the activity file's check of other users needs, for this run.
store::ActivityPeers activity_peers(FrameState& fs, store::StoreState& ss, const UserRun& run);

// Registers `letter` for this run in the activity file of the current index list.
Status register_run_activity(FrameState& fs, store::StoreState& ss, UserRun& run, char letter, bool check_others);

// The start: an interrupted users-list replacement completed, the name
// announced ("single operator" becomes "default operator"), the
// administrator check, the activity registered with `u` and the check for
// other users. 0 when the run may go on; otherwise the status (1: its
// reason has been shown).
Status identify_user_at_start(FrameState& fs, store::StoreState& ss, std::string_view path, UserRun& run,
                              const NameSources& sources);

}  // namespace qd::users
