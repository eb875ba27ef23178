/*
 * Resolves a group into a ShareGroup, whose gid share_directory then applies to the directory
 * first and to the suite's files in it after. A refusal midway stops the walk and rolls nothing
 * back.
 */
#include "tools/group_share.h"

#include <filesystem>
#include <system_error>

#include "core/file_names.h"
#include "platform/host_group.h"

namespace qd::tools {

bool share_group(const std::string& group, ShareGroup& out, std::string& why) {
    if (!dos::host::find_group(group, out.gid, why)) return false;
    // Filled in before the membership test because the refusal names the group, so out is set even
    // when that test fails.
    out.name = dos::host::group_name(out.gid);
    if (!dos::host::may_give_to_group(out.gid)) {
        why = "you are not a member of the group " + out.name + ": you cannot give files to it";
        return false;
    }
    return true;
}

bool share_directory(const std::string& dir, const ShareGroup& group, std::vector<std::string>& changed,
                     std::string& why, bool dry_run, std::vector<uint32_t>* bits) {
    namespace fsys = std::filesystem;
    auto give = [&](const std::string& path, uint32_t mode) {
        if (!dry_run && !dos::host::give_to_group(path, group.gid, mode, why)) return false;
        // Reached only once the host agreed or in a dry run: after a failure, the paths added are
        // those already given, bits in step (02070, then 0060 or 0040).
        changed.push_back(path);
        if (bits) bits->push_back(mode);
        return true;
    };
    if (!give(dir, kSharedDirBits)) return false;
    std::error_code ec;
    for (auto it = fsys::directory_iterator(dir, ec); !ec && it != fsys::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        dos::host::HostEntry e;
        if (!suite_file(name) || !dos::host::host_entry(it->path().string(), e) || !e.is_file) continue;
        if (!give(it->path().string(), only_read_by_the_suite(name) ? kReadFileBits : kWrittenFileBits)) return false;
    }
    // A failed open or increment also ends the loop; only ec tells it from a full pass.
    if (ec) {
        why = "cannot read " + dir + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace qd::tools
