// Bytes the PC display sends to the host terminal: the first full screen and
// a change of one cell, measured in a real pseudo-terminal. Beside them, the
// size of the screen's text alone (UTF-8, no colours or cursor moves), the
// least any full redraw must send.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "harness.h"

namespace {

// Runs a helper program in a terminal once for each screen case and prints the byte counts taken
// from it. main passes measure a mode and a terminal type; measure fills one Figures by reference,
// first from the settled opening screen and then from a series of single key presses. A count is
// read only once the expected content and the resting cursor have both arrived, since bytes still
// under way would otherwise be charged to the next change.
struct Figures {
    size_t full = 0;
    size_t text_only = 0;
    double one_cell = 0;
    size_t one_cell_max = 0;
};

bool measure(const std::string& mode, const std::string& term, int changes, Figures& f) {
    qdtest::Terminal t;
    qdtest::Launch l;
    l.program = qdtest::built_program("tests/e2e/e2e_helper_screen_demo");
    l.args = {mode};
    l.term = term;
    if (!t.start(l)) return false;
    // The text alone is no proof that drawing is over; the cursor parked at row 20, column 0 is
    // the second condition.
    auto settled = [&] { return t.contains("Tasten:") && t.cursor_row() == 20 && t.cursor_column() == 0; };
    if (!t.wait_until(settled, 10000)) return false;
    f.full = t.bytes_received();
    f.text_only = 0;
    for (int r = 0; r < t.rows(); ++r) {
        std::string row = t.row_text(r);
        while (!row.empty() && row.back() == ' ') row.pop_back();
        // The extra byte stands for the end of the row, so a blank row counts 1.
        f.text_only += row.size() + 1;
    }
    size_t total = 0;
    for (int i = 0; i < changes; ++i) {
        size_t before = t.bytes_received();
        // Even steps wait for B and odd ones for A, so the character left by the step before
        // cannot satisfy the wait.
        char32_t want = i % 2 == 0 ? U'B' : U'A';
        t.type("x");
        if (!t.wait_until([&] { return t.cell(16, 40).ch == want && t.cursor_row() == 20 && t.cursor_column() == 0; },
                          10000))
            return false;
        size_t used = t.bytes_received() - before;
        total += used;
        if (used > f.one_cell_max) f.one_cell_max = used;
    }
    f.one_cell = changes ? static_cast<double>(total) / changes : 0;
    t.type("q");
    t.wait_exit(10000);
    return true;
}

}  // namespace

int main() {
    // The helper is found in the build that made this benchmark, from any directory.
    setenv("QD_BINARY_DIR", QD_BUILD_DIR, 0);
    const int kChanges = 50;
    struct Case {
        const char* name;
        const char* mode;
        const char* term;
    } cases[] = {
        {"menu-like screen, 256 colours", "pc", "xterm-256color"},
        {"list screen (rows 4-20 full), 256 colours", "dense", "xterm-256color"},
        {"list screen (rows 4-20 full), 8 colours", "dense", "xterm"},
    };
    std::printf("%-44s %12s %12s %16s %14s\n", "screen", "full bytes", "text alone", "one cell (mean)",
                "one cell (max)");
    int failures = 0;
    for (const Case& c : cases) {
        Figures f;
        if (!measure(c.mode, c.term, kChanges, f)) {
            std::printf("%-44s measurement failed\n", c.name);
            ++failures;
            continue;
        }
        std::printf("%-44s %12zu %12zu %16.1f %14zu\n", c.name, f.full, f.text_only, f.one_cell, f.one_cell_max);
    }
    std::printf("(full bytes include the terminal set-up and one 26-byte console line before the screen;\n"
                " one cell: %d changes of the character at row 16, column 40, each with the cursor put back)\n",
                kChanges);
    return failures ? 1 : 0;
}
