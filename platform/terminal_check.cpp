// Whether the host terminal can carry the display, asked before the program
// changes anything. Apart from the renderer because terminfo's header defines
// macros (lines, columns, ...) that would reach every name of that file.
// Our headers first: the macros must not reach them.
#include "platform/host_terminal.h"
#include "platform/video.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <ncursesw/curses.h>
#include <ncursesw/term.h>

namespace dos {
namespace {

// The Debian package that brings a terminal's terminfo entry: a few
// terminals ship their own, ncurses-term has those of most others.
std::string terminfo_package(std::string_view term) {
    static constexpr struct {
        std::string_view term, package;
    } kOwnPackage[] = {{"xterm-kitty", "kitty-terminfo"}, {"foot", "foot-terminfo"}, {"foot-direct", "foot-terminfo"}};
    for (const auto& p : kOwnPackage)
        if (p.term == term) return std::string(p.package) + ", which brings it";
    return "ncurses-term, which brings the entries of most terminals";
}

// Whether a terminfo entry of this name is installed where ncurses looks:
// setupterm cannot tell a missing entry from a generic one (both are "not
// found"). $TERMINFO, ~/.terminfo, $TERMINFO_DIRS (an empty part is the
// system's list), then the system's list, each holding NAME under its first
// letter or that letter's code in hexadecimal.
bool terminfo_entry_installed(const std::string& term) {
    if (term.empty() || term.find('/') != std::string::npos) return false;
    constexpr const char* kSystemDirs[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
    std::vector<std::string> dirs;
    if (const char* t = std::getenv("TERMINFO"); t && *t) dirs.emplace_back(t);
    if (const char* h = std::getenv("HOME"); h && *h) dirs.push_back(std::string(h) + "/.terminfo");
    if (const char* list = std::getenv("TERMINFO_DIRS"); list && *list) {
        std::string_view rest = list;
        while (true) {
            size_t colon = rest.find(':');
            std::string_view part = rest.substr(0, colon);
            if (part.empty()) dirs.insert(dirs.end(), std::begin(kSystemDirs), std::end(kSystemDirs));
            else dirs.emplace_back(part);
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    dirs.insert(dirs.end(), std::begin(kSystemDirs), std::end(kSystemDirs));
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
    for (const std::string& dir : dirs)
        for (const std::string& sub : {std::string(1, term[0]), std::string(hex)})
            if (::access((dir + "/" + sub + "/" + term).c_str(), R_OK) == 0) return true;
    return false;
}

}  // namespace

HostScreen host_screen(std::string& why) {
    why.clear();
    if (!host::output_is_terminal()) {
        why = "output is not to a terminal";
        return HostScreen::kNotTerminal;
    }
    const char* term = std::getenv("TERM");
    // No name, or one without a description: the display takes xterm's.
    if (term == nullptr || *term == '\0' || host::display_active()) return HostScreen::kUsable;
    TERMINAL* before = cur_term;
    int err = 0;
    bool places_cursor = true, described = true;
    if (setupterm(term, STDOUT_FILENO, &err) == OK) {
        const char* cup = tigetstr(const_cast<char*>("cup"));
        places_cursor = cup != nullptr && cup != reinterpret_cast<char*>(-1);
        del_curterm(cur_term);
    } else {
        // 0: no entry, or a generic one; -1: no terminfo database at all
        // (then the display takes xterm's description).
        places_cursor = err == -1;
        described = err != 0 || terminfo_entry_installed(term);
    }
    set_curterm(before);
    if (places_cursor) return HostScreen::kUsable;
    if (!described) {
        why = std::string("no terminfo entry for TERM=") + term + ": install the package " +
              terminfo_package(term) + ", or start qdutil with TERM=xterm-256color";
        return HostScreen::kNoDescription;
    }
    why = std::string("the terminal (TERM=") + term + ") cannot place the cursor; no screen can be shown";
    return HostScreen::kNoCursor;
}

}  // namespace dos
