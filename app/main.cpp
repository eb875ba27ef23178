// qdutil: the index-list utility.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/run_context.h"
#include "app/startup.h"
#include "app/steps.h"
#include "core/command_line.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/video.h"

#ifndef QD_VERSION
#define QD_VERSION "unknown"
#endif

namespace {

// Only an exact first word asks for these, so no index-list path (a DOS
// path, which may well begin with a dash) changes meaning; -? and /?, the
// DOS programs' way to ask, only as the one argument. -h stays a path.
bool answered_host_option(int argc, char** argv) {
    if (argc < 2) return false;
    const bool dos_help = argc == 2 && (std::strcmp(argv[1], "-?") == 0 || std::strcmp(argv[1], "/?") == 0);
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("qdutil %s\n", QD_VERSION);
        return true;
    }
    if (std::strcmp(argv[1], "--help") == 0 || dos_help) {
        std::fputs(
            "usage: qdutil [INDEXLIST]\n"
            "       qdutil --help | -? | /? | --version\n"
            "The full-screen utility for the administrator of an index list.\n"
            "INDEXLIST is the DOS path of the index-list directory (for example\n"
            "c:\\daten\\); without it the current directory, \\qd\\ and the root and\n"
            "\\qd\\ of the drives c:, b:, a:, d:, e: and f: are searched for one. The\n"
            "machine underneath is set in /etc/qd/machine.conf, ~/.config/qd/machine.conf\n"
            "and the QDPC_ environment variables, each over the one before (drive map\n"
            "QDPC_DRIVES, default C=/); see qdutil(1).\n",
            stdout);
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (answered_host_option(argc, argv)) return 0;
    // A terminal that cannot show the screen is refused before anything is
    // changed. Without a terminal at all the console-mode start-up still runs;
    // it ends where the screen would be taken over.
    std::string why;
    dos::HostScreen screen = dos::host_screen(why);
    if (screen == dos::HostScreen::kNoCursor || screen == dos::HostScreen::kNoDescription) {
        std::fprintf(stderr, "qdutil: %s\n", why.c_str());
        return 1;
    }
    dos::configure(dos::load_settings());
    dos::set_key_source(dos::host_keyboard());
    // The run lives until the process ends: the Ctrl-Break handler refers to it.
    static qd::RunContext rc;
    static qd::UtilitySteps steps;
    // While its record says it runs, the utility shows so to qdadmin (and to
    // the utility on another workstation) by a sign of life the host drops
    // when the process ends.
    rc.users.activity.signs_life = true;
    uint8_t code = qd::run_utility(rc, steps, qd::command_tail_from_args(argc, argv));
    dos::terminate(code);
}
