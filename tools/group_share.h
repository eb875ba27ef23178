// An index list shared by the users of one host group, each working at a
// workstation of their own: its directory belongs to the group, may be
// written by it and is set-group-ID (so what a workstation makes there -
// a removal list, a renamed state file, a replaced users list, word files -
// stays the group's), and the suite's files in it belong to the group, those
// the workstations change writable by it (core/file_names.h). Host paths.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qd::tools {

struct ShareGroup {
    uint32_t gid = 0;
    std::string name;
};

// GROUP (a name or a number) as the host has it, and whether this process
// may give its files to it. False, with why, otherwise.
bool share_group(const std::string& group, ShareGroup& out, std::string& why);

// The bits a shared directory and its files get.
constexpr uint32_t kSharedDirBits = 02070;     // the group's read, write, search; set-group-ID
constexpr uint32_t kWrittenFileBits = 0060;    // the group's read and write
constexpr uint32_t kReadFileBits = 0040;       // the group's read

// Gives `dir` and the suite's files directly in it to the group (other files
// and the directories below stay as they are); `changed` gets each path
// given, `bits` the group's bits each gets. False, with why, at the first the
// host refuses. With `dry_run` nothing is changed: `changed` and `bits` say
// what would be.
bool share_directory(const std::string& dir, const ShareGroup& group, std::vector<std::string>& changed,
                     std::string& why, bool dry_run = false, std::vector<uint32_t>* bits = nullptr);

}  // namespace qd::tools
