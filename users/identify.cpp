/*
 * Finds out who is working and decides whether the run may go on under that name. The name comes
 * from the network shell, the machine name or the console and is then matched against the
 * administrator and the users list. The results gather in one UserRun: switches and name first,
 * then the user's slot, which the activity registration needs. The start-up function at the end
 * calls the steps in that order.
 */
#include "users/identify.h"

#include "core/dos_path.h"
#include "core/file_names.h"
#include "core/frame_state.h"
#include "core/messages.h"
#include "platform/dos.h"
#include "store/locate.h"
#include "store/state_letter.h"
#include "store/store_state.h"
#include "store/users_file.h"
#include "users/names.h"
#include "users/users_list.h"
#include "ui/messages.h"

namespace qd::users {

using store::UsersFile;
using store::load_users_file;
using store::read_users_file;

namespace {

// A line typed at the console, at most `max` characters kept.
std::string read_console_line(size_t max) {
    std::string line;
    for (;;) {
        int c = dos::console_read();
        if (c < 0 || c == '\r' || c == '\n') break;
        // Characters past the limit are still read but not kept, so the rest of a long line does
        // not spill into the next read.
        if (line.size() < max) line += static_cast<char>(c);
    }
    return line;
}

std::string limited(std::string name) {
    if (name.size() > kUserNameMax) name.resize(kUserNameMax);
    return name;
}

}  // namespace

NameSources platform_name_sources() { return {&dos::network_shell_login, &dos::machine_name}; }

Status resolve_user_name(FrameState& fs, store::StoreState& ss, std::string_view path, UserRun& run,
                         const NameSources& sources) {
    Status status = kStatusOk;
    if (store::peek_switches(fs, path, run.switches) != store::RecordResult::kOk) {
        ui::show_message(fs, fetch_message(90, Msg::IndexNotFound));
        // The status is only remembered here: the function goes on, so own_user is set after a
        // failed read too.
        status = kStatusReported;
    }
    if (!run.switches.network_mode) {
        run.own_user = std::string(kSingleOperator);
        return status;
    }
    // The workstation's network software: VINES and a LAN driver have no
    // counterpart on this machine and find nothing; the shell answers with
    // the host login, the machine-name service with the host name.
    std::string name;
    if (sources.network_shell) name = clean_name(sources.network_shell());
    // Asked only when the shell gave nothing that survives clean_name; a null source is passed
    // over.
    if (name.empty() && sources.machine_name && dos::settings().dos_major >= 3)
        name = clean_name(sources.machine_name());
    if (name.empty()) {
        dos::console_write("\n");
        dos::console_write(fetch_message(90, Msg::EnterUserName));
        name = clean_name(read_console_line(kUserNameMax));
    }
    run.own_user = limited(name);
    return status;
}

Status announce_user_name(FrameState& fs, store::StoreState& ss, std::string_view path, UserRun& run,
                          const NameSources& sources) {
    Status status = resolve_user_name(fs, ss, path, run, sources);
    if (run.own_user != kSingleOperator)
        dos::console_write(fetch_message(90, Msg::YourUserName) + "\"" + run.own_user + "\"\n");
    return status;
}

Status administrator_check(FrameState& fs, store::StoreState& ss, std::string_view path, std::string_view name,
                           uint16_t& own_slot) {
    int state = 0;
    std::string message;
    store::query_state(fs, ss, path, state, message);
    // Tested before the users file is read, so a list under replacement is not reported as
    // unreadable or as having another administrator.
    if (state == store::kStateUsersReplacing) return kStatusGroupsRenewing;
    UsersFile f;
    if (read_users_file(fs, directory_form(path), f) != kStatusOk) return kStatusReported;
    // A listed user who is not the administrator ends here, and own_slot changes only when both
    // tests pass. With administrator "BERT" and users "Anna" and "Bert", the name "bert" matches
    // both times and gives slot 1.
    if (!same_name(f.administrator, name)) return kStatusBadAdministrator;
    for (size_t i = 0; i < f.users.size(); ++i) {
        if (same_name(f.users[i].name, name)) {
            own_slot = static_cast<uint16_t>(i);
            return kStatusOk;
        }
    }
    return kStatusNotFound;
}

store::ActivityPeers activity_peers(FrameState& fs, store::StoreState& ss, const UserRun& run) {
    store::ActivityPeers p;
    p.network_mode = run.switches.network_mode;
    p.yes_low = run.switches.yes_low;
    p.yes_high = run.switches.yes_high;
    p.own_user = run.own_user;
    std::string dir = directory_form(ss.current_path);
    FrameState* f = &fs;
    // The lambda keeps its own copy of the directory but only a pointer to the frame state, so fs
    // must outlive the returned peers, and a later change of ss.current_path does not reach it.
    // Each call loads the users file anew.
    p.slot_user = [f, dir](uint16_t slot, std::string& name) {
        UsersFile list;
        // A damaged list still names the users it holds soundly.
        load_users_file(*f, file_in(dir, kUsersFileName), list, false);
        if (slot >= list.users.size()) return false;
        name = list.users[slot].name;
        return true;
    };
    p.same_name = [](std::string_view a, std::string_view b) { return same_name(a, b); };
    return p;
}

Status register_run_activity(FrameState& fs, store::StoreState& ss, UserRun& run, char letter, bool check_others) {
    return store::register_activity(fs, ss.current_path, run.activity, activity_peers(fs, ss, run), letter,
                                    check_others);
}

Status identify_user_at_start(FrameState& fs, store::StoreState& ss, std::string_view path, UserRun& run,
                              const NameSources& sources) {
    // The whole identification works on the path it is given, and this
    // run's activity is registered by it until start-up names the list found.
    store::set_current_path(ss, path);
    // A list without a state file ends the start before anything is said.
    if (recover_users_list(fs, ss, path) == store::kStateFileMissing) return store::kStateFileMissing;
    Status st = announce_user_name(fs, ss, path, run, sources);
    if (st != kStatusOk) return st;
    // Must follow the announcement, which is silent for kSingleOperator but would print the new
    // name. The administrator check and the activity registration below work with the new one.
    if (run.own_user == kSingleOperator) run.own_user = std::string(kDefaultOperator);
    fs.user_name = run.own_user;
    st = administrator_check(fs, ss, path, run.own_user, run.activity.own_slot);
    if (st != kStatusOk) return st;
    return register_run_activity(fs, ss, run, 'u', true);
}

}  // namespace qd::users
