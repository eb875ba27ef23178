#include "core/command_line.h"

#include "core/dos_path.h"
#include "platform/dos.h"

namespace qd {
namespace {

// Skips blanks, then takes characters up to the next blank (or everything
// that is left when `rest_of_line`).
std::string next_word(std::string_view tail, std::size_t& at, bool rest_of_line) {
    while (at < tail.size() && tail[at] == ' ') ++at;
    std::size_t begin = at;
    if (rest_of_line) at = tail.size();
    else
        while (at < tail.size() && tail[at] != ' ') ++at;
    return std::string(tail.substr(begin, at - begin));
}

}  // namespace

std::string command_tail_from_args(int argc, const char* const* argv) {
    std::string joined;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) joined += ' ';
        joined += argv[i] ? argv[i] : "";
    }
    return dos::utf8_to_cp437(joined);
}

Status parse_command_line(std::string_view tail, CommandLine& out) {
    out = CommandLine{};
    if (tail.size() > kMaxCommandTail) return kCommandLineTooLong;
    out.tail = std::string(tail);
    std::size_t at = 0;
    out.index_path = next_word(tail, at, false);
    out.second = next_word(tail, at, false);
    out.third = next_word(tail, at, false);
    out.fourth = next_word(tail, at, true);
    // A given path always names a directory, so file names can be appended; a
    // tail of blanks alone names the root.
    if (!tail.empty()) out.index_path = out.index_path.empty() ? std::string("\\") : directory_form(out.index_path);
    out.activity_letter = 'u';
    return kStatusOk;
}

}  // namespace qd
