// The file register at its largest, 65,535 records: building the present-file
// table with the first grid page, and paging to the last page, beside a plain
// sequential read of the same file in the same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/frame_state.h"
#include "core/messages.h"
#include "maintenance/file_grid.h"
#include "maintenance/present_files.h"
#include "platform/dos.h"
#include "platform/video.h"
#include "testkit/machine.h"
#include "testkit/temp_dir.h"
#include "ui/ui_state.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace qd::maintenance;

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Sorts its own copy and needs at least one value; with seven rounds it returns the fourth
// smallest.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    constexpr uint16_t kRecords = 65535;
    constexpr int kRounds = 7;
    qdtest::TempDir root;
    qdtest::start_machine(root);
    std::string reg(size_t{kRecords} * 21, '\0');
    // The counter is wider than kRecords on purpose: a 16-bit k would wrap from 65535 to 0 and the
    // loop would never end.
    for (uint32_t k = 1; k <= kRecords; ++k) {
        char name[14];
        int len = std::snprintf(name, sizeof name, "D%07u.TXT", k);
        size_t at = (k - 1) * 21;
        // Every tenth file removed, so positions and file numbers differ.
        reg[at] = static_cast<char>(k % 10 == 0 ? 0 : len);
        // The name is written for removed files too; only the length byte of 0 tells them apart.
        // That leaves 65535 - 6553 = 58982 files present, and the tenth of them is file 11.
        std::copy(name, name + len, reg.begin() + static_cast<long>(at) + 1);
    }
    std::string path = root.str() + "/qd3.qdx";
    std::ofstream(path, std::ios::binary) << reg;

    qd::FrameState fs;
    qd::load_standard_messages(fs);
    qd::ui::UiState ui;
    qd::ui::detect_adapter(ui);

    std::vector<double> build, paging, plain;
    uint32_t n = 0, pages = 0;
    for (int round = 0; round < kRounds; ++round) {
        auto t0 = Clock::now();
        std::ifstream in(path, std::ios::binary);
        std::vector<char> buf(1 << 16);
        size_t total = 0;
        // The last read comes up short and fails, but gcount still holds its bytes: 1,376,235
        // bytes are 20 full buffers and a rest of 65,515. The read after that yields 0 and ends
        // the loop.
        while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0)
            total += static_cast<size_t>(in.gcount());
        plain.push_back(ms_since(t0));
        if (total != reg.size()) return 1;

        // A new table in every round, released at its end, so each round pays for the whole build.
        PresentFiles pf;
        t0 = Clock::now();
        if (build_present_files(fs, ui, "C:\\", kRecords, pf) != qd::kStatusOk) {
            std::fprintf(stderr, "the register could not be read\n");
            return 1;
        }
        FileGrid g;
        grid_start(g, pf, pf.table, nullptr);
        show_grid_page(fs, ui, g);
        place_cursor(ui, g.c);
        build.push_back(ms_since(t0));
        n = g.n;

        t0 = Clock::now();
        pages = 1;
        // The end shows when a page down leaves g.first where it was. That last call is counted as
        // well: three pages take three calls and leave pages at 4, which is why the report uses
        // pages - 1.
        for (uint32_t before = 0; before != g.first; ++pages) {
            before = g.first;
            grid_next_page(fs, ui, g);
        }
        paging.push_back(ms_since(t0));
        char last[16];
        // The table turns the position of the page's first entry into its file number, from which
        // the expected 12-character name is rebuilt.
        std::snprintf(last, sizeof last, "D%07u.TXT", pf.table.get(g.first));
        // Two checks that the paging really arrived: the page ends at the last present file, and
        // the screen row shows the name of its first one.
        if (g.last != g.n || dos::video_row_text(4).substr(0, 12) != last) {
            std::fprintf(stderr, "the last page does not show file %s\n", last);
            return 1;
        }
        release_present_files(pf);
    }
    double b = median(build), p = median(paging), s = median(plain);
    std::printf("register: %u records (%zu bytes), %u present, %u pages; median of %d rounds\n", kRecords,
                reg.size(), n, pages - 1, kRounds);
    std::printf("plain sequential read of qd3.qdx:        %8.2f ms\n", s);
    std::printf("present-file table + first page:         %8.2f ms  (%.1fx the plain read)\n", b, b / s);
    // The time per page divides by the pages shown, though the total also holds the final call
    // that did not move.
    std::printf("page down to the last page (%4u pages): %8.2f ms  (%.1fx the plain read, %.3f ms a page)\n",
                pages - 1, p, p / s, p / (pages - 1));
    return 0;
}
