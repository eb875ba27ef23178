// qdadmin's commands about the machine and the host around an index list.
#include <algorithm>
#include <cstdio>
#include <string>

#include "core/dos_path.h"
#include "core/file_names.h"
#include "core/status.h"
#include "platform/dos.h"
#include "store/control_record.h"
#include "store/locate.h"
#include "tools/admin.h"
#include "tools/group_share.h"

namespace qd::tools {

// Runs over the settings twice: once to find the widest name and value, then to print them in
// columns of that width. Problems in the settings go to the error output and do not change the
// exit code.
AdminExit command_settings(const AdminOutput& o) {
    dos::LoadedSettings l = dos::read_settings(dos::settings_files());
    size_t name_width = 0, value_width = 0;
    for (const dos::SettingShown& s : l.shown) {
        name_width = std::max(name_width, s.name.size());
        value_width = std::max(value_width, s.value.size());
    }
    for (const dos::SettingShown& s : l.shown)
        std::fprintf(o.out, "%-*s  %-*s  %s\n", static_cast<int>(name_width), s.name.c_str(),
                     static_cast<int>(value_width), s.value.c_str(), dos::place_text(s.place).c_str());
    // An empty path means that no such file is in use, and is shown as "(none)".
    auto file = [&](const char* which, const std::string& path) {
        std::fprintf(o.out, "%s: %s\n", which, path.empty() ? "(none)" : path.c_str());
    };
    file("system file", l.files.system);
    file("user file", l.files.user);
    for (const dos::SettingProblem& p : l.problems) std::fprintf(o.err, "qdadmin: %s\n", p.text().c_str());
    return AdminExit::kDone;
}

// Gives a host group access to the index list's directory and, if it is another one, to the
// program directory. With dry_run set, the same calls report what they would set. The directories
// are handled one after the other, so a failure at the second comes after the first is done and
// its output written.
AdminExit command_share(AdminList& list, const std::string& group, const AdminOutput& o, bool dry_run) {
    // Noted before any check, so the group is on record for a refused run as well.
    list.change.add("group", group);
    // Hides the function of the same name and adds the exit code to it, so each refusal is a
    // single return; the full name inside reaches the hidden one.
    auto say = [&](AdminExit e, const std::string& why) {
        qd::tools::say(o, why);
        return e;
    };
    store::ControlRecord rec;
    if (store::read_control_record(list.fs, list.dir, rec) != store::RecordResult::kOk)
        return say(AdminExit::kFailure, dos::cp437_to_utf8(file_in(list.dir, kControlRecordName)) + ": cannot be read");
    // Only network mode tells the workstations' users apart.
    if (!(store::cr_get(rec, store::Cw::control_word) & store::kCwNetworkMode))
        return say(AdminExit::kRefused, "the index list is not in network mode: its users cannot share it from "
                                        "workstations of their own");
    ShareGroup g;
    std::string why;
    if (!share_group(group, g, why)) return say(AdminExit::kRefused, why);
    std::vector<std::string> dirs = {list.dir};
    std::string program_dir;
    // The program directory is left out when it is the list's own, which would otherwise be shared
    // twice. If it cannot be found, the list's directory is still shared.
    if (store::program_directory(list.fs, list.dir, program_dir) == kStatusOk && !store::same_directory(program_dir, list.dir))
        dirs.push_back(program_dir);
    for (const std::string& dir : dirs) {
        std::string host;
        if (!dos::host_path(dir, host)) return say(AdminExit::kFailure, dos::cp437_to_utf8(dir) + ": no drive holds it");
        std::vector<std::string> given;
        std::vector<uint32_t> bits;
        // Fills `given` with the paths and `bits` with the mode for each, at the same index; the
        // dry run below relies on that pairing.
        if (!share_directory(host, g, given, why, dry_run, &bits)) return say(AdminExit::kFailure, why);
        if (dry_run) {
            // Each path, the group and the group's bits it would get.
            for (size_t i = 0; i < given.size(); ++i) {
                char mode[8];
                // Octal with at least four digits, as modes are usually written: the value 432 is
                // shown as 0660.
                std::snprintf(mode, sizeof mode, "%04o", bits[i]);
                if (o.json) o.rows.push_back({given[i], g.name, mode});
                std::fprintf(o.out, "%s\tgroup %s\t%s\n", given[i].c_str(), g.name.c_str(), mode);
            }
            continue;
        }
        std::fprintf(o.out, "%s\t%s\tgroup %s\t%zu files\n", dos::cp437_to_utf8(dir).c_str(), host.c_str(),
                     g.name.c_str(), given.size() - 1);
    }
    return AdminExit::kDone;
}

}  // namespace qd::tools
