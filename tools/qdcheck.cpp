// qdcheck: reads every file of an index list that the system knows and says
// what is wrong with it. Never writes. Exit code 0 sound, 1 findings, 2 wrong
// usage, 3 not an index list or a file that could not be read.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/dos_path.h"
#include "platform/dos.h"
#include "platform/host_terminal.h"
#include "tools/admin_arguments.h"
#include "tools/check.h"
#include "tools/command_line.h"
#include "tools/repair.h"

namespace {

#ifndef QD_VERSION
// Without a version from the build the program still compiles, and this text stands in for the
// version.
#define QD_VERSION "unknown"
#endif

const char* const kUsage =
    "usage: qdcheck [--json] [--documents] [-q | -v] [--word-list PREFIX NAME] PATH\n"
    "       qdcheck --repair [--dry-run] [--yes] [--remove-missing] [--backup-dir DIR]\n"
    "               [--wait SECONDS | --no-wait]\n"
    "               [--json] [-v] PATH\n"
    "Checks the index list in PATH, a DOS path as qdutil takes it (c:\\qd\\)\n"
    "or a host directory, without changing it. Prints one line per finding,\n"
    "\"file: what is wrong\", the notes, and a summary line.\n"
    "  --json   one JSON object instead, with one object per finding\n"
    "  --documents  also look up each indexed document where the directory\n"
    "           table and the drive map put it: the missing and unreadable\n"
    "           ones are counted (listed with -v and in the JSON object)\n"
    "  -q, --quiet    the findings alone: nothing on a sound list\n"
    "  -v, --verbose  list each document missing or unreadable\n"
    "  --word-list PREFIX NAME  the two arguments a run of qdl.bat was given:\n"
    "           the word list they name is checked to be whole\n"
    "  --repair  put right what a program of the suite puts right without a\n"
    "           person's judgement (a stopped removal or users change, what a\n"
    "           stopped qdsetup left in qdsetup.old), every file it changes\n"
    "           copied first into a new directory beside the list; then check\n"
    "           again\n"
    "  --dry-run  with --repair: the plan only, nothing changed\n"
    "  --yes    with --repair: without asking (needed without a terminal)\n"
    "  --remove-missing  with --repair: also remove the missing documents\n"
    "           from the index\n"
    "  --backup-dir DIR  with --repair: the new directory for the copies\n"
    "  --wait SECONDS, --no-wait  with --repair: how long to wait for a list\n"
    "           another program is changing (default 60), or not at all\n"
    "Exit code: 0 sound, 1 findings, 2 wrong usage, 3 failure (no such\n"
    "directory, not an index list, a file that could not be read).\n"
    "The drive map comes from QDPC_DRIVES (default C=/), set in\n"
    "/etc/qd/machine.conf, ~/.config/qd/machine.conf or the environment.\n"
    "  --help, -h, --version  this text; the program's version\n"
    "  --     what follows is PATH, also where it begins with a dash\n";

// Kept apart from kUsage: a new option must be entered in both by hand. The 2 at --word-list makes
// it take two values, which main reads as PREFIX and NAME.
constexpr qd::tools::OptionSpec kOptions[] = {
    qd::tools::flag("--json"),
    qd::tools::flag("--documents"),
    qd::tools::flag("--verbose", 'v'),
    qd::tools::flag("--quiet", 'q'),
    qd::tools::valued("--word-list", "PREFIX NAME", 2),
    qd::tools::flag("--repair"),
    qd::tools::flag("--dry-run"),
    qd::tools::flag("--yes"),
    qd::tools::flag("--remove-missing"),
    qd::tools::valued("--backup-dir", "DIR"),
    qd::tools::kWaitOption,
    qd::tools::kNoWaitOption,
};

// The question at the terminal: yes only for an answer beginning y.
bool ask_at_terminal(const std::string& question) {
    // The question goes to the error output, so that standard output holds the report alone, which
    // matters under --json.
    std::fprintf(stderr, "%s [y/N] ", question.c_str());
    std::fflush(stderr);
    char line[64];
    // The end of the input, or a read error, counts as no.
    if (!std::fgets(line, sizeof line, stdin)) return false;
    // Only the first character decides: "yes" and "Y" agree, while an empty line or " y" with a
    // leading blank declines.
    return line[0] == 'y' || line[0] == 'Y';
}

}  // namespace

int main(int argc, char** argv) {
    qd::tools::CommandLine line;
    int code = 0;
    // True means that the run is over already, for instance after --help, and `code` is what to
    // exit with.
    if (qd::tools::answered_at_once("qdcheck", argc, argv, kOptions, kUsage, QD_VERSION, line, code)) return code;
    std::string why;
    if (line.operands.empty()) return qd::tools::usage_error("qdcheck", "no PATH given");
    if (line.operands.size() > 1) return qd::tools::usage_error("qdcheck", "one PATH only (" + line.operands[1] + " is another)");
    const bool json = line.has("--json");
    const bool verbose = line.has("--verbose");
    const bool quiet = line.has("--quiet");
    if (quiet && verbose) return qd::tools::usage_error("qdcheck", "-q and -v do not go together");
    qd::tools::CheckOptions options;
    options.documents = line.has("--documents");
    // The option is declared with two values, so both entries exist once it is given. They are
    // converted to code page 437, the form in which DOS names are handled here.
    if (const std::vector<std::string>* w = line.values("--word-list")) {
        if ((*w)[0].empty() || (*w)[1].empty()) return qd::tools::usage_error("qdcheck", "--word-list takes a PREFIX and a NAME, neither empty");
        options.word_list_prefix = dos::utf8_to_cp437((*w)[0]);
        options.word_list_name = dos::utf8_to_cp437((*w)[1]);
    }
    const bool repair = line.has("--repair");
    qd::tools::RepairOptions fix;
    // The repair options are gathered even without --repair; the loop further down then refuses
    // them.
    fix.dry_run = line.has("--dry-run");
    fix.yes = line.has("--yes");
    fix.remove_missing = line.has("--remove-missing");
    if (const std::string* b = line.value("--backup-dir")) {
        if (b->empty()) return qd::tools::usage_error("qdcheck", "--backup-dir takes a DIR, not empty");
        fix.backup_dir = *b;
    }
    if (!qd::tools::wait_limit(line, fix.wait_limit, why)) return qd::tools::usage_error("qdcheck", why);
    // An option that only a repair understands is refused rather than ignored: someone who gives
    // --yes without --repair would otherwise take a plain check for a repair.
    for (const char* o : {"--dry-run", "--yes", "--remove-missing", "--backup-dir", "--wait", "--no-wait"})
        if (!repair && line.has(o)) return qd::tools::usage_error("qdcheck", std::string(o) + " goes with --repair");
    if (repair && quiet) return qd::tools::usage_error("qdcheck", "-q does not go with --repair");
    if (repair && line.has("--word-list")) return qd::tools::usage_error("qdcheck", "--word-list does not go with --repair");
    const std::string& path = line.operands[0];
    // Only a repair that writes needs the strict loading. With --dry-run it just plans, and takes
    // its settings as a check does.
    if (repair && !fix.dry_run) {
        // A repair must not work on another tree than the drive map means.
        dos::Settings machine;
        if (!dos::load_settings_for_change(machine, why)) {
            std::fprintf(stderr, "qdcheck: %s\n", why.c_str());
            return 3;
        }
        dos::configure(machine);
    } else {
        dos::configure(dos::load_settings());
    }
    // A PATH that names no directory ends here; under --json as a report too,
    // so that a script that reads JSON gets it exactly then.
    auto no_directory = [&](const std::string& why, const std::string& what) {
        // Without --json the reason goes to the error output and standard output stays empty.
        if (!json) {
            std::fprintf(stderr, "qdcheck: %s\n", why.c_str());
            return 3;
        }
        qd::tools::CheckReport r;
        r.not_index_list = true;
        // Path and reason are turned into code page 437, like the other DOS texts, before they
        // enter the report. "directory.missing" is a fixed key that a script can test without
        // reading the message.
        r.findings.push_back({dos::utf8_to_cp437(path), dos::utf8_to_cp437(what), "directory.missing"});
        std::string out = qd::tools::json_report(r);
        std::fwrite(out.data(), 1, out.size(), stdout);
        return qd::tools::exit_after_output("qdcheck", r.exit_code());
    };
    std::string dos_path;
    // A DOS path is passed on without a test whether it exists; only a host path is looked up
    // here.
    if (qd::tools::looks_like_dos(path)) {
        dos_path = dos::utf8_to_cp437(path);
    } else {
        std::error_code ec;
        // A relative PATH such as "." is completed from the current directory first, because the
        // DOS directory is worked out from the whole host path.
        std::filesystem::path host = std::filesystem::absolute(path, ec);
        std::string why;
        // `ec` is tested first, for absolute; is_directory then uses the form that returns false
        // on an error instead of throwing.
        if (ec || !std::filesystem::is_directory(host, ec)) return no_directory(path + ": no such directory", "no such directory");
        // A directory that exists may still have no DOS path; the reason then serves as both the
        // message and the finding.
        if (!qd::dos_directory_of(host.string(), dos_path, why)) return no_directory(why, why);
    }
    if (repair) {
        fix.json = json;
        fix.verbose = verbose;
        // Both must be terminals, as the question is written to one and the answer read from the
        // other. Otherwise `ask` stays unset, and a repair needs --yes.
        if (dos::host::input_is_terminal() && dos::host::error_output_is_terminal()) fix.ask = ask_at_terminal;
        qd::tools::RepairReport r = qd::tools::repair_index_list(dos_path, fix);
        std::string out = json ? qd::tools::repair_as_json(r) : qd::tools::repair_as_text(r, verbose);
        // Written by its length, so the text goes out as it is, with no format characters
        // interpreted.
        std::fwrite(out.data(), 1, out.size(), stdout);
        return qd::tools::exit_after_output("qdcheck", r.exit_code());
    }
    // `options` is used by this check alone; a repair has returned above with its own set.
    qd::tools::CheckReport report = qd::tools::check_index_list(dos_path, options);
    // A script that reads JSON wants it whole: -q leaves that form alone.
    std::string out = json    ? qd::tools::json_report(report)
                      : quiet ? qd::tools::quiet_report(report)
                              : qd::tools::plain_report(report, verbose);
    std::fwrite(out.data(), 1, out.size(), stdout);
    // The findings decide the exit code, whichever of the three forms was printed.
    return qd::tools::exit_after_output("qdcheck", report.exit_code());
}
