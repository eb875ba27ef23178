// qdadmin: the maintenance of an index list from a shell and from scripts.
// Results on standard output, messages in English on the error output.
// Exit code 0 done, 1 refused, 2 wrong usage, 3 failure (AdminExit).
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/host_terminal.h"
#include "tools/admin.h"
#include "tools/admin_arguments.h"

#ifndef QD_VERSION
#define QD_VERSION "unknown"
#endif

namespace {

using qd::tools::AdminExit;

const char* const kUsage =
    "usage: qdadmin COMMAND [OPTIONS] LIST [ARGS]\n"
    "LIST is an index list: a DOS path as qdutil takes it (c:\\qd\\) or a host\n"
    "directory. Commands:\n"
    "  list [--json] [--removed] LIST   the files of the register: number, name,\n"
    "                                   directory, label (--removed: removed ones too)\n"
    "  remove [--dry-run] LIST NAME...  removes the matching files from the index\n"
    "                                   (--dry-run: lists them, changes nothing)\n"
    "                                   (DOS wildcards; a NAME with a directory,\n"
    "                                   c:\\archiv\\*.*, matches that directory only)\n"
    "  users LIST                       the users of the list and their groups\n"
    "  label LIST DIRECTORY LABEL       gives a directory of the table a new label\n"
    "                                   (at most 30 characters; empty = five blanks)\n"
    "  move-docs LIST FROM TO           moves a document directory into a new one and\n"
    "                                   points the index at it\n"
    "  drive LIST NEW                   changes the documents' drive letter in every\n"
    "                                   index list of the register\n"
    "  recover LIST                     completes an interrupted removal now\n"
    "  user add LIST NAME               adds a user to every index list of the register\n"
    "  user delete LIST NAME            deletes a user from every one (network mode,\n"
    "                                   main index list only)\n"
    "  share LIST GROUP                 brings a list in network mode into the host group\n"
    "                                   GROUP: directories and files become the group's,\n"
    "                                   writable where the workstations change them\n"
    "  settings                         the machine's settings, each with its value and\n"
    "                                   where it came from\n"
    "Exit code: 0 done, 1 refused (busy, not the administrator, nothing matched),\n"
    "2 wrong usage, 3 failure (a file error; the message names the file).\n"
    "The machine's settings (the drive map QDPC_DRIVES, default C=/) come from\n"
    "/etc/qd/machine.conf, ~/.config/qd/machine.conf and the environment, each\n"
    "over the one before; a malformed drive map ends a changing command. See qdadmin(1).\n"
    "  --yes  (the commands that change the list) goes on although this user's\n"
    "         activity record is there: a qdutil of the user still running ends\n"
    "  --help, --version  this text; the program's version\n";

int usage(const char* why) {
    if (why) std::fprintf(stderr, "qdadmin: %s\n", why);
    std::fputs(kUsage, stderr);
    return static_cast<int>(AdminExit::kUsage);
}

struct Arguments {
    std::string command;
    std::vector<std::string> options;   // every argument that begins with --
    std::vector<std::string> words;     // the others: LIST first, then ARGS
};

bool known_option(const std::string& command, const std::string& option) {
    if (command == "list") return option == "--json" || option == "--removed";
    if (command == "remove") return option == "--dry-run" || option == "--yes";
    // --yes: go on over this user's own activity record (the commands that change the list).
    if (command == "recover" || command == "label" || command == "user" || command == "move-docs" ||
        command == "drive")
        return option == "--yes";
    return false;
}

bool has(const Arguments& a, std::string_view option) {
    for (const std::string& o : a.options)
        if (o == option) return true;
    return false;
}

// The arguments after their checks, each as the command takes it.
struct Checked {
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
    if (!list_argument(a.words[0], c.list, why)) return false;
    const std::string& command = a.command;
    if (command == "remove") {
        for (size_t i = 1; i < a.words.size(); ++i) {
            std::string name;
            if (!name_argument(a.words[i], name, why)) return false;
            c.names.push_back(name);
        }
    } else if (command == "label") {
        return directory_argument(a.words[1], c.directory, why) && label_argument(a.words[2], c.label, why);
    } else if (command == "move-docs") {
        return field_directory_argument(a.words[1], c.from, why) && field_directory_argument(a.words[2], c.to, why);
    } else if (command == "drive") {
        return drive_argument(a.words[1], c.drive, why);
    } else if (command == "user") {
        return user_name_argument(a.words[1], c.user, why);
    } else if (command == "share") {
        return group_argument(a.words[1], c.group, why);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string_view(argv[1]) == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc >= 2 && std::string_view(argv[1]) == "--version") {
        std::printf("qdadmin %s\n", QD_VERSION);
        return 0;
    }
    if (argc < 2) return usage(nullptr);
    Arguments a;
    a.command = argv[1];
    bool options_end = false;
    for (int i = 2; i < argc; ++i) {
        std::string w = argv[i];
        if (!options_end && w == "--") {
            options_end = true;
        } else if (!options_end && w.size() > 2 && w.compare(0, 2, "--") == 0) {
            if (!known_option(a.command, w)) return usage(("unknown option " + w + " for " + a.command).c_str());
            a.options.push_back(w);
        } else {
            a.words.push_back(w);
        }
    }
    const std::string& c = a.command;
    if (c != "list" && c != "remove" && c != "users" && c != "recover" && c != "label" && c != "user" &&
        c != "move-docs" && c != "drive" && c != "settings" && c != "share")
        return usage(("unknown command " + c).c_str());
    if (c == "settings") {
        if (!a.words.empty()) return usage("settings takes no arguments");
        return static_cast<int>(qd::tools::command_settings(qd::tools::AdminOutput{}));
    }
    std::string user_verb;
    if (c == "user") {
        if (a.words.empty() || (a.words[0] != "add" && a.words[0] != "delete"))
            return usage("user takes add or delete");
        user_verb = a.words[0];
        a.words.erase(a.words.begin());
        if (a.words.size() != 2) return usage(("user " + user_verb + " takes LIST and NAME").c_str());
    }
    if (c == "label" && a.words.size() != 3) return usage("label takes LIST, DIRECTORY and LABEL");
    if (c == "move-docs" && a.words.size() != 3) return usage("move-docs takes LIST, FROM and TO");
    if (c == "drive" && a.words.size() != 2) return usage("drive takes LIST and NEW");
    if (c == "share" && a.words.size() != 2) return usage("share takes LIST and GROUP");
    if (a.words.empty()) return usage("no index list given");
    if ((c == "list" || c == "users" || c == "recover") && a.words.size() != 1)
        return usage(("too many arguments for " + c).c_str());
    if (c == "remove" && a.words.size() < 2) return usage("remove needs at least one NAME");
    Checked checked;
    std::string why;
    if (!check_arguments(a, checked, why)) {
        std::fprintf(stderr, "qdadmin: %s\n", why.c_str());
        return static_cast<int>(AdminExit::kUsage);
    }

    // A command that changes the list must not work on another tree than
    // the drive map means: a malformed map ends it instead of giving C=/.
    const bool changes = !(c == "list" || c == "users" || (c == "remove" && has(a, "--dry-run")));
    dos::Settings machine;
    if (!changes) {
        machine = dos::load_settings();
    } else if (!dos::load_settings_for_change(machine, why)) {
        std::fprintf(stderr, "qdadmin: %s\n", why.c_str());
        return static_cast<int>(AdminExit::kFailure);
    }
    dos::configure(machine);
    qd::tools::AdminOutput out;
    out.progress = dos::host::error_output_is_terminal();
    static qd::tools::AdminList list;
    qd::tools::prepare_admin_list(list, out, has(a, "--yes"));
    if (!qd::tools::open_admin_list(checked.list, list)) {
        std::fprintf(stderr, "qdadmin: %s\n", dos::cp437_to_utf8(list.error).c_str());
        return static_cast<int>(AdminExit::kFailure);
    }
    if (changes) {
        list.change.what = user_verb.empty() ? c : c + " " + user_verb;
        list.change.list = list.dir;
    }
    AdminExit e = AdminExit::kDone;
    if (c == "list") {
        e = qd::tools::command_list(list, has(a, "--json"), has(a, "--removed"), out);
    } else if (c == "users") {
        e = qd::tools::command_users(list, out);
    } else if (c == "remove") {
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
        e = qd::tools::command_share(list, checked.group, out);
    } else if (c == "user") {
        e = qd::tools::command_user(list, user_verb == "add", checked.user, out);
    }
    qd::tools::log_change(list, e, out);
    return static_cast<int>(e);
}
