/*
 * Splits a program's arguments into options and operands by a table of option descriptions, and
 * gives the programs shared ways to end. answered_at_once is the usual entry: it parses the line,
 * answers help, version and usage errors itself, and tells the caller whether to go on. Parsing
 * stores each given option in the CommandLine, which the lookups then search by long name. Output
 * is flushed and checked before an exit code is returned, so lost results do not end as success.
 */
#include "tools/command_line.h"

#include <cerrno>
#include <cstring>

namespace qd::tools {

namespace {

// The command line could not be understood.
constexpr int kUsageExit = 2;
// The results could not be written; it replaces the code the program would have returned.
constexpr int kFailureExit = 3;

// The name is compared with its leading dashes, as the parser cuts it from the argument, so the
// table has to spell its names with them.
const OptionSpec* find_long(std::span<const OptionSpec> options, std::string_view name) {
    for (const OptionSpec& o : options)
        if (o.name == name) return &o;
    return nullptr;
}

// A letter of 0 marks an option that has only its long name.
const OptionSpec* find_letter(std::span<const OptionSpec> options, char letter) {
    for (const OptionSpec& o : options)
        if (o.letter != 0 && o.letter == letter) return &o;
    return nullptr;
}

}  // namespace

// An option without values is present with an empty vector, so has gives true for it while value
// gives null.
bool CommandLine::has(std::string_view name) const { return values(name) != nullptr; }

// The loop does not stop at the first match, so the last of a repeated option wins. The pointer
// leads into options and is valid only while that vector is unchanged.
const std::vector<std::string>* CommandLine::values(std::string_view name) const {
    const std::vector<std::string>* found = nullptr;
    for (const GivenOption& o : options)
        if (o.name == name) found = &o.values;
    return found;
}

const std::string* CommandLine::value(std::string_view name) const {
    const std::vector<std::string>* v = values(name);
    return v && !v->empty() ? &v->front() : nullptr;
}

// Returns false with the reason in why at the first argument it cannot take; line then holds what
// was read before it.
bool read_command_line(std::span<const std::string> args, std::span<const OptionSpec> options, CommandLine& line,
                       std::string& why) {
    bool operands_only = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone dash is an operand, as it is for every Unix tool.
        if (operands_only || a.size() < 2 || a[0] != '-') {
            line.operands.push_back(a);
            continue;
        }
        if (a == "--") {
            operands_only = true;
            continue;
        }
        GivenOption given;
        bool value_given = false;
        const OptionSpec* option_spec = nullptr;
        if (a[1] == '-') {
            size_t eq = a.find('=');
            given.name = a.substr(0, eq);
            if (eq != std::string::npos) {
                given.values.push_back(a.substr(eq + 1));
                value_given = true;
            }
            // Handled before the table, so no program has to list them. Reading goes on
            // afterwards, so a wrong option behind --help is still an error.
            if (given.name == "--help" || given.name == "--version") {
                if (value_given) {
                    why = "option " + given.name + " takes no value";
                    return false;
                }
                (given.name == "--help" ? line.help : line.version) = true;
                continue;
            }
            option_spec = find_long(options, given.name);
        } else {
            // Letters cannot be bundled or carry a value: -ab is refused as a whole.
            if (a.size() != 2) {
                why = "unknown option " + a;
                return false;
            }
            if (a[1] == 'h') {
                line.help = true;
                continue;
            }
            option_spec = find_letter(options, a[1]);
            if (option_spec) given.name = std::string(option_spec->name);
        }
        if (!option_spec) {
            // An unknown letter left the name empty, so the argument itself is shown; a long
            // option is shown without its =value.
            why = "unknown option " + (given.name.empty() ? a : given.name);
            return false;
        }
        if (option_spec->values == 0 && value_given) {
            why = "option " + given.name + " takes no value";
            return false;
        }
        // A value given after = counts as the first. An option with two values written --name=a b
        // takes a from the argument and b from the next one. The following arguments are taken as
        // they are, even when they begin with a dash.
        while (given.values.size() < option_spec->values) {
            if (i + 1 >= args.size()) {
                why = "option " + given.name + " needs " + (option_spec->values > 1 ? "its values (" : "a value (") +
                      std::string(option_spec->value_name) + ")";
                return false;
            }
            given.values.push_back(args[++i]);
        }
        line.options.push_back(std::move(given));
    }
    return true;
}

// True means the program should end with exit_code; false leaves exit_code untouched and line
// ready for use. Help wins when version is asked for too.
bool answered_at_once(std::string_view program, int argc, char** argv, std::span<const OptionSpec> options,
                      std::string_view usage, std::string_view version, CommandLine& line, int& exit_code) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string why;
    if (!read_command_line(args, options, line, why)) {
        exit_code = usage_error(program, why);
        return true;
    }
    if (!line.help && !line.version) return false;
    std::string text = line.help ? std::string(usage) : std::string(program) + " " + std::string(version) + "\n";
    std::fputs(text.c_str(), stdout);
    exit_code = exit_after_output(program, 0);
    return true;
}

// A help_for text is put between the program and --help, so the hint can lead to the help of a
// single command.
int usage_error(std::string_view program, std::string_view why, std::string_view help_for) {
    std::string text = std::string(program) + ": " + std::string(why) + "\nTry '" + std::string(program) +
                       (help_for.empty() ? std::string() : " " + std::string(help_for)) + " --help'.\n";
    std::fputs(text.c_str(), stderr);
    return kUsageExit;
}

bool output_written(std::string_view program, std::FILE* out) {
    // A failed write leaves the stream's error mark; the flush gives the
    // reason of the bytes still buffered.
    errno = 0;
    // errno is cleared before the flush and copied right after it, so neither an older error nor a
    // later call can supply the reason. When an earlier write failed but this flush succeeds, the
    // failure is still reported, without a reason.
    bool flushed = std::fflush(out) == 0;
    int error = errno;
    if (flushed && !std::ferror(out)) return true;
    std::string text = std::string(program) + ": cannot write the results to standard output";
    if (error != 0) text += std::string(": ") + std::strerror(error);
    std::fprintf(stderr, "%s\n", text.c_str());
    return false;
}

int exit_after_output(std::string_view program, int code) {
    return output_written(program) ? code : kFailureExit;
}

}  // namespace qd::tools
