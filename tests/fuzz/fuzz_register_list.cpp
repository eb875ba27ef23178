// The index-list register reader of the drive change: every directory it
// gives is a non-empty line of the register before any Ctrl-Z, in order,
// with A-Z as a-z and no line break inside, and together they are every
// byte before the Ctrl-Z but the line ends.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "maintenance/document_move.h"

namespace {

using fuzzsupport::check_at;
#define check(ok) check_at((ok), __LINE__)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines = qd::maintenance::register_directories(bytes);
    std::string head = bytes.substr(0, bytes.find('\x1a'));
    for (char& c : head)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    size_t at = 0, total = 0;
    for (const std::string& l : lines) {
        check(!l.empty());
        check(l.find_first_of("\r\n\x1a") == std::string::npos);
        for (char c : l) check(!(c >= 'A' && c <= 'Z'));
        size_t found = head.find(l, at);
        check(found != std::string::npos);
        check(found == 0 || head[found - 1] == '\r' || head[found - 1] == '\n');
        at = found + l.size();
        check(at == head.size() || head[at] == '\r' || head[at] == '\n');
        total += l.size();
    }
    size_t ends = 0;
    for (char c : head) ends += c == '\r' || c == '\n';
    check(total + ends == head.size());
    return 0;
}
