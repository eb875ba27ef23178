// The search-line reader of qds.bat over any bytes, fed in pieces whose size
// the first byte picks: the result never depends on the pieces, and the
// directory is always lower case, without line controls, ending in '\'.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "store/locate.h"
#include "store/paths.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

qd::Status read_all(const uint8_t* data, size_t size, size_t piece, std::string& dir) {
    qd::store::SearchLineReader r;
    for (size_t i = 0; i < size; i += piece)
        qd::store::search_line_feed(r, data + i, std::min(piece, size - i));
    return qd::store::search_line_finish(r, dir);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t piece = data[0] % 17 + 1;
    ++data;
    --size;
    std::string whole, pieces;
    qd::Status a = read_all(data, size, size + 1, whole);
    qd::Status b = read_all(data, size, piece, pieces);
    check(a == b && whole == pieces);
    check(a == qd::kStatusOk || (a == qd::store::kNoSearchLine && whole == "\\"));
    check(!whole.empty() && whole.back() == '\\' && whole.size() <= qd::store::kProgramDirMax);
    for (char c : whole) {
        check(!(c >= 'A' && c <= 'Z'));
        check(c != '\r' && c != '\n' && c != '\0' && c != '\x0b' && c != '\x0c');
    }
    return 0;
}
