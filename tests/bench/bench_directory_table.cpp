// The directory table's two heavy paths: re-pointing a register of 65,535
// records (every third record pointing to the entry being moved), and
// finding the last entry of a table of 10,000 entries, each beside a plain
// sequential read of the same file in the same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/frame_state.h"
#include "core/messages.h"
#include "maintenance/directory_table.h"
#include "platform/dos.h"
#include "testkit/machine.h"
#include "testkit/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace qd::maintenance;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Takes a copy, so sorting leaves the caller's list in round order. With seven rounds the result
// is element 3, the true middle; the list must not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Gives the time in milliseconds, or -1 if the byte count differs from the expected one, as it
// does when the file cannot be opened.
double plain_read(const std::string& path, size_t expect) {
    auto t0 = Clock::now();
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buf(1 << 16);
    size_t total = 0;
    // The last block is usually short: read() then reports failure although gcount() holds the
    // bytes it got. The register's 1,376,235 bytes give 20 full blocks and a rest of 65,515, which
    // the second condition brings in.
    while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0)
        total += static_cast<size_t>(in.gcount());
    double ms = ms_since(t0);
    return total == expect ? ms : -1;
}

}  // namespace

int main() {
    constexpr uint32_t kRecords = 65535, kEntries = 10000;
    constexpr int kRounds = 7;
    qdtest::TempDir root;
    qdtest::start_machine(root);
    qd::FrameState fs;
    qd::load_standard_messages(fs);

    // Records are 21 bytes long and zero except where set below: a length byte of 8, the 8
    // characters of the name, and at byte 18 the entry pointed to, 0x10 in records 0, 3, 6 and so
    // on, 0x20 in the others.
    std::string reg(size_t{kRecords} * 21, '\0');
    for (uint32_t k = 0; k < kRecords; ++k) {
        reg[k * 21] = 8;
        reg.replace(k * 21 + 1, 8, "DOC.TXT ");
        reg[k * 21 + 18] = static_cast<char>(k % 3 == 0 ? 0x10 : 0x20);
    }
    const std::string reg_path = root.str() + "/qd3.qdx";
    std::ofstream(reg_path, std::ios::binary) << reg;

    // 6-byte entries "xy\" + one label character; the last one is the only "zz\".
    std::string table;
    for (uint32_t k = 0; k + 1 < kEntries; ++k) {
        // The remainder stops at 674, one short of "zz", so the pairs start again at "aa" without
        // ever using the name searched for. Entry 27, for example, is "bb".
        uint32_t v = k % (26 * 26 - 1);
        table += std::string("\x03") + static_cast<char>('a' + v / 26) + static_cast<char>('a' + v % 26) + "\\" + "\x01" "L";
    }
    // Must be taken before the last entry is added. 9,999 entries of 6 bytes give 59,994, which
    // still fits 16 bits.
    const uint16_t last_offset = static_cast<uint16_t>(table.size());
    table += std::string("\x03") + "zz\\" + "\x01" "Z";
    const std::string table_path = root.str() + "/qd4.qdx";
    std::ofstream(table_path, std::ios::binary) << table;

    std::vector<double> repoint, plain_reg, find, plain_table;
    // Neither value is 0x20, so the other records never match. Swapping the two after each round
    // gives every round the same number of records to change.
    uint16_t from = 0x10, to = 0x30;
    for (int round = 0; round < kRounds; ++round) {
        plain_reg.push_back(plain_read(reg_path, reg.size()));
        auto t0 = Clock::now();
        // Back and forth between two entries: every third record each round.
        if (repoint_files(fs, "C:\\", to, from) != qd::kStatusOk) return 1;
        repoint.push_back(ms_since(t0));
        std::swap(from, to);

        plain_table.push_back(plain_read(table_path, table.size()));
        std::string label;
        t0 = Clock::now();
        // The result is the entry's byte offset in the table, and the label is filled in beside
        // it. Both are checked, but only after the time has been taken.
        uint16_t found = find_entry(fs, "C:\\", "zz\\", label);
        find.push_back(ms_since(t0));
        if (found != last_offset || label != "Z") {
            std::fprintf(stderr, "the last entry was not found\n");
            return 1;
        }
    }
    // Every third record was moved each round, the others never.
    std::ifstream in(reg_path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t moved = 0;
    // Records at 0x10 and at 0x30 count alike, so the sum does not depend on the number of rounds.
    // Counting from record 0, every third of 65,535 is 65,537 / 3 = 21,845.
    for (uint32_t k = 0; k < kRecords; ++k) moved += static_cast<uint8_t>(after[k * 21 + 18]) != 0x20;
    if (moved != (kRecords + 2) / 3) {
        std::fprintf(stderr, "re-pointing moved %zu records\n", moved);
        return 1;
    }
    // The median keeps a single slow round from shifting the result.
    double r = median(repoint), pr = median(plain_reg), f = median(find), pt = median(plain_table);
    std::printf("median of %d rounds\n", kRounds);
    std::printf("register of %u records (%zu bytes), %zu re-pointed each round\n", kRecords, reg.size(), moved);
    std::printf("  plain sequential read of qd3.qdx: %8.3f ms\n", pr);
    std::printf("  re-point files:                   %8.3f ms  (%.1fx the plain read)\n", r, r / pr);
    std::printf("table of %u entries (%zu bytes), the last one found\n", kEntries, table.size());
    std::printf("  plain sequential read of qd4.qdx: %8.3f ms\n", pt);
    std::printf("  find entry by path:               %8.3f ms  (%.1fx the plain read)\n", f, f / pt);
    return 0;
}
