// What a workstation's work costs on each directory given (LABEL=DIRECTORY,
// e.g. local=/tmp mount=/mnt/qd/tmp): a DOS open of the control record with
// its sharing marks beside a host stat() of it, qdadmin list, qdadmin remove
// of one file and of 64, and qdutil from its start to the main menu in a
// pseudo-terminal. Medians, one row per directory, side by side.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "platform/dos.h"
#include "qdutil_installation.h"
#include "store/control_record.h"
#include "tools/run_program.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
// The removals in measure() name doc80.txt and doc1.txt to doc64.txt literally, so a smaller count
// would leave some of them without a register entry.
constexpr int kFiles = 80;   // DOC1.TXT ... DOC80.TXT, in c:\texte\ (the table's one entry)

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Takes its own copy to sort. An even count gives the upper middle value, so 1, 2, 3, 4 gives 3,
// and no samples give -1.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

struct Figures {
    double open_ms = -1, stat_ms = -1, list_ms = -1, remove1_ms = -1, remove64_ms = -1, start_ms = -1;
};

// A register of kFiles files, none removed.
void lay_out_register(qdtest::Installation& inst) {
    std::string reg;
    for (int k = 1; k <= kFiles; ++k) {
        // Each record is 21 bytes: a length byte, the name, then zeros. DOC80.TXT stores 9, its
        // nine characters and 11 zeros.
        std::string name = "DOC" + std::to_string(k) + ".TXT", r(21, '\0');
        r[0] = static_cast<char>(name.size());
        name.copy(&r[1], name.size());
        reg += r;
    }
    qdtest::write_file(inst.dir / "qd3.qdx", reg);
    // Two length-prefixed strings, 9 and 4 characters long. The first length is a literal of its
    // own because a hex escape would take the following c as another digit.
    qdtest::write_file(inst.dir / "qd4.qdx", std::string("\x09") + "c:\\texte\\" + "\x04" + "Text");
    inst.set_word(qd::store::Cw::fil_exist, kFiles);
    inst.set_word(qd::store::Cw::files_removed, 0);
    inst.write_record();
}

Figures measure(const std::string& directory, int rounds) {
    ::setenv("TMPDIR", directory.c_str(), 1);
    // Made only after TMPDIR names the directory under test, so that a temporary root chosen
    // through that variable lies there.
    qdtest::Installation inst;
    lay_out_register(inst);
    const std::vector<std::string> env = {"QDPC_DRIVES=C=" + inst.root.str(), "QDPC_VIRTUAL_CLOCK=1"};
    const std::string qdadmin = qdtest::built_program("tools/qdadmin");
    Figures f;

    // Maps drive C for the DOS calls made in this process; the programs started below get the same
    // mapping through QDPC_DRIVES.
    dos::Settings s;
    s.drives = {{'C', inst.root.str()}};
    dos::configure(s);
    std::vector<double> opens, stats;
    const std::string host = (inst.dir / "qd1.qdx").string();
    for (int i = 0; i < 20 * rounds; ++i) {
        auto t0 = Clock::now();
        dos::Handle h = 0;
        // A failed open ends the loop, and the medians then cover the samples taken so far. The
        // timed span includes the close.
        if (dos::open_file("C:\\QD\\QD1.QDX", dos::kReadWrite | dos::kDenyWrite, h) != dos::kOk) break;
        dos::close_file(h);
        opens.push_back(ms_since(t0));
        struct stat st;
        t0 = Clock::now();
        ::stat(host.c_str(), &st);
        stats.push_back(ms_since(t0));
    }
    f.open_ms = median(opens);
    f.stat_ms = median(stats);

    std::vector<double> lists, ones, sixty_fours, starts;
    // Saved before the first removal, so that each round can start from the same 80 files.
    const std::string reg = qdtest::read_file(inst.dir / "qd3.qdx"), rec = qdtest::read_file(inst.dir / "qd1.qdx");
    for (int i = 0; i < rounds; ++i) {
        auto t0 = Clock::now();
        if (qdtest::run_program({qdadmin, "list", "C:\\QD"}, env).exit_code == 0) lists.push_back(ms_since(t0));
        t0 = Clock::now();
        // doc80.txt is not among the 64 removed next, so neither command meets a file the other
        // has already removed. A run that exits with an error adds no sample.
        if (qdtest::run_program({qdadmin, "remove", "C:\\QD", "doc80.txt"}, env).exit_code == 0) ones.push_back(ms_since(t0));
        std::vector<std::string> args = {qdadmin, "remove", "C:\\QD"};
        for (int k = 1; k <= 64; ++k) args.push_back("doc" + std::to_string(k) + ".txt");
        t0 = Clock::now();
        if (qdtest::run_program(args, env).exit_code == 0) sixty_fours.push_back(ms_since(t0));
        // Put back outside the timed spans and before qdutil starts, which therefore also sees the
        // full register.
        qdtest::write_file(inst.dir / "qd3.qdx", reg);
        qdtest::write_file(inst.dir / "qd1.qdx", rec);

        qdtest::Launch l;
        l.program = qdtest::built_program("qdutil");
        l.args = {"C:\\QD"};
        l.env = inst.env();
        l.directory = inst.root.str();
        qdtest::Terminal t;
        t0 = Clock::now();
        if (t.start(l) && t.wait_for_text("Ihre Wahl (H = Hilfe, E = Ende):", 20000)) starts.push_back(ms_since(t0));
        // Waiting for the exit, up to the limit, keeps this qdutil from running into the next
        // round's timings.
        t.type("E");
        t.wait_exit(20000);
    }
    f.list_ms = median(lists);
    f.remove1_ms = median(ones);
    f.remove64_ms = median(sixty_fours);
    f.start_ms = median(starts);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QD_BINARY_DIR", QD_BUILD_DIR, 0);
    setenv("QD_SOURCE_DIR", QD_SOURCE_DIR, 0);
    // Text that is not a number counts as 0 and is raised to 1 round.
    const int rounds = std::getenv("QD_BENCH_ROUNDS") ? std::max(1, std::atoi(std::getenv("QD_BENCH_ROUNDS"))) : 7;
    std::vector<std::pair<std::string, std::string>> dirs;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        size_t eq = a.find('=');
        // Splits at the first equals sign: a=b=c gives label a and directory b=c. Without one, the
        // whole argument serves as both.
        dirs.emplace_back(eq == std::string::npos ? a : a.substr(0, eq), eq == std::string::npos ? a : a.substr(eq + 1));
    }
    if (dirs.empty()) dirs.emplace_back("local", fs::temp_directory_path().string());
    std::printf("medians of %d rounds (the open and the stat of %d); ms\n", rounds, 20 * rounds);
    std::printf("%-10s %10s %10s %12s %12s %13s %12s\n", "where", "DOS open", "stat()", "qdadmin list",
                "remove 1", "remove 64", "qdutil start");
    for (const auto& [label, dir] : dirs) {
        Figures f = measure(dir, rounds);
        // A figure of -1 means that no sample of that operation succeeded.
        std::printf("%-10s %10.3f %10.3f %12.1f %12.1f %13.1f %12.1f\n", label.c_str(), f.open_ms, f.stat_ms, f.list_ms,
                    f.remove1_ms, f.remove64_ms, f.start_ms);
    }
    return 0;
}
