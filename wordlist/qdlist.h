// The word-list program: sorts the word file of an index list into the
// word list, a text file of counts and words in ascending byte order.
//
// Command line: qdlist PREFIX RUNPREFIX LISTNAME [MESSAGEDIR]
//   PREFIX      index list directory; the word file is PREFIX + "qlista"
//   RUNPREFIX   run files and the word list begin with it
//   LISTNAME    appended to RUNPREFIX to give the word list
//   MESSAGEDIR  directory of the message file qd15.qdx; without it the
//               index list directory is used
// Exit codes: 0 word list written, 1 no arguments, 3 any failure (an
// argument too long among them).
#pragma once

#include <string>
#include <vector>

#include "wordlist/runs.h"

namespace wordlist {

constexpr int kRunLength = 2500;   // records a run

struct Paths {
    std::string word_file;
    std::string run_prefix;
    std::string word_list;
    std::string message_file;
};

// Arguments 1, 2 and 4 take at most 68 characters, argument 3 at most 13,
// and 2 and 3 together (the word list's path) at most 79. Empty when they
// fit, otherwise the line that refuses them.
std::string argument_refusal(const std::vector<std::string>& args);

// Cuts and joins the arguments (the program name not included).
Paths build_paths(const std::vector<std::string>& args);

// The word list must be a file of its own: named like the word file, a run
// file or the scratch list of the final merge (the run prefix, Q and two or
// more digits), in any letter case, by any spelling of its directory, it
// would replace them or be replaced while the program runs, and a failed run
// would lose the old word list. Empty when it is one, otherwise the line that
// refuses it. No file is opened.
std::string word_list_refusal(const Paths& paths);

// The whole program; returns the exit code.
int run_qdlist(const std::vector<std::string>& args, Output& out);

}  // namespace wordlist
