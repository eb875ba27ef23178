#include "tools/group_share.h"

#include <filesystem>
#include <system_error>

#include "core/file_names.h"
#include "platform/host_group.h"

namespace qd::tools {

bool share_group(const std::string& group, ShareGroup& out, std::string& why) {
    if (!dos::host::find_group(group, out.gid, why)) return false;
    out.name = dos::host::group_name(out.gid);
    if (!dos::host::may_give_to_group(out.gid)) {
        why = "you are not a member of the group " + out.name + ": you cannot give files to it";
        return false;
    }
    return true;
}

bool share_directory(const std::string& dir, const ShareGroup& group, std::vector<std::string>& changed,
                     std::string& why) {
    namespace fsys = std::filesystem;
    if (!dos::host::give_to_group(dir, group.gid, kSharedDirBits, why)) return false;
    changed.push_back(dir);
    std::error_code ec;
    for (auto it = fsys::directory_iterator(dir, ec); !ec && it != fsys::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        dos::host::HostEntry e;
        if (!suite_file(name) || !dos::host::host_entry(it->path().string(), e) || !e.is_file) continue;
        uint32_t bits = only_read_by_the_suite(name) ? kReadFileBits : kWrittenFileBits;
        if (!dos::host::give_to_group(it->path().string(), group.gid, bits, why)) return false;
        changed.push_back(it->path().string());
    }
    if (ec) {
        why = "cannot read " + dir + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace qd::tools
