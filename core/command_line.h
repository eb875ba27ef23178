// The command line of the utility, as DOS hands it over: a tail of at most
// 200 characters split into four words at blanks (tabs are ordinary
// characters). Only the first word, the index-list path, is used.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/status.h"

namespace qd {

constexpr std::size_t kMaxCommandTail = 200;

struct CommandLine {
    std::string tail;         // the command tail without DOS's leading blank
    std::string index_path;   // first word; ends in ':' or '\' unless the tail is empty
    std::string second, third;
    std::string fourth;       // the rest of the tail, inner blanks kept
    char activity_letter = 'u';
};

// The tail DOS would build from the host's arguments: joined with single
// blanks, as code page 437 bytes. Its length is not limited here: the check
// against 200 sees the true length, never one wrapped at DOS's length byte.
std::string command_tail_from_args(int argc, const char* const* argv);

// Splits the tail: kStatusOk, or kCommandLineTooLong when the tail is longer
// than 200 characters (the words are then left empty).
constexpr Status kCommandLineTooLong = family_code(StatusFamily::kCommandLine, 1);
Status parse_command_line(std::string_view tail, CommandLine& out);

}  // namespace qd
