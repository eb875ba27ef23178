// qdsetup: lays out an installation - a program directory that is its main
// index list - from the kit, and with --demo fills it from real documents.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "core/file_names.h"
#include "platform/dos.h"
#include "setup/access_code.h"
#include "tools/installation.h"

namespace {

namespace fsys = std::filesystem;

#ifndef QD_VERSION
#define QD_VERSION "unknown"
#endif

void usage(std::FILE* to = stderr) {
    std::fputs(
        "usage: qdsetup [--terminal pc|vt100] [--network [--admin NAME] [--group GROUP]]\n"
        "               [--force] [--kit KITDIR] [--demo DOCS] [--access-code] DIR\n"
        "Lays out an installation in DIR: the programs' files, the batch files,\n"
        "the index-list register, the users list and the main index list.\n"
        "  --terminal   terminal profile: pc (the PC display, default) or vt100\n"
        "  --network    network mode; the administrator is your login or --admin NAME\n"
        "  --group      the host group whose users share the list from their\n"
        "               workstations: DIR and its files become the group's, the files\n"
        "               they change writable by it, DIR set-group-ID\n"
        "  --force      overwrite an index list that is already in DIR\n"
        "  --kit        where the kit is (default: found next to qdsetup)\n"
        "  --demo DOCS  also index the text documents of DOCS (copied to DIR/texte)\n"
        "  --access-code  asks for the seven-letter access code of the restricted\n"
        "               editor (typed without echo, or a line of standard input);\n"
        "               only its hash is stored, in qdcode.qdx\n"
        "  --help, --version  this text; the program's version\n"
        "Exit code: 0 installed, 1 refused (a list there already; nothing written),\n"
        "2 wrong usage, 3 failure (a file that could not be read or written; what\n"
        "was written is taken back).\n",
        to);
}

// The kit next to the program: in the build tree (build/kit beside
// build/tools) or in an installed share/qd/kit beside bin/.
std::string find_kit() {
    std::error_code ec;
    fsys::path exe = fsys::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    fsys::path dir = exe.parent_path();
    for (const fsys::path& candidate : {dir.parent_path() / "kit", dir.parent_path() / "share" / "qd" / "kit"})
        if (fsys::is_regular_file(candidate / qd::kTemplateRecordName, ec)) return candidate.string();
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    qd::tools::InstallOptions o;
    bool want_code = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        // An option's value is never empty: "--admin $NAME" with NAME unset
        // must not fall back to the default the option was given to replace.
        std::string empty_value;
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            if (into.find_first_not_of(" \t") == std::string::npos) empty_value = std::string(a);
            return empty_value.empty();
        };
        bool ok = true;
        if (a == "--terminal") ok = value(o.terminal);
        else if (a == "--network") o.network = true;
        else if (a == "--admin") ok = value(o.admin);
        else if (a == "--group") ok = value(o.group);
        else if (a == "--force") o.force = true;
        else if (a == "--kit") ok = value(o.kit);
        else if (a == "--demo") ok = value(o.demo_docs);
        else if (a == "--access-code") want_code = true;
        else if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        } else if (a == "--version") {
            std::printf("qdsetup %s\n", QD_VERSION);
            return 0;
        } else if (!a.empty() && a[0] == '-') ok = false;
        else if (a.find_first_not_of(" \t") == std::string_view::npos) empty_value = "DIR";
        else if (o.target.empty()) o.target = std::string(a);
        else ok = false;
        if (!empty_value.empty()) {
            std::fprintf(stderr, "qdsetup: %s is empty\n", empty_value.c_str());
            return 2;
        }
        if (!ok) {
            usage();
            return 2;
        }
    }
    if (o.target.empty()) {
        usage();
        return 2;
    }
    if (o.kit.empty()) o.kit = find_kit();
    if (o.kit.empty()) {
        std::fputs("qdsetup: no kit found next to the program; build target qd_kit or give --kit\n", stderr);
        return qd::tools::kSetupFailed;
    }
    // Asked before anything is written; never taken from the command line,
    // where other users of the machine could read it.
    if (want_code) {
        o.access_code = qd::setup::read_access_code_from_keyboard(
            [] { std::fputs("Access code (seven letters): ", stderr); });
        std::fputs("\n", stderr);
        std::string folded;
        if (!qd::setup::fold_access_code(o.access_code, folded)) {
            std::fputs("qdsetup: the access code must be seven letters A-Z\n", stderr);
            return 2;
        }
    }
    qd::tools::InstallResult r = qd::tools::install(o);
    o.access_code.assign(o.access_code.size(), '\0');
    for (const std::string& n : r.notes) std::fprintf(stderr, "qdsetup: %s\n", n.c_str());
    if (r.exit_code != qd::tools::kSetupDone) {
        std::fprintf(stderr, "qdsetup: %s\n", r.error.c_str());
        if (r.exit_code == qd::tools::kSetupUsage) usage();
        return r.exit_code;
    }
    // The DOS names are code page 437; the terminal shows them as the host spells them.
    std::printf("Installed in %s (DOS %s), administrator \"%s\"%s\n", o.target.c_str(),
                dos::cp437_to_utf8(r.dos_dir).c_str(), dos::cp437_to_utf8(r.administrator).c_str(),
                o.network ? ", network mode" : "");
    if (!o.group.empty()) std::printf("Shared by the group %s\n", o.group.c_str());
    if (!o.demo_docs.empty())
        std::printf("Indexed %zu documents in %zu directories, %zu distinct words\n", r.documents,
                    r.directories, r.words);
    return 0;
}
