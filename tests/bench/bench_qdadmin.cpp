// qdadmin on a file register at its largest, 65,535 records: listing it,
// the dry run of a pattern, and removing the 10,000 files of one directory
// by that pattern (157 groups of at most 64, each a whole removal), beside a
// plain read of the same register in the same run. Prints medians.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "store/control_record.h"
#include "testkit/temp_dir.h"

namespace {

namespace fsys = std::filesystem;
using Clock = std::chrono::steady_clock;

// The loop counter and this constant are 32 bits wide, so counting can step past 65,535 and end; a
// 16-bit counter would wrap to 0.
constexpr uint32_t kRecords = 65535;
constexpr uint32_t kArchived = 10000;   // files 1 to 10000 lie in the archive directory
constexpr int kRounds = 3;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Takes the vector by value so that sorting leaves the caller's order alone. It must hold at least
// one value; with three rounds, index 3 / 2 = 1 is the middle one.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs a program with its output thrown away; its exit code.
int run(const std::vector<std::string>& argv, const std::string& drives) {
    pid_t pid = ::fork();
    if (pid == 0) {
        std::FILE* null = std::freopen("/dev/null", "w", stdout);
        (void)null;
        std::FILE* null2 = std::freopen("/dev/null", "w", stderr);
        (void)null2;
        ::setenv("QDPC_DRIVES", drives.c_str(), 1);
        // execv wants an array of writable char pointers ended by a null pointer. The pointers
        // refer to the strings in argv, which outlive the call.
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A program ended by a signal gives -1 and one that could not be started gives 127, so a
    // caller that tests for 0 catches both.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void write_file(const fsys::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// A file that cannot be opened comes back as an empty string, not as an error.
std::string read_file(const fsys::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main() {
    const std::string build = QD_BUILD_DIR;
    const std::string qdadmin = build + "/tools/qdadmin", qdsetup = build + "/tools/qdsetup";
    qdtest::TempDir root;
    // Drive C is the temporary directory, so the subdirectory qd made in each round is what the
    // programs see as c:\qd\.
    const std::string drives = "C=" + root.str();
    const fsys::path base = root.path() / "base", dir = root.path() / "qd";
    if (run({qdsetup, base.string()}, drives) != 0) {
        std::fprintf(stderr, "qdsetup failed\n");
        return 1;
    }
    // Each entry is a length byte and a path, then a length byte and a name: 0x10 is the 16
    // characters of the first path. The length stands in a literal of its own because the c after
    // it is a hex digit and would be read into the escape.
    std::string table = std::string("\x10") + "c:\\bench\\archiv\\" + "\x06" + "Archiv";
    // Offset of the second entry, taken before it is appended: 1 + 16 + 1 + 6 = 24. The records
    // refer to their directory by this offset.
    const uint16_t texte = static_cast<uint16_t>(table.size());
    table += std::string("\x0f") + "c:\\bench\\texte\\" + "\x04" + "Text";
    write_file(base / "qd4.qdx", table);
    std::string reg(size_t{kRecords} * 21, '\0');
    for (uint32_t k = 1; k <= kRecords; ++k) {
        char name[14];
        int len = std::snprintf(name, sizeof name, "D%07u.TXT", k);
        // Records are 21 bytes and file numbers start at 1, so file 1 lies at 0 and file 10000 at
        // 209979.
        size_t at = (k - 1) * 21;
        reg[at] = static_cast<char>(len);
        std::copy(name, name + len, reg.begin() + static_cast<long>(at) + 1);
        uint16_t d = k <= kArchived ? 0 : texte;
        // The directory offset goes in low byte first, at bytes 18 and 19; the 12-character name
        // ends at byte 12, well before it.
        reg[at + 18] = static_cast<char>(d & 0xFF);
        reg[at + 19] = static_cast<char>(d >> 8);
    }
    write_file(base / "qd3.qdx", reg);
    std::string record = read_file(base / "qd1.qdx");
    // The control record written by qdsetup gets the number of records just generated, low byte
    // first, so that it agrees with the register.
    size_t w = qd::store::word_offset(qd::store::Cw::fil_exist);
    record[w] = static_cast<char>(kRecords & 0xFF);
    record[w + 1] = static_cast<char>(kRecords >> 8);
    write_file(base / "qd1.qdx", record);

    const std::string pattern = "c:\\bench\\archiv\\*.*";
    std::vector<double> plain, list, dry, remove;
    for (int round = 0; round < kRounds; ++round) {
        // The removal changes the register, so every round starts from a new copy of the untouched
        // base.
        fsys::remove_all(dir);
        fsys::copy(base, dir, fsys::copy_options::recursive);
        auto t0 = Clock::now();
        std::string bytes = read_file(dir / "qd3.qdx");
        plain.push_back(ms_since(t0));
        if (bytes.size() != reg.size()) return 1;
        // The times of qdadmin include fork, program start and exit, which the plain read does not
        // have.
        t0 = Clock::now();
        if (run({qdadmin, "list", "c:\\qd\\"}, drives) != 0) return 1;
        list.push_back(ms_since(t0));
        // The dry run goes before the real removal, while the 10,000 files are still there to be
        // matched.
        t0 = Clock::now();
        if (run({qdadmin, "remove", "--dry-run", "c:\\qd\\", pattern}, drives) != 0) return 1;
        dry.push_back(ms_since(t0));
        t0 = Clock::now();
        if (run({qdadmin, "remove", "c:\\qd\\", pattern}, drives) != 0) return 1;
        remove.push_back(ms_since(t0));
    }
    // The removal did what it says: 10,000 marks, each counted once.
    std::string after = read_file(dir / "qd3.qdx");
    uint32_t marked = 0;
    // A length byte of 0 marks a removed record. All records were written with length 12, so each
    // zero comes from the removal; the register checked is that of the last round.
    for (size_t at = 0; at < after.size(); at += 21) marked += after[at] == 0;
    std::printf("register of %u records, %u removed by pattern; medians of %d rounds\n", kRecords, kArchived, kRounds);
    std::printf("  plain read of qd3.qdx        %8.1f ms\n", median(plain));
    std::printf("  qdadmin list                 %8.1f ms  (%.1fx the plain read)\n", median(list),
                median(list) / std::max(median(plain), 0.001));
    std::printf("  qdadmin remove --dry-run     %8.1f ms\n", median(dry));
    // Milliseconds for the whole removal become microseconds per file: 50 ms would be 1000 * 50 /
    // 10000 = 5 us.
    std::printf("  qdadmin remove (157 groups)  %8.1f ms  (%.1f us per file removed; marks found %u)\n", median(remove),
                1000.0 * median(remove) / kArchived, marked);
    return marked == kArchived ? 0 : 1;
}
