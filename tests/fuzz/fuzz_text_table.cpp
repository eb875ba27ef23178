// The line scan and the line fetch over any bytes: no read outside the text,
// at most 512 lines, every fetched line at most 90 characters and fitted as
// asked.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/text_table.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so that a read past the end is caught.
    std::vector<uint8_t> text(data, data + size);
    qd::ui::TextTable t;
    qd::ui::IndexResult r = qd::ui::scan_text(t, text.data(), static_cast<uint32_t>(text.size()));
    check(t.line_count >= 1 && t.line_count <= qd::ui::kMaxTableLines);
    check(r == qd::ui::IndexResult::kOk || t.line_count == qd::ui::kMaxTableLines);
    int width = size > 0 ? data[0] : 0;
    for (int line = 0; line <= t.line_count + 1; line++) {
        std::string plain = qd::ui::fetch_line(t, line, false, 0);
        std::string blank = qd::ui::fetch_line(t, line, true, 0);
        std::string wide = qd::ui::fetch_line(t, line, false, width);
        check(plain.size() <= qd::ui::kMaxFetchedLine && blank.size() <= qd::ui::kMaxFetchedLine);
        if (line < 1 || line > t.line_count) {
            check(plain == qd::ui::kMissingLine && blank == qd::ui::kMissingLine);
            continue;
        }
        check(wide.size() == std::min<size_t>(width == 0 ? plain.size() : width, qd::ui::kMaxFetchedLine));
        check(blank.size() == qd::ui::kMaxFetchedLine || (!blank.empty() && blank.back() == ' '));
        check(plain.size() == qd::ui::kMaxFetchedLine || plain.empty() || plain.back() != ' ');
        for (char c : plain) check(c != '\t' && c != '\r' && c != '\n' && c != 26);
    }
    return 0;
}
