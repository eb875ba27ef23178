// qdcheck: reads every file of an index list that the system knows and says
// what is wrong with it. Never writes. Exit code 0 sound, 1 findings, 2 wrong
// usage, 3 not an index list or a file that could not be read.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "core/dos_path.h"
#include "platform/dos.h"
#include "tools/check.h"

namespace {

#ifndef QD_VERSION
#define QD_VERSION "unknown"
#endif

void usage(std::FILE* to = stderr) {
    std::fputs(
        "usage: qdcheck [--json] [--documents] [-v] [--word-list PREFIX NAME] PATH\n"
        "Checks the index list in PATH, a DOS path as qdutil takes it (c:\\qd\\)\n"
        "or a host directory, without changing it. Prints one line per finding,\n"
        "\"file: what is wrong\", the notes, and a summary line.\n"
        "  --json   one JSON object instead, with one object per finding\n"
        "  --documents  also look up each indexed document where the directory\n"
        "           table and the drive map put it: the missing and unreadable\n"
        "           ones are counted (listed with -v and in the JSON object)\n"
        "  -v, --verbose  list each document missing or unreadable\n"
        "  --word-list PREFIX NAME  the two arguments a run of qdl.bat was given:\n"
        "           the word list they name is checked to be whole\n"
        "Exit code: 0 sound, 1 findings, 2 wrong usage, 3 failure (no such\n"
        "directory, not an index list, a file that could not be read).\n"
        "The drive map comes from QDPC_DRIVES (default C=/), set in\n"
        "/etc/qd/machine.conf, ~/.config/qd/machine.conf or the environment.\n"
        "  --help, --version  this text; the program's version\n",
        to);
}

// A DOS path names a drive or uses backslashes; anything else is a host path.
bool looks_like_dos(std::string_view p) {
    if (p.size() >= 2 && p[1] == ':') return true;
    return p.find('\\') != std::string_view::npos;
}

}  // namespace

int main(int argc, char** argv) {
    bool json = false, verbose = false;
    qd::tools::CheckOptions options;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a == "--json") json = true;
        else if (a == "--documents") options.documents = true;
        else if (a == "-v" || a == "--verbose") verbose = true;
        else if (a == "--word-list" && i + 2 < argc && argv[i + 1][0] && argv[i + 2][0]) {
            options.word_list_prefix = dos::utf8_to_cp437(argv[++i]);
            options.word_list_name = dos::utf8_to_cp437(argv[++i]);
        }
        else if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        } else if (a == "--version") {
            std::printf("qdcheck %s\n", QD_VERSION);
            return 0;
        } else if (path.empty() && !(a.size() > 1 && a[0] == '-' && a[1] == '-')) path = std::string(a);
        else {
            usage();
            return 2;
        }
    }
    if (path.empty()) {
        usage();
        return 2;
    }
    dos::configure(dos::load_settings());
    std::string dos_path;
    if (looks_like_dos(path)) {
        dos_path = dos::utf8_to_cp437(path);
    } else {
        std::error_code ec;
        std::filesystem::path host = std::filesystem::absolute(path, ec);
        std::string why;
        if (ec || !std::filesystem::is_directory(host, ec)) {
            std::fprintf(stderr, "qdcheck: %s: no such directory\n", path.c_str());
            return 3;
        }
        if (!qd::dos_directory_of(host.string(), dos_path, why)) {
            std::fprintf(stderr, "qdcheck: %s\n", why.c_str());
            return 3;
        }
    }
    qd::tools::CheckReport report = qd::tools::check_index_list(dos_path, options);
    std::string out = json ? qd::tools::json_report(report) : qd::tools::plain_report(report, verbose);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return report.exit_code();
}
