#include "users/users_list.h"

#include <algorithm>
#include <functional>

#include "core/dos_path.h"
#include "core/file_layer.h"
#include "core/file_names.h"
#include "core/frame_state.h"
#include "core/messages.h"
#include "store/activity.h"
#include "store/busy_wait.h"
#include "store/state_letter.h"
#include "store/store_state.h"
#include "store/users_file.h"
#include "users/names.h"
#include "ui/messages.h"

namespace qd::users {

// The file's bytes are the store's; this module changes it as its lists.
using store::UserEntry;
using store::UsersFile;
using store::encode_users_file;
using store::kAdminNameMax;
using store::load_users_file;

namespace {

constexpr size_t kNameMax = 255;
constexpr size_t kGroupsMax = 255;    // a group number is one byte
constexpr size_t kUsersMax = 0xFFFF;  // a slot is a 16-bit position

struct Names {
    std::string list;   // path + qd12.qdx
    std::string temp;   // path + qd12tpd.qdx
};

Names names_of(std::string_view path) {
    return {file_in(path, kUsersFileName), file_in(path, kUsersReplacementName)};
}

std::string cut_name(std::string_view name) { return std::string(name.substr(0, kNameMax)); }

// Position from 1 of the first user (or group) whose name compares equal; 0 for none.
size_t user_position(const UsersFile& f, std::string_view name) {
    for (size_t i = 0; i < f.users.size(); ++i)
        if (same_name(f.users[i].name, name)) return i + 1;
    return 0;
}
size_t group_position(const UsersFile& f, std::string_view name) {
    for (size_t i = 0; i < f.groups.size(); ++i)
        if (same_name(f.groups[i], name)) return i + 1;
    return 0;
}

// The start of a read: wait for a free list, then it must be a, b or z.
Status ready_to_read(FrameState& fs, store::StoreState& ss, std::string_view path) {
    if (store::wait_for_free_index_list(fs, ss, path) != kStatusOk) return kStatusBusy;
    int state = 0;
    std::string message;
    if (store::query_state(fs, ss, path, state, message) != kStatusOk || !store::lists_readable(state)) return kStatusBusy;
    return kStatusOk;
}

void switch_letter(FrameState& fs, store::StoreState& ss, std::string_view path, int from, int to,
                   Status& status) {
    std::string message;
    status = store::switch_state(fs, ss, path, from, to, message);
}

// Writes the bytes as a new file; 0, or 2 after the file error was shown.
Status write_temp(FrameState& fs, const std::string& name, const std::string& bytes) {
    OpenFile h;
    if (fl_create(fs, name, 0, h) != kStatusOk) {
        ui::show_file_error(fs, kFileNotSaved, name);
        return kStatusReported;
    }
    Status st = kStatusOk;
    size_t done = 0;
    while (st == kStatusOk && done < bytes.size()) {
        uint16_t piece = static_cast<uint16_t>(std::min<size_t>(bytes.size() - done, 4096));
        uint16_t written = 0;
        if (fl_write(fs, h, bytes.data() + done, piece, written) != kStatusOk || written != piece) st = kStatusReported;
        done += written;
    }
    if (h.close() != kStatusOk) st = kStatusReported;
    if (st != kStatusOk) ui::show_file_error(fs, kFileNotSaved, name);
    return st;
}

// Every change: under state letter n, the list read whole, changed in
// memory, written to the copy, the old list deleted and the copy renamed
// into its place; the letter goes back to a whatever happened. A list that
// is damaged is never the base of a change.
Status replace_users_list(FrameState& fs, store::StoreState& ss, std::string_view path,
                          const std::function<Status(UsersFile&)>& change) {
    if (store::wait_for_free_index_list(fs, ss, path) != kStatusOk) return kStatusBusy;
    Status switched = kStatusOk;
    switch_letter(fs, ss, path, store::kStateFree, store::kStateUsersReplacing, switched);
    if (switched != kStatusOk) return kStatusBusy;
    // While it runs the change holds the state file: a look tells it from a
    // change that stopped at n.
    OpenFile running;
    store::hold_state_file(fs, path, running);

    const Names n = names_of(path);
    UsersFile file;
    Status status = load_users_file(fs, n.list, file);
    if (status == kStatusOk) status = change(file);
    bool write = status == kStatusOk;
    std::string bytes;
    if (write && !encode_users_file(file, bytes)) {
        // Only a list grown past what its 16-bit offsets address gets here.
        ui::show_file_error(fs, kFileNotSaved, n.temp);
        status = kStatusReported;
        write = false;
    }
    if (write) {
        status = write_temp(fs, n.temp, bytes);
        if (status == kStatusOk) {
            if (!store::busy_wait_delete(fs, n.list)) {
                // A reader kept the list open for the whole wait: the old
                // list stays in force.
                ui::show_file_error(fs, kFileNotSaved, n.list);
                status = kStatusReported;
            } else if (fl_rename(fs, n.temp, n.list) != kStatusOk) {
                ui::show_file_error(fs, kFileNotSaved, n.list);
                return kStatusReported;   // letter n stays: the next start puts the copy in place
            }
        }
        if (status != kStatusOk) store::busy_wait_delete(fs, n.temp);
    }
    Status back = kStatusOk;
    running.close();
    switch_letter(fs, ss, path, store::kStateUsersReplacing, store::kStateFree, back);
    return status;
}

}  // namespace

Status list_users(FrameState& fs, store::StoreState& ss, std::string_view path, std::string_view group,
                  NameList& names) {
    names.clear();
    Status st = ready_to_read(fs, ss, path);
    if (st != kStatusOk) return st;
    UsersFile f;
    if (load_users_file(fs, names_of(path).list, f) != kStatusOk) return kStatusReported;
    size_t g = 0;
    if (!group.empty() && (g = group_position(f, group)) == 0) return kStatusBadGroup;
    for (const UserEntry& u : f.users) {
        if (u.name.empty()) continue;
        if (g != 0 && std::find(u.groups.begin(), u.groups.end(), g) == u.groups.end()) continue;
        if (names.size() == kNameListMax) break;
        names.push_back(u.name);
    }
    return kStatusOk;
}

Status list_groups(FrameState& fs, store::StoreState& ss, std::string_view path, std::string_view user,
                   NameList& names) {
    names.clear();
    Status st = ready_to_read(fs, ss, path);
    if (st != kStatusOk) return st;
    UsersFile f;
    if (load_users_file(fs, names_of(path).list, f) != kStatusOk) return kStatusReported;
    bool in_set[256] = {};
    if (user.empty()) {
        std::fill(in_set + 1, in_set + 256, true);
    } else {
        size_t p = user_position(f, user);
        if (p == 0) return kStatusBadUser;
        for (uint8_t g : f.users[p - 1].groups) in_set[g] = true;
    }
    for (size_t i = 0; i < f.groups.size() && i < kGroupsMax; ++i) {
        if (!in_set[i + 1]) continue;
        if (names.size() == kNameListMax) break;
        names.push_back(f.groups[i]);
    }
    return kStatusOk;
}

Status find_user(FrameState& fs, store::StoreState& ss, std::string_view path, std::string_view user) {
    int state = 0;
    std::string message;
    store::query_state(fs, ss, path, state, message);
    if (state == store::kStateUsersReplacing) return kStatusGroupsRenewing;
    UsersFile f;
    if (load_users_file(fs, names_of(path).list, f) != kStatusOk) return kStatusReported;
    return user_position(f, user) != 0 ? kStatusOk : kStatusBadUser;
}

Status set_administrator(FrameState& fs, store::StoreState& ss, std::string_view path, std::string_view name) {
    return replace_users_list(fs, ss, path, [&](UsersFile& f) {
        f.administrator = std::string(name.substr(0, kAdminNameMax));
        return kStatusOk;
    });
}

Status add_user(FrameState& fs, store::StoreState& ss, std::string_view path, std::string_view name) {
    return replace_users_list(fs, ss, path, [&](UsersFile& f) {
        if (user_position(f, name) != 0) return kStatusUserExists;
        if (f.users.size() >= kUsersMax) return kStatusTooManyGroups;
        f.users.push_back({cut_name(name), {}});
        return kStatusOk;
    });
}

Status delete_user(FrameState& fs, store::StoreState& ss, std::string_view path, std::string_view name) {
    return replace_users_list(fs, ss, path, [&](UsersFile& f) {
        size_t p = user_position(f, name);
        // The administrator, named in the header and standing in the list, stays.
        if (p != 0 && same_name(f.administrator, name)) return kStatusBadAdministrator;
        if (p == 0) return kStatusBadUser;
        f.users.erase(f.users.begin() + static_cast<long>(p - 1));
        return kStatusOk;
    });
}

Status add_group(FrameState& fs, store::StoreState& ss, std::string_view path, std::string_view name) {
    return replace_users_list(fs, ss, path, [&](UsersFile& f) {
        if (group_position(f, name) != 0) return kStatusGroupExists;
        if (f.groups.size() >= kGroupsMax) return kStatusTooManyGroups;
        f.groups.push_back(cut_name(name));
        return kStatusOk;
    });
}

Status delete_group(FrameState& fs, store::StoreState& ss, std::string_view path, std::string_view name) {
    return replace_users_list(fs, ss, path, [&](UsersFile& f) {
        size_t g = group_position(f, name);
        if (g == 0) return kStatusBadGroup;
        f.groups.erase(f.groups.begin() + static_cast<long>(g - 1));
        // In the same replacement as the group itself: no list is ever left
        // whose numbers name the wrong groups.
        for (UserEntry& u : f.users) {
            std::vector<uint8_t> kept;
            for (uint8_t n : u.groups) {
                if (n == g) continue;
                kept.push_back(n > g ? static_cast<uint8_t>(n - 1) : n);
            }
            u.groups = std::move(kept);
        }
        return kStatusOk;
    });
}

Status add_member(FrameState& fs, store::StoreState& ss, std::string_view path, std::string_view user,
                  std::string_view group) {
    return replace_users_list(fs, ss, path, [&](UsersFile& f) {
        size_t g = group_position(f, group);
        if (g == 0 || g > kGroupsMax) return kStatusBadGroup;
        size_t p = user_position(f, user);
        if (p == 0) return kStatusBadUser;
        std::vector<uint8_t>& groups = f.users[p - 1].groups;
        if (std::find(groups.begin(), groups.end(), g) != groups.end()) return kStatusGroupExists;
        if (groups.size() >= kGroupsMax) return kStatusTooManyGroups;
        groups.push_back(static_cast<uint8_t>(g));
        return kStatusOk;
    });
}

Status remove_member(FrameState& fs, store::StoreState& ss, std::string_view path, std::string_view user,
                     std::string_view group) {
    return replace_users_list(fs, ss, path, [&](UsersFile& f) {
        size_t g = group_position(f, group);
        if (g == 0) return kStatusBadGroup;
        size_t p = user_position(f, user);
        if (p == 0) return kStatusBadUser;
        std::vector<uint8_t>& groups = f.users[p - 1].groups;
        groups.erase(std::remove(groups.begin(), groups.end(), g), groups.end());
        return kStatusOk;
    });
}

Status recover_users_list(FrameState& fs, store::StoreState& ss, std::string_view path) {
    if (store::wait_for_free_index_list(fs, ss, path) == store::kStateFileMissing) return store::kStateFileMissing;
    int state = 0;
    std::string message;
    if (store::query_state(fs, ss, path, state, message) == store::kStateFileMissing) return store::kStateFileMissing;
    if (state != store::kStateUsersReplacing) return kStatusOk;
    const Names n = names_of(path);
    dos::FindData fd;
    if (fl_find_first(fs, n.list, 0, fd) == kStatusOk) {
        // Interrupted before the old list was deleted: it is still in force.
        store::busy_wait_delete(fs, n.temp);
    } else if (fl_rename(fs, n.temp, n.list) != kStatusOk) {
        // Neither copy can be put in place: the letter stays, so the list
        // is not taken for sound.
        ui::show_file_error(fs, kFileNotSaved, n.list);
        return kStatusOk;
    }
    Status back = kStatusOk;
    switch_letter(fs, ss, path, store::kStateUsersReplacing, store::kStateFree, back);
    return kStatusOk;
}

}  // namespace qd::users
