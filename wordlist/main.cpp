#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "wordlist/qdlist.h"

#ifndef QD_VERSION
#define QD_VERSION "unknown"
#endif

namespace {

// Only a lone first argument asks for these: the positional arguments are
// DOS paths, which may begin with a dash, and a call with one argument is
// never a sort. -h, -? and /? ask as --help does.
bool answered_host_option(int argc, char** argv) {
    if (argc != 2) return false;
    std::string_view a = argv[1];
    if (a == "--version") {
        std::printf("qdlist %s\n", QD_VERSION);
        return true;
    }
    if (a == "--help" || a == "-h" || a == "-?" || a == "/?") {
        std::fputs(
            "usage: qdlist PREFIX RUNPREFIX LISTNAME [MESSAGEDIR]\n"
            "       qdlist --help | -h | -? | /? | --version\n"
            "Sorts the word file PREFIX + \"qlista\" of an index list into the word list\n"
            "RUNPREFIX + LISTNAME (counts and words in ascending byte order), using run\n"
            "files that begin with RUNPREFIX, and deletes the word file. Messages come\n"
            "from qd15.qdx in MESSAGEDIR (default: the index-list directory). Paths are\n"
            "DOS paths over the QDPC_DRIVES drive map (from /etc/qd/machine.conf,\n"
            "~/.config/qd/machine.conf or the environment); see qdlist(1).\n"
            "Exit status: 0 word list written, 1 no arguments, 3 any failure.\n",
            stdout);
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (answered_host_option(argc, argv)) return 0;
    // It deletes the word file it sorted: a malformed drive map would have
    // it work on another tree.
    dos::Settings machine;
    std::string why;
    if (!dos::load_settings_for_change(machine, why)) {
        std::fprintf(stderr, "qdlist: %s\n", why.c_str());
        return 3;
    }
    dos::configure(machine);
    std::vector<std::string> args(argv + 1, argv + argc);
    wordlist::Output out;
    uint16_t device = 0;
    out.live_progress = dos::get_device_info(1, device) != dos::kOk || (device & 0x80) != 0;
    int code = wordlist::run_qdlist(args, out);
    out.flush();
    dos::terminate(static_cast<uint8_t>(code));
}
