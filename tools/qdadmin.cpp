// qdadmin: the maintenance of an index list from a shell and from scripts.
// Results on standard output, messages in English on the error output.
// Exit code 0 done, 1 refused, 2 wrong usage, 3 failure (AdminExit).
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_names.h"
#include "maintenance/move_index_list.h"
#include "platform/dos.h"
#include "platform/host_terminal.h"
#include "tools/admin.h"
#include "tools/admin_arguments.h"
#include "tools/command_line.h"

#ifndef QD_VERSION
// A build that defines QD_VERSION keeps its own value; without one the program still compiles and
// --version prints "qdadmin unknown".
#define QD_VERSION "unknown"
#endif

namespace {

using qd::tools::AdminExit;

// The options of the commands that change the list.
constexpr qd::tools::OptionSpec kYes = qd::tools::flag("--yes");
// Goes to prepare_admin_list together with --yes, before the list is opened.
constexpr qd::tools::OptionSpec kTakeOver = qd::tools::flag("--take-over");
// Both waiting options are the shared ones that qdcheck takes too; wait_limit looks for them in
// the parsed line.
constexpr qd::tools::OptionSpec kWait = qd::tools::kWaitOption;
constexpr qd::tools::OptionSpec kNoWait = qd::tools::kNoWaitOption;
// What the command would change, and nothing changed.
constexpr qd::tools::OptionSpec kDryRun = qd::tools::flag("--dry-run");
// One JSON object on standard output (format 1) instead of lines.
constexpr qd::tools::OptionSpec kJson = qd::tools::flag("--json");

// One command: how it is called, what it does, the options it takes.
struct AdminCommand {
    // Matched exactly by find_command, and compared again as a literal in check_arguments and in
    // main. A new command therefore needs its row here, its operand count and its call in main,
    // and a branch in check_arguments if it takes more than LIST.
    std::string_view name;
    std::string_view synopsis;   // after "qdadmin "
    std::string_view text;       // what it does, its lines as the whole usage shows them
    // Handed to read_command_line as the options this command may take. command_usage also
    // searches it for --yes to decide whether the help needs kYesText.
    std::vector<qd::tools::OptionSpec> options;
};

// The table is built at the first call and lives until the program ends, so the pointers
// find_command hands out stay valid. The order of the rows is the order of the commands in the
// whole usage.
const std::vector<AdminCommand>& commands() {
    static const std::vector<AdminCommand> table = {
        {"list", "list [--json] [--removed] LIST",
         "the files of the register: number, name,\n"
         "directory, label (--removed: removed ones too)",
         {kJson, qd::tools::flag("--removed")}},
        {"remove", "remove [--dry-run] LIST NAME...",
         "removes the matching files from the index\n"
         "(--dry-run: lists them, changes nothing)\n"
         "(DOS wildcards; a NAME with a directory,\n"
         "c:\\archiv\\*.*, matches that directory only)",
         {kDryRun, kJson, kYes, kTakeOver, kWait, kNoWait}},
        {"users", "users [--json] LIST", "the users of the list and their groups", {kJson}},
        {"label", "label [--dry-run] LIST DIRECTORY LABEL",
         "gives a directory of the table a new label\n"
         "(at most 30 characters; empty = five blanks)",
         {kDryRun, kJson, kYes, kTakeOver, kWait, kNoWait}},
        {"move-docs", "move-docs [--dry-run] LIST FROM TO",
         "moves a document directory into a new one and\n"
         "points the index at it",
         {kDryRun, kJson, kYes, kTakeOver, kWait, kNoWait}},
        {"drive", "drive [--dry-run] LIST NEW",
         "changes the documents' drive letter in every\n"
         "index list of the register",
         {kDryRun, kJson, kYes, kTakeOver, kWait, kNoWait}},
        {"recover", "recover [--dry-run] LIST", "completes an interrupted removal now", {kDryRun, kJson, kYes, kTakeOver, kWait, kNoWait}},
        {"user", "user add|delete [--dry-run] LIST NAME",
         "adds a user to every index list of the register,\n"
         "or deletes one from every one (network mode,\n"
         "main index list only)",
         {kDryRun, kJson, kYes, kTakeOver, kWait, kNoWait}},
        {"share", "share [--dry-run] LIST GROUP",
         "brings a list in network mode into the host group\n"
         "GROUP: directories and files become the group's,\n"
         "writable where the workstations change them",
         {kDryRun, kJson}},
        {"settings", "settings",
         "the machine's settings, each with its value and\n"
         "where it came from",
         {}},
    };
    return table;
}

// An exact search, case included, through the few rows of the table. Null means an unknown name,
// which main turns into a usage error.
const AdminCommand* find_command(std::string_view name) {
    for (const AdminCommand& c : commands())
        if (c.name == name) return &c;
    return nullptr;
}

// The lines of `text`, the first after `first`, the others indented to `column`.
std::string indented(std::string_view first, std::string_view text, size_t column) {
    std::string out(first);
    size_t start = 0;
    bool first_line = true;
    // The comparison is <= so that an empty text still gives one line. With "ab\ncd" (size 5)
    // start goes 0, 3, 6: two lines, then the loop ends.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        // The last line has no line feed behind it and runs to the end of the text.
        if (end == std::string_view::npos) end = text.size();
        // The first line is filled up to the column, or gets a single blank if `first` already
        // reaches it. At column 35 "  list [--json] [--removed] LIST" has 32 characters and gets 3
        // blanks; the move-docs line has 36 and gets one. A `first` that already ends in a blank,
        // such as the two blanks command_usage gives with column 2, gets none.
        if (!first_line) out.append(column, ' ');
        else if (out.size() < column) out.append(column - out.size(), ' ');
        else if (out.back() != ' ') out += ' ';
        out.append(text.substr(start, end - start));
        out += '\n';
        first_line = false;
        // Steps over the line feed; after the last line this is size + 1, which ends the loop.
        start = end + 1;
    }
    return out;
}

const char* const kUsageHead =
    "usage: qdadmin COMMAND [OPTIONS] LIST [ARGS]\n"
    "       qdadmin help COMMAND | qdadmin COMMAND --help\n"
    "LIST is an index list: a DOS path as qdutil takes it (c:\\qd\\) or a host\n"
    "directory. Commands:\n";

const char* const kUsageFoot =
    "Exit code: 0 done, 1 refused (busy, not the administrator, nothing matched),\n"
    "2 wrong usage, 3 failure (a file error; the message names the file).\n"
    "The machine's settings (the drive map QDPC_DRIVES, default C=/) come from\n"
    "/etc/qd/machine.conf, ~/.config/qd/machine.conf and the environment, each\n"
    "over the one before; a malformed drive map ends a changing command. See qdadmin(1).\n";

// Printed in the whole usage and in the help of each command whose options include --yes.
const char* const kYesText =
    "  --yes  (the commands that change the list) goes on over this user's\n"
    "         activity record that a run which stopped left behind\n"
    "  --take-over  (the same commands) goes on although a qdutil of this user\n"
    "         is running (its record shows a sign of life): it ends at its next\n"
    "         operation, as when a second workstation starts; without it the\n"
    "         command is refused\n"
    "  --wait SECONDS, --no-wait  (the same commands) how long to wait for a list\n"
    "         or a file another program holds (default 60, state m too), then\n"
    "         refuse; --no-wait tries once\n"
    "  --dry-run  (the same commands and share) says what would change, one line\n"
    "         each, and changes nothing: no file is written, no activity registered\n";

const char* const kGeneralOptions =
    "  --help, -h, --version  this text; the program's version\n"
    "  --     what follows is LIST and ARGS, also where it begins with a dash\n";

// The command part is made from the table, so a new row shows up here without a change to the
// texts around it. The descriptions start at column 35.
std::string whole_usage() {
    std::string out = kUsageHead;
    for (const AdminCommand& c : commands()) out += indented("  " + std::string(c.synopsis), c.text, 35);
    return out + kUsageFoot + kYesText + kGeneralOptions;
}

// The help of one command, for "help COMMAND" as well as "COMMAND --help". The description goes
// below the synopsis, indented by two.
std::string command_usage(const AdminCommand& c) {
    std::string out = "usage: qdadmin " + std::string(c.synopsis) + "\n";
    out += indented("  ", c.text, 2);
    bool yes = false;
    // The table decides, not a second list of changing commands: `list` takes only --json and
    // --removed, so its help comes without kYesText.
    for (const qd::tools::OptionSpec& o : c.options) yes = yes || o.name == kYes.name;
    if (yes) out += kYesText;
    return out + "LIST is a DOS path as qdutil takes it (c:\\qd\\) or a host directory.\n" + kUsageFoot;
}

// Returns the exit code for main to return. With a command its name goes along to usage_error,
// otherwise an empty one.
int usage(std::string_view why, const AdminCommand* command = nullptr) {
    return qd::tools::usage_error("qdadmin", why, command ? command->name : std::string_view{});
}

struct Arguments {
    std::string command;
    qd::tools::CommandLine line;
    // A copy of the parsed operands, because `user` takes its add or delete out of it while `line`
    // stays as it was read.
    std::vector<std::string> words;     // the operands: LIST first, then ARGS
};

bool has(const Arguments& a, std::string_view option) { return a.line.has(option); }

// The arguments after their checks, each as the command takes it.
struct Checked {
    // Filled for every command that reaches check_arguments. The other fields keep their empty
    // values unless the command is the one named beside them.
    std::string list;
    std::vector<std::string> names;   // remove's NAMEs
    std::string directory, label;     // label's
    std::string from, to;             // move-docs'
    char drive = 0;                   // drive's
    std::string user;                 // user add's and delete's
    std::string group;                // share's
};

// Each argument through the check of its kind; false with the reason.
bool check_arguments(const Arguments& a, Checked& c, std::string& why) {
    using namespace qd::tools;
    // The operands are read by index without a look at their number: main must have checked the
    // count first, so that label, for instance, has its words[2].
    if (!list_argument(a.words[0], c.list, why)) return false;
    const std::string& command = a.command;
    if (command == "remove") {
        // Starts behind LIST. The first bad NAME ends the check, and since main then stops, the
        // names gathered so far are not used.
        for (size_t i = 1; i < a.words.size(); ++i) {
            std::string name;
            if (!name_argument(a.words[i], name, why)) return false;
            c.names.push_back(name);
        }
    } else if (command == "label") {
        // && stops at the first argument that fails, so `why` speaks of that one.
        return directory_argument(a.words[1], "DIRECTORY", c.directory, why) && label_argument(a.words[2], c.label, why);
    } else if (command == "move-docs") {
        return field_directory_argument(a.words[1], "FROM", c.from, why) &&
               field_directory_argument(a.words[2], "TO", c.to, why);
    } else if (command == "drive") {
        return drive_argument(a.words[1], c.drive, why);
    } else if (command == "user") {
        // NAME is at index 1 because main has already taken add or delete out of the words.
        return user_name_argument(a.words[1], c.user, why);
    } else if (command == "share") {
        return group_argument(a.words[1], c.group, why);
    }
    // list, users and recover take nothing but LIST, so they have no branch above.
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage("no command given");
    // A first word with a dash is a general option, read with an empty option list because no
    // command is chosen yet. A lone "-" has only one character, goes on as a command name and is
    // refused as unknown.
    if (args[0].size() > 1 && args[0][0] == '-') {
        qd::tools::CommandLine general;
        std::string why;
        if (!qd::tools::read_command_line(args, {}, general, why)) return usage(why);
        // Here the version comes before the help if both are given; behind a command it is the
        // other way round.
        if (general.version) {
            std::printf("qdadmin %s\n", QD_VERSION);
            return qd::tools::exit_after_output("qdadmin", 0);
        }
        if (!general.help) return usage("no command given");
        std::fputs(whole_usage().c_str(), stdout);
        return qd::tools::exit_after_output("qdadmin", 0);
    }
    if (args[0] == "help") {
        if (args.size() == 1) {
            std::fputs(whole_usage().c_str(), stdout);
            return qd::tools::exit_after_output("qdadmin", 0);
        }
        // The name is looked up before surplus words are counted, so "help foo bar" complains
        // about foo.
        const AdminCommand* asked = find_command(args[1]);
        if (!asked) return usage("unknown command " + args[1]);
        if (args.size() > 2) return usage("help takes one COMMAND");
        std::fputs(command_usage(*asked).c_str(), stdout);
        return qd::tools::exit_after_output("qdadmin", 0);
    }
    const AdminCommand* command = find_command(args[0]);
    if (!command) return usage("unknown command " + args[0]);
    Arguments a;
    a.command = args[0];
    {
        std::string why;
        // args is not empty at this point, so size() - 1 cannot wrap; a command given alone leaves
        // an empty span.
        std::span<const std::string> rest(args.data() + 1, args.size() - 1);
        if (!qd::tools::read_command_line(rest, command->options, a.line, why))
            return usage(why + " for " + a.command, command);
        a.words = a.line.operands;
    }
    // Answered before operands are counted or checked, so "qdadmin label --help" works without a
    // LIST.
    if (a.line.help) {
        std::fputs(command_usage(*command).c_str(), stdout);
        return qd::tools::exit_after_output("qdadmin", 0);
    }
    if (a.line.version) {
        std::printf("qdadmin %s\n", QD_VERSION);
        return qd::tools::exit_after_output("qdadmin", 0);
    }
    // Starts at the standard limit, which wait_limit may replace from --wait or --no-wait. The
    // value reaches the list only later, through list.decisions.limit.
    uint32_t wait = qd::kStandardWaitLimit;
    {
        std::string why;
        if (!qd::tools::wait_limit(a.line, wait, why)) return usage(why, command);
    }
    const std::string& c = a.command;
    // settings ends here, before the checks that ask for a LIST, because it works without an index
    // list.
    if (c == "settings") {
        if (!a.words.empty()) return usage("settings takes no arguments", command);
        return qd::tools::exit_after_output("qdadmin",
                                            static_cast<int>(qd::tools::command_settings(qd::tools::AdminOutput{})));
    }
    std::string user_verb;
    if (c == "user") {
        if (a.words.empty() || (a.words[0] != "add" && a.words[0] != "delete"))
            return usage("user takes add or delete", command);
        user_verb = a.words[0];
        a.words.erase(a.words.begin());
        if (a.words.size() != 2) return usage("user " + user_verb + " takes LIST and NAME", command);
    }
    // The counts include LIST, hence 3 for two arguments. These tests are what lets
    // check_arguments index the words freely.
    if (c == "label" && a.words.size() != 3) return usage("label takes LIST, DIRECTORY and LABEL", command);
    if (c == "move-docs" && a.words.size() != 3) return usage("move-docs takes LIST, FROM and TO", command);
    if (c == "drive" && a.words.size() != 2) return usage("drive takes LIST and NEW", command);
    if (c == "share" && a.words.size() != 2) return usage("share takes LIST and GROUP", command);
    // Commands with a fixed count above have already given their own message; this one serves
    // list, users, recover and remove.
    if (a.words.empty()) return usage("no index list given", command);
    // No words at all was dealt with just before, so a count other than 1 can only mean too many.
    if ((c == "list" || c == "users" || c == "recover") && a.words.size() != 1)
        return usage("too many arguments for " + c, command);
    if (c == "remove" && a.words.size() < 2) return usage("remove needs at least one NAME", command);
    Checked checked;
    std::string why;
    if (!check_arguments(a, checked, why)) return usage(why, command);

    // A command that changes the list must not work on another tree than
    // the drive map means: a malformed map ends it instead of giving C=/.
    const bool changes = !(c == "list" || c == "users" || has(a, "--dry-run"));
    qd::tools::AdminOutput out;
    // `finish` refers to this object, so a result can be written even where the list was never
    // opened, as after a malformed drive map.
    static qd::tools::AdminList list;
    // --json: the lines the commands write go nowhere; the one object at the end says it all.
    out.json = has(a, "--json");
    std::FILE* lines_sink = out.json ? std::fopen("/dev/null", "w") : nullptr;
    if (lines_sink) out.out = lines_sink;
    // The verb belongs to the name in the result: "user add" or "user delete", but plain "remove".
    const std::string json_command = user_verb.empty() ? c : c + " " + user_verb;
    // Every return from here on goes through this, so that under --json a refusal or a failure
    // gives its object too. Usage errors are all returned earlier, without one.
    auto finish = [&](AdminExit e) {
        if (out.json) {
            std::string object = qd::tools::result_json(list, json_command, e, out);
            std::fwrite(object.data(), 1, object.size(), stdout);
        }
        return qd::tools::exit_after_output("qdadmin", static_cast<int>(e));
    };
    dos::Settings machine;
    // A dry run counts as not changing, so it takes the same settings call as list and users and
    // does not stop over the drive map here.
    if (!changes) {
        machine = dos::load_settings();
    } else if (!dos::load_settings_for_change(machine, why)) {
        qd::tools::say(out, why);
        return finish(AdminExit::kFailure);
    }
    // The settings must be in force before open_admin_list, so that the list is opened under this
    // drive map.
    dos::configure(machine);
    // Progress is asked for only if a person can watch it; with the error output sent to a file it
    // stays off.
    out.progress = dos::host::error_output_is_terminal();
    qd::tools::prepare_admin_list(list, out, has(a, "--yes"), has(a, "--take-over"));
    // Set after the preparation and before the opening, so that the opening already has the limit
    // the user gave.
    list.decisions.limit = wait;
    if (!qd::tools::open_admin_list(checked.list, list)) {
        // The error text is in code page 437 like the DOS names in it, and is converted for the
        // host's terminal.
        qd::tools::say(out, dos::cp437_to_utf8(list.error));
        return finish(AdminExit::kFailure);
    }
    // A move of the list that has copied every file to its target: the list
    // is the target's now, and what is left here goes with the same move
    // given again, unread, with any change made to it.
    const qd::maintenance::MoveRecord moving = qd::maintenance::read_move_record(list.fs, list.dir);
    // Both marks are needed: a move that has not copied everything yet does not stop the command
    // here. The test holds for reading commands and dry runs as well.
    if (moving.present && moving.copied) {
        qd::tools::say(out, dos::cp437_to_utf8(list.dir + ": the index list is being moved to " + moving.target + " (" +
                                               std::string(qd::kMoveRecordName) +
                                               "): every file has its copy there; the same move again completes it"));
        return finish(AdminExit::kRefused);
    }
    // Only a command that really changes something names itself and its list here; for the others
    // these fields are left alone before log_change sees the list.
    if (changes) {
        list.change.what = user_verb.empty() ? c : c + " " + user_verb;
        list.change.list = list.dir;
    }
    AdminExit e = AdminExit::kDone;
    const bool dry = has(a, "--dry-run");
    // The dry runs with a function of their own must stand before the plain branches: behind them,
    // "drive --dry-run" would reach command_drive and change the list. remove and share have no
    // branch here because their functions take the dry run as an argument.
    if (dry && c == "move-docs") {
        e = qd::tools::dry_run_move_docs(list, checked.from, checked.to, out);
    } else if (dry && c == "drive") {
        e = qd::tools::dry_run_drive(list, checked.drive, out);
    } else if (dry && c == "recover") {
        e = qd::tools::dry_run_recover(list, out);
    } else if (dry && c == "label") {
        e = qd::tools::dry_run_label(list, checked.directory, checked.label, out);
    } else if (dry && c == "user") {
        // The verb becomes a flag: true adds the user, false deletes it. By now it can only be one
        // of the two.
        e = qd::tools::dry_run_user(list, user_verb == "add", checked.user, out);
    } else if (c == "list") {
        e = qd::tools::command_list(list, has(a, "--json"), has(a, "--removed"), out);
    } else if (c == "users") {
        e = qd::tools::command_users(list, out);
    } else if (c == "remove") {
        // One function serves both the removal and its dry run; the flag must be passed on, or
        // --dry-run would remove files.
        e = qd::tools::command_remove(list, checked.names, has(a, "--dry-run"), out);
    } else if (c == "move-docs") {
        e = qd::tools::command_move_docs(list, checked.from, checked.to, out);
    } else if (c == "drive") {
        e = qd::tools::command_drive(list, checked.drive, out);
    } else if (c == "recover") {
        e = qd::tools::command_recover(list, out);
    } else if (c == "label") {
        e = qd::tools::command_label(list, checked.directory, checked.label, out);
    } else if (c == "share") {
        // `dry` decides here as well, as the last argument.
        e = qd::tools::command_share(list, checked.group, out, dry);
    } else if (c == "user") {
        e = qd::tools::command_user(list, user_verb == "add", checked.user, out);
    }
    // Comes after the command, so that its outcome is known, and before `finish`, which ends the
    // run. It is called for refusals and failures of the command too.
    qd::tools::log_change(list, e, out);
    return finish(e);
}
