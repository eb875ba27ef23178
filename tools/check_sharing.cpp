// Whether the users of the list's group can write what the workstations
// change, where the list's directory is set up to be shared by its group.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/file_names.h"
#include "platform/dos.h"
#include "platform/host_group.h"
#include "store/control_record.h"
#include "store/locate.h"
#include "tools/check_context.h"

namespace qd::tools {

namespace {

std::string octal(uint32_t mode) {
    char b[8];
    std::snprintf(b, sizeof b, "%04o", mode & 07777);
    return b;
}

std::string owner_text(const dos::host::HostEntry& e) {
    return "owner " + dos::host::user_name(e.uid) + ", group " + dos::host::group_name(e.gid) + ", mode " + octal(e.mode);
}

}  // namespace

namespace {

// One directory: the list's (files named as in the list) or its program
// directory (files named in full).
void check_directory(CheckContext& ctx, const std::string& dos_dir, bool full_names) {
    std::string host;
    dos::host::HostEntry dir;
    if (!dos::host_path(dos_dir, host) || !dos::host::host_entry(host, dir) || !dir.is_dir) return;
    // Names as the host spells them, in the order a listing shows them.
    std::vector<std::pair<std::string, dos::host::HostEntry>> unwritable;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(host, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        dos::host::HostEntry e;
        if (!suite_file(name) || only_read_by_the_suite(name) || !dos::host::host_entry(it->path().string(), e) ||
            !e.is_file)
            continue;
        if (!dos::host::group_may_write(e, dir.gid)) unwritable.emplace_back(name, e);
    }
    std::sort(unwritable.begin(), unwritable.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const std::string group = dos::host::group_name(dir.gid);
    const bool shared = (dir.mode & S_IWGRP) || (dir.mode & S_ISGID);
    if (!shared) {
        // Only a list of several workstations needs it: a note, once.
        bool network = ctx.have_record &&
                       (store::cr_get(ctx.record, store::Cw::control_word) & store::kCwNetworkMode) != 0;
        if (network && !unwritable.empty())
            ctx.note("sharing.not-set-up", dos_dir, "not set up to be shared by a group: other host users cannot change " +
                                  number(unwritable.size()) + " of its files (qdadmin share LIST GROUP shares it)");
        return;
    }
    if (!(dir.mode & S_IWGRP))
        ctx.finding("sharing.group-not-writable", dos_dir, "set-group-ID, but its group " + group +
                                 " cannot write it: no workstation can switch the state letter (" + owner_text(dir) + ")");
    else if (!(dir.mode & S_ISGID))
        ctx.finding("sharing.not-set-group-id", dos_dir, "its group " + group + " may write it, but it is not set-group-ID: files the workstations "
                             "make here are not the group's (" + owner_text(dir) + ")");
    Capped capped{ctx, "sharing.file-not-writable", ""};
    for (const auto& [name, e] : unwritable) {
        std::string file = dos::utf8_to_cp437(name);
        capped.file = full_names ? dos_dir + file : file;
        capped.add("the list's group " + group + " cannot write it (" + owner_text(e) +
                   "); qdadmin share brings it into the group");
    }
    capped.finish("files the list's group cannot write");
}

}  // namespace

void check_sharing(CheckContext& ctx) {
    check_directory(ctx, ctx.dir, false);
    // The activity file and the register the workstations write are there.
    if (!ctx.program_dir.empty() && ctx.program_dir != "\\" && !store::same_directory(ctx.program_dir, ctx.dir))
        check_directory(ctx, ctx.program_dir, true);
}

}  // namespace qd::tools
