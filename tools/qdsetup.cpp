// qdsetup: lays out an installation - a program directory that is its main
// index list - from the kit, and with --demo fills it from real documents.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/file_names.h"
#include "platform/dos.h"
#include "setup/access_code.h"
#include "tools/command_line.h"
#include "tools/installation.h"

namespace {

namespace fsys = std::filesystem;

#ifndef QD_VERSION
// Used only if the build sets no version, so that --version always has something to print.
#define QD_VERSION "unknown"
#endif

const char* const kUsage =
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
        "  --help, -h, --version  this text; the program's version\n"
        "Exit code: 0 installed, 1 refused (a list there already; nothing written),\n"
        "2 wrong usage, 3 failure (a file that could not be read or written; what\n"
        "was written is taken back).\n"
        "  --     what follows is DIR, also where it begins with a dash\n";

using qd::tools::flag;
using qd::tools::valued;
// A valued option carries the name of its value; a flag has none. main tells the two apart by that
// when it looks for empty values.
constexpr qd::tools::OptionSpec kOptions[] = {
    valued("--terminal", "pc|vt100"), flag("--network"),   valued("--admin", "NAME"),
    valued("--group", "GROUP"),       flag("--force"),     valued("--kit", "KITDIR"),
    valued("--demo", "DOCS"),         flag("--access-code"),
};

// The kit next to the program: in the build tree (build/kit beside
// build/tools) or in an installed share/qd/kit beside bin/.
std::string find_kit() {
    std::error_code ec;
    // On Linux this link names the running program itself, so the kit is found whatever the
    // current directory is and also when the program was started through PATH.
    fsys::path exe = fsys::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    fsys::path dir = exe.parent_path();
    // The build tree is tried first. A directory counts as a kit only if the template record is in
    // it; build/tools/qdsetup thus gives build/kit.
    for (const fsys::path& candidate : {dir.parent_path() / "kit", dir.parent_path() / "share" / "qd" / "kit"})
        if (fsys::is_regular_file(candidate / qd::kTemplateRecordName, ec)) return candidate.string();
    // Empty tells main that no kit was found.
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    qd::tools::CommandLine line;
    int code = 0;
    // --help and the like end here with `code` as the exit code.
    if (qd::tools::answered_at_once("qdsetup", argc, argv, kOptions, kUsage, QD_VERSION, line, code)) return code;
    // An option's value is never empty: "--admin $NAME" with NAME unset
    // must not fall back to the default the option was given to replace.
    auto blank_only = [](const std::string& v) { return v.find_first_not_of(" \t") == std::string::npos; };
    // Flags are passed over by their empty value name. A value of blanks and tabs alone is refused
    // like an empty one.
    for (const qd::tools::OptionSpec& option : kOptions)
        if (const std::string* v = line.value(option.name); v && !option.value_name.empty() && blank_only(*v))
            return qd::tools::usage_error("qdsetup", std::string(option.name) + " is empty");
    if (line.operands.empty()) return qd::tools::usage_error("qdsetup", "no installation directory given");
    if (line.operands.size() > 1)
        return qd::tools::usage_error("qdsetup", "one DIR only (" + line.operands[1] + " is another)");
    if (blank_only(line.operands[0])) return qd::tools::usage_error("qdsetup", "DIR is empty");
    qd::tools::InstallOptions o;
    // An option that was not given leaves the default of InstallOptions untouched.
    auto take = [&](const char* name, std::string& into) {
        if (const std::string* v = line.value(name)) into = *v;
    };
    take("--terminal", o.terminal);
    take("--admin", o.admin);
    take("--group", o.group);
    take("--kit", o.kit);
    take("--demo", o.demo_docs);
    o.network = line.has("--network");
    o.force = line.has("--force");
    const bool want_code = line.has("--access-code");
    o.target = line.operands[0];
    // The search is made only without --kit; a directory given there is not replaced by the one
    // found.
    if (o.kit.empty()) o.kit = find_kit();
    if (o.kit.empty()) {
        std::fputs("qdsetup: no kit found next to the program; build target qd_kit or give --kit\n", stderr);
        return qd::tools::kSetupFailed;
    }
    // Asked before anything is written; never taken from the command line,
    // where other users of the machine could read it.
    if (want_code) {
        // The prompt goes to the error output, which keeps standard output for the result.
        o.access_code = qd::setup::read_access_code_from_keyboard(
            [] { std::fputs("Access code (seven letters): ", stderr); });
        // The typed line feed is not echoed either, so the next message would otherwise continue
        // the prompt's line.
        std::fputs("\n", stderr);
        std::string folded;
        // The folded form only serves this test; install gets the code as it was typed. A bad one
        // ends the run before anything is written.
        if (!qd::setup::fold_access_code(o.access_code, folded)) {
            std::fputs("qdsetup: the access code must be seven letters A-Z\n", stderr);
            return 2;
        }
    }
    qd::tools::InstallResult r = qd::tools::install(o);
    o.access_code.assign(o.access_code.size(), '\0');
    // The notes are printed whatever the outcome, and before the error if there is one.
    for (const std::string& n : r.notes) std::fprintf(stderr, "qdsetup: %s\n", n.c_str());
    // Some wrong usage is found only by install; it is reported in the same way as the cases
    // above.
    if (r.exit_code == qd::tools::kSetupUsage) return qd::tools::usage_error("qdsetup", r.error);
    // Any other failure prints its reason and passes install's own exit code on.
    if (r.exit_code != qd::tools::kSetupDone) {
        std::fprintf(stderr, "qdsetup: %s\n", r.error.c_str());
        return r.exit_code;
    }
    // The DOS names are code page 437; the terminal shows them as the host spells them.
    std::printf("Installed in %s (DOS %s), administrator \"%s\"%s\n", o.target.c_str(),
                dos::cp437_to_utf8(r.dos_dir).c_str(), dos::cp437_to_utf8(r.administrator).c_str(),
                o.network ? ", network mode" : "");
    // Printed only for an installation with --group.
    if (!o.group.empty()) std::printf("Shared by the group %s\n", o.group.c_str());
    // The counts come from install, and are shown only if documents were to be indexed.
    if (!o.demo_docs.empty())
        std::printf("Indexed %zu documents in %zu directories, %zu distinct words\n", r.documents,
                    r.directories, r.words);
    // Only a finished installation gets here; the other outcomes have returned above.
    return qd::tools::exit_after_output("qdsetup", qd::tools::kSetupDone);
}
