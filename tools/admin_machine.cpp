// qdadmin's commands about the machine and the host around an index list.
#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/dos.h"
#include "tools/admin.h"

namespace qd::tools {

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
    auto file = [&](const char* which, const std::string& path) {
        std::fprintf(o.out, "%s: %s\n", which, path.empty() ? "(none)" : path.c_str());
    };
    file("system file", l.files.system);
    file("user file", l.files.user);
    for (const dos::SettingProblem& p : l.problems) std::fprintf(o.err, "qdadmin: %s\n", p.text().c_str());
    return AdminExit::kDone;
}

}  // namespace qd::tools
