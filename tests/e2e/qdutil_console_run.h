// qdutil on C:\QD of an installation with no terminal and standard input at
// its end, for the tests of what its start says on the console.
#pragma once

#include <cstdlib>
#include <string>

#include "qdutil_installation.h"
#include "testkit/programs.h"

namespace qdtest {

struct ConsoleOutcome {
    int exit_code = -1;
    std::string out;   // UTF-8, bells removed
};

// `clock` "1" lets waits pass at once; "0" runs on the real clock, and the
// run is cut off after 20 seconds (exit code 124) if it waits. `through`, when
// given, starts it (a user switch such as "runuser -u nobody --").
inline ConsoleOutcome run_qdutil_on_console(const Installation& inst, const char* clock = "1",
                                            const std::string& through = "") {
    const std::string d = inst.root.str();
    const std::string cmd = "cd '" + d + "' && QDPC_DRIVES='C=" + d + "' QDPC_VIRTUAL_CLOCK=" + clock + " timeout 20 " +
                            through + " '" + program("qdutil") +
                            "' 'C:\\QD' > out.txt 2> err.txt < /dev/null; echo $? > code.txt";
    ConsoleOutcome o;
    if (std::system(cmd.c_str()) != 0) return o;
    o.exit_code = std::atoi(read_file(inst.root.path() / "code.txt").c_str());
    for (char c : read_file(inst.root.path() / "out.txt"))
        if (c != '\a') o.out += c;
    return o;
}

}  // namespace qdtest
