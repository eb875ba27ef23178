// Time from starting qdutil to its main menu on the screen of a pseudo-
// terminal, beside vim started and drawn the same way, as a median of runs
// taken in turns; and the memory qdutil holds at the menu.
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "qdutil_installation.h"

namespace {

using Clock = std::chrono::steady_clock;

// No values give 0, so a series in which every run failed can still be printed. An even number of
// values gives the upper of the two middle ones.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Children of this thread: the program the harness started.
std::vector<int> children() {
    // The kernel lists children per thread, so this must run on the thread that started the
    // program. If the list cannot be opened, the result is empty and the memory figures stay at
    // -1.
    std::ifstream in("/proc/self/task/" + std::to_string(syscall(SYS_gettid)) + "/children");
    std::vector<int> pids;
    for (int pid; in >> pid;) pids.push_back(pid);
    return pids;
}

// The line has the form "VmRSS:    5120 kB"; atol skips the blanks after the colon and stops
// before the unit. A process that is gone or a missing field gives -1.
long status_kb(int pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

// A value of -1 means not measured; main leaves such times out of the median.
struct Run {
    double ms = -1;
    long peak_kb = -1, rss_kb = -1;
};

Run start_qdutil(const qdtest::Installation& inst, bool measure_memory) {
    qdtest::Launch l;
    l.program = qdtest::built_program("qdutil");
    l.args = {"C:\\QD"};
    l.env = inst.env();
    l.directory = inst.root.str();
    qdtest::Terminal t;
    Run r;
    auto t0 = Clock::now();
    if (!t.start(l) || !t.wait_for_text("Ihre Wahl (H = Hilfe, E = Ende):", 10000)) return r;
    r.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    // Read after the time is taken, so the work in /proc does not count, and before the E below,
    // while the program still waits at its menu.
    if (measure_memory) {
        for (int pid : children()) {
            // With several children the largest value counts, separately for peak and current
            // memory.
            r.peak_kb = std::max(r.peak_kb, status_kb(pid, "VmHWM"));
            r.rss_kb = std::max(r.rss_kb, status_kb(pid, "VmRSS"));
        }
    }
    t.type("E");
    // Waiting for the exit keeps this run from overlapping the start of the next one.
    t.wait_exit(5000);
    return r;
}

double start_vim(const std::string& vim) {
    qdtest::Launch l;
    l.program = vim;
    // Without startup files and plugins, vim's time does not depend on the user's configuration.
    l.args = {"-u", "NONE", "-N"};
    l.env = {{"HOME", "/tmp"}};
    qdtest::Terminal t;
    auto t0 = Clock::now();
    if (!t.start(l) || !t.wait_for_text("VIM - Vi IMproved", 10000)) return -1;
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    t.type(":q!\r");
    t.wait_exit(5000);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    // The last argument 0 keeps a QD_BINARY_DIR already set in the environment.
    setenv("QD_BINARY_DIR", QD_BUILD_DIR, 0);
    int runs = argc > 1 ? std::atoi(argv[1]) : 21;
    const std::string vim = "/usr/bin/vim";
    qdtest::Installation inst("pc");
    std::vector<double> q, v;
    // Memory gets a run of its own before the series; its time, which may include loading the
    // program from disk, is not used.
    Run memory = start_qdutil(inst, true);
    for (int i = 0; i < runs; i++) {
        Run r = start_qdutil(inst, false);
        if (r.ms >= 0) q.push_back(r.ms);
        double ms = access(vim.c_str(), X_OK) == 0 ? start_vim(vim) : -1;
        if (ms >= 0) v.push_back(ms);
    }
    std::printf("start to screen drawn, median of %d runs in a pseudo-terminal (80x25)\n", runs);
    std::printf("  qdutil (PC display, to the main menu): %8.2f ms  (%zu runs)\n", median(q), q.size());
    if (!v.empty()) {
        std::printf("  vim -u NONE -N (to its intro screen): %8.2f ms  (%zu runs)\n", median(v), v.size());
        std::printf("  ratio qdutil / vim: %.2f\n", median(q) / median(v));
    } else {
        std::printf("  vim not found at %s: no comparison\n", vim.c_str());
    }
    std::printf("qdutil at the main menu: peak resident %ld KB, resident %ld KB\n", memory.peak_kb, memory.rss_kb);
    // Only qdutil decides the exit code: it is 1 when no run reached the menu, while a missing vim
    // merely drops the comparison.
    return q.empty() ? 1 : 0;
}
