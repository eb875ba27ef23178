// The command line of qdsetup, qdcheck and qdadmin, read one way: options
// by their long name (--name, --name=value, --name value), a few by a
// letter (-q), -h for --help, and "--" before operands that begin with a
// dash. A wrong command line is one line with the reason and where help
// is, exit code 2; the whole usage only for --help. What each argument may
// hold is checked by its program (tools/admin_arguments.h for qdadmin's).
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qd::tools {

// One option a program or command takes.
struct OptionSpec {
    std::string_view name;        // with its dashes: "--json"
    char letter = 0;              // the short form's letter ('q' for -q); 0 for none
    std::string_view value_name;  // what its values are ("SECONDS", "PREFIX NAME"); empty: it takes none
    unsigned values = 0;          // how many words follow it (the first may follow an "=")
};

// An option that takes no value, and one that takes `count` words.
constexpr OptionSpec flag(std::string_view name, char letter = 0) { return {name, letter, {}, 0}; }
constexpr OptionSpec valued(std::string_view name, std::string_view value_name, unsigned count = 1) {
    return {name, 0, value_name, count};
}

struct GivenOption {
    std::string name;                  // the long name
    std::vector<std::string> values;   // as many as the option takes
};

struct CommandLine {
    std::vector<GivenOption> options;   // as given, in order
    std::vector<std::string> operands;
    bool help = false;      // --help or -h
    bool version = false;   // --version

    bool has(std::string_view name) const;
    // The (first) value of the last `name` given; nullptr when the option is not there.
    const std::string* value(std::string_view name) const;
    // The values of the last `name` given; nullptr when the option is not there.
    const std::vector<std::string>* values(std::string_view name) const;
};

// Reads `args` (without the program's name) against `options`. --help, -h
// and --version are known everywhere. False with `why` for an unknown
// option, a value left out or given to an option that takes none.
bool read_command_line(std::span<const std::string> args, std::span<const OptionSpec> options, CommandLine& line,
                       std::string& why);

// The wrong-usage answer: "PROGRAM: WHY" and "Try 'PROGRAM --help'." (or
// "Try 'PROGRAM COMMAND --help'." with `help_for`) on the error output;
// gives the wrong-usage exit code, 2.
int usage_error(std::string_view program, std::string_view why, std::string_view help_for = {});

// A program's command line read, and --help and --version answered: true
// with `exit_code` when the program ends here (a wrong call, said; the usage
// or the version, written); false when the line is `line` to act on.
bool answered_at_once(std::string_view program, int argc, char** argv, std::span<const OptionSpec> options,
                      std::string_view usage, std::string_view version, CommandLine& line, int& exit_code);

// What a program wrote to standard output has reached it: false, with one
// line on the error output, when a write failed (a full disk, a closed pipe
// where SIGPIPE is ignored). The program then ends with the failure code, 3.
bool output_written(std::string_view program, std::FILE* out = stdout);

// The exit code after a program's results were written: `code`, or 3 when
// they did not reach standard output.
int exit_after_output(std::string_view program, int code);

}  // namespace qd::tools
