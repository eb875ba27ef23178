// The host's groups and the group access of files, for an index list that
// the users of one group share (each workstation a login of its own): the
// set-up tools give its directories and files to the group, the checker
// asks whether the group can write them. Host paths in UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dos::host {

// GROUP by name or number. False, with why, when the host has no such group.
bool find_group(std::string_view group, uint32_t& gid, std::string& why);
// The group's name, or its number when it has no entry.
std::string group_name(uint32_t gid);
// Whether this process may give a file it owns to the group: it is root or
// a member.
bool may_give_to_group(uint32_t gid);

// A directory or regular file as the host keeps it; symbolic links are not
// followed (a link is neither).
struct HostEntry {
    bool exists = false;
    bool is_dir = false;
    bool is_file = false;
    uint32_t uid = 0, gid = 0;
    uint32_t mode = 0;   // the permission bits, set-ID and sticky bits included
};
bool host_entry(const std::string& path, HostEntry& entry);
// Whether the members of group `gid` can write the entry: its group is
// theirs and may write, or everybody may.
bool group_may_write(const HostEntry& entry, uint32_t gid);
std::string user_name(uint32_t uid);
// The effective user of this process.
uint32_t process_uid();

// Gives the directory or regular file at `path` to group `gid` and adds the
// permission bits `add` to its mode (nothing else changes). A symbolic link
// is refused, never followed, so a link put in a shared directory cannot
// hand another file to the group. False, with why, when the host refuses.
bool give_to_group(const std::string& path, uint32_t gid, uint32_t add, std::string& why);

}  // namespace dos::host
