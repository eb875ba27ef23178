// Whether the host terminal can carry the display, asked before the program
// changes anything. Apart from the renderer because terminfo's header defines
// macros (lines, columns, ...) that would reach every name of that file.
// Our headers first: the macros must not reach them.
#include "platform/host_terminal.h"
#include "platform/video.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include <ncursesw/curses.h>
#include <ncursesw/term.h>

namespace dos {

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
    bool places_cursor = true;
    if (setupterm(term, STDOUT_FILENO, &err) == OK) {
        const char* cup = tigetstr(const_cast<char*>("cup"));
        places_cursor = cup != nullptr && cup != reinterpret_cast<char*>(-1);
        del_curterm(cur_term);
    } else {
        places_cursor = err != 0;   // 0: a hard-copy or generic terminal; -1: no description
    }
    set_curterm(before);
    if (places_cursor) return HostScreen::kUsable;
    why = std::string("the terminal (TERM=") + term + ") cannot place the cursor; no screen can be shown";
    return HostScreen::kNoCursor;
}

}  // namespace dos
