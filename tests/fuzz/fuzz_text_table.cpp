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
    ui::TextTable t;
    ui::IndexResult r = ui::scan_text(t, text.data(), static_cast<uint32_t>(text.size()));
    check(t.line_count >= 1 && t.line_count <= ui::kMaxTableLines);
    check(r == ui::IndexResult::kOk || t.line_count == ui::kMaxTableLines);
    int width = size > 0 ? data[0] : 0;
    for (int line = 0; line <= t.line_count + 1; line++) {
        std::string plain = ui::fetch_line(t, line, false, 0);
        std::string blank = ui::fetch_line(t, line, true, 0);
        std::string wide = ui::fetch_line(t, line, false, width);
        check(plain.size() <= ui::kMaxFetchedLine && blank.size() <= ui::kMaxFetchedLine);
        if (line < 1 || line > t.line_count) {
            check(plain == ui::kMissingLine && blank == ui::kMissingLine);
            continue;
        }
        check(wide.size() == std::min<size_t>(width == 0 ? plain.size() : width, ui::kMaxFetchedLine));
        check(blank.size() == ui::kMaxFetchedLine || (!blank.empty() && blank.back() == ' '));
        check(plain.size() == ui::kMaxFetchedLine || plain.empty() || plain.back() != ' ');
        for (char c : plain) check(c != '\t' && c != '\r' && c != '\n' && c != 26);
    }
    return 0;
}
