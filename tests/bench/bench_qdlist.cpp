// qdlist beside the system sort on the same records, in the same run: wall
// time, the ratio to each sort, every program's peak memory, and qdlist's
// record passes (records read and written by its merges, divided by the
// records), taken from the bytes the kernel counted for the process.
// Run: build/tests/bench/bench_qdlist [--dir DIR] [--settle SECONDS] [--qdlist PROGRAM] [records...]
//   --dir     where the files go (default: the current directory); sort's
//             temporary files go there too
//   --settle  seconds between the end of one qdlist round and the start of
//             the next (default 30), for the writeback of the last round's
//             files
//   --qdlist  the program measured (default: the one this build made)
// Each qdlist round works in a directory of its own, and on ext4 these are
// spread over the file system's groups (the top-directory flag of the bench
// directory): ext4 without a journal makes each new file pass over the
// inodes of its group freed in the last minute (six while their inode table
// block is not yet written), so in one directory a round would pay for the
// thousands of run files of the rounds before it, as no single run pays.
#include <fcntl.h>
#include <linux/fs.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "testkit/temp_dir.h"

extern char** environ;

namespace {

struct Measured {
    int code = -1;
    double seconds = 0;
    long peak_kib = 0;
    long long read_bytes = 0;      // read() bytes of the process (/proc/PID/io rchar)
    long long written_bytes = 0;   // write() bytes (wchar)
};

// The child's peak memory is only its own when it is started from a small
// process: a spawned child inherits the high-water mark of the image it was
// cloned from. So each command runs under a fresh copy of this program in
// --measure mode, which forks, execs, waits and writes the figures to a file.
// The child's I/O counts are read while it is a zombie, before it is reaped.
int measure_main(char** argv) {
    const char* result_path = argv[2];
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[3], argv + 3);
        _exit(127);
    }
    siginfo_t info{};
    waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    long long rchar = -1, wchar = -1;
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    for (std::string key; io >> key;) {
        long long v = 0;
        io >> v;
        if (key == "rchar:") rchar = v;
        if (key == "wchar:") wchar = v;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    FILE* f = std::fopen(result_path, "w");
    if (!f) return 1;
    std::fprintf(f, "%d %.6f %ld %lld %lld\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1, seconds,
                 usage.ru_maxrss, rchar, wchar);
    std::fclose(f);
    return 0;
}

std::string self_path() {
    char resolved[4096];
    ssize_t n = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
    if (n <= 0) return "/proc/self/exe";
    resolved[n] = 0;
    return resolved;
}

Measured run(std::vector<std::string> argv, const std::vector<std::string>& extra_env, const std::string& cwd,
             const std::string& out_path) {
    std::string result_path = cwd + "/measured.txt";
    argv.insert(argv.begin(), {self_path(), "--measure", result_path});
    std::vector<std::string> env_strings = extra_env;
    for (char** e = environ; *e; ++e) env_strings.push_back(*e);
    std::vector<char*> env, args;
    for (auto& s : env_strings) env.push_back(s.data());
    env.push_back(nullptr);
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    Measured m;
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (FILE* f = std::fopen(result_path.c_str(), "r")) {
            if (std::fscanf(f, "%d %lf %ld %lld %lld", &m.code, &m.seconds, &m.peak_kib, &m.read_bytes,
                            &m.written_bytes) != 5)
                m.code = -1;
            std::fclose(f);
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return m;
}

// A fresh directory in `parent`, removed with everything in it.
class BenchDir {
public:
    explicit BenchDir(const std::filesystem::path& parent) {
        std::string tmpl = (parent / "bench_qdlist-XXXXXX").string();
        if (mkdtemp(tmpl.data())) path_ = tmpl;
    }
    ~BenchDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    BenchDir(const BenchDir&) = delete;
    BenchDir& operator=(const BenchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// Asks ext4 to spread the directories made in `dir` over its groups, as
// it does those made at the top of the file system. False where the file
// system has no such flag.
bool spread_subdirectories(const std::string& dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags |= FS_TOPDIR_FL;
        ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return ok;
}

// The word list without its total lines and CRs: what sort prints for the text form.
std::string word_lines(const std::string& list) {
    size_t first = list.find('\n');
    size_t last = list.size() >= 2 ? list.rfind('\n', list.size() - 2) : std::string::npos;
    if (first == std::string::npos || last == std::string::npos || last < first) return {};
    std::string out;
    out.reserve(last - first);
    for (size_t i = first + 1; i <= last; ++i)
        if (list[i] != '\r') out.push_back(list[i]);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 3 && std::string(argv[1]) == "--measure") return measure_main(argv);
    std::vector<size_t> sizes;
    std::string qdlist = QD_QDLIST_PATH, dir = ".";
    double settle = 30;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "--dir" || a == "--settle" || a == "--qdlist") && i + 1 < argc) {
            std::string v = argv[++i];
            if (a == "--dir") dir = v;
            if (a == "--settle") settle = std::strtod(v.c_str(), nullptr);
            if (a == "--qdlist") qdlist = v;
        } else {
            sizes.push_back(std::strtoul(a.c_str(), nullptr, 10));
        }
    }
    if (sizes.empty()) sizes = {65535, 1000000, 5000000};
    std::error_code ec;
    qdlist = std::filesystem::absolute(qdlist, ec).string();

    BenchDir root(std::filesystem::absolute(dir, ec).lexically_normal());
    if (root.str().empty()) {
        std::fprintf(stderr, "cannot make a directory in %s\n", dir.c_str());
        return 1;
    }
    const bool spread = spread_subdirectories(root.str());
    std::string messages;
    for (int n = 1; n <= 100; ++n) messages += "m" + std::to_string(n) + "\r\n";
    // A round's directory, its index list directory (with the message file
    // and the word file) and its run directory. Each round's directories stay
    // to the end, so that the next round's is made in another group; their
    // files go once the round is measured.
    struct Round {
        std::filesystem::path dir, idx, tmp;
        std::string out_path, list_path;
    };
    int rounds_made = 0;
    auto new_round = [&](const std::string& word_file) {
        Round r;
        r.dir = root.path() / ("round" + std::to_string(rounds_made++));
        r.idx = r.dir / "idx";
        r.tmp = r.dir / "tmp";
        std::filesystem::create_directories(r.idx);
        std::filesystem::create_directories(r.tmp);
        qdtest::write_file(r.idx / "qd15.qdx", messages);
        qdtest::write_file(r.idx / "qlista", word_file);   // qdlist deletes it when done
        r.out_path = (r.dir / "qdlist.out").string();
        r.list_path = (r.tmp / "WORDS.LST").string();
        return r;
    };
    auto clear_round = [](const Round& r) {
        std::error_code ec;
        for (const auto& d : {r.idx, r.tmp, r.dir})
            for (const auto& e : std::filesystem::directory_iterator(d, ec))
                if (!e.is_directory(ec)) std::filesystem::remove(e.path(), ec);
    };
    auto run_qdlist = [&](const Round& r) {
        return run({qdlist, "C:\\IDX\\", "C:\\TMP\\", "WORDS.LST"}, {"QDPC_DRIVES=C=" + r.dir.string()},
                   r.dir.string(), r.out_path);
    };
    auto last_qdlist = std::chrono::steady_clock::now() - std::chrono::hours(1);
    auto settled_qdlist = [&](const Round& r) {
        auto wait = std::chrono::duration<double>(settle) - (std::chrono::steady_clock::now() - last_qdlist);
        if (wait.count() > 0) std::this_thread::sleep_for(wait);
        Measured m = run_qdlist(r);
        last_qdlist = std::chrono::steady_clock::now();
        return m;
    };

    auto file_size = [](const std::string& p) {
        std::error_code ec;
        auto s = std::filesystem::file_size(p, ec);
        return ec ? 0ll : static_cast<long long>(s);
    };

    // What a run costs without records (program loading, message lookups,
    // the two total lines), taken off the I/O of every run below.
    Round empty_round = new_round("");
    Measured empty = settled_qdlist(empty_round);
    const long long empty_out = file_size(empty_round.out_path), empty_list = file_size(empty_round.list_path);
    clear_round(empty_round);
    if (empty.code != 0 || empty.read_bytes < 0) {
        std::fprintf(stderr, "qdlist on an empty word file failed: %d\n", empty.code);
        return 1;
    }

    std::printf("qdlist = %s, files in %s, rounds %.0f s apart, each in a directory of its own%s\n"
                "sort   = LC_ALL=C sort -s -t TAB -k2,2 -T (the same directory), one record a line: count TAB word\n"
                "sort5M = the same with -S 5M --parallel=1\n"
                "passes = records read and written by qdlist's merges / records (best of 3 wall times)\n",
                qdlist.c_str(), root.str().c_str(), settle,
                spread ? ", spread over the file system's groups" : " (not spread: no such flag here)");
    std::printf("%9s %5s %9s %9s %6s %9s %6s %10s %10s %10s %7s\n", "records", "runs", "qdlist s", "sort s",
                "ratio", "sort5M s", "ratio", "qdlist KiB", "sort KiB", "sort5M KiB", "passes");
    for (size_t n : sizes) {
        // Letters only, so the text form has one record a line for sort.
        std::mt19937 rng(static_cast<uint32_t>(n));
        std::uniform_int_distribution<int> length(1, 20), letter('a', 'z'), count(0, 65535);
        std::string word_file, text;
        word_file.reserve(n * 14);
        text.reserve(n * 18);
        for (size_t i = 0; i < n; ++i) {
            std::string w;
            for (int l = length(rng); l > 0; --l) w.push_back(static_cast<char>(letter(rng)));
            int c = count(rng);
            word_file.push_back(static_cast<char>(w.size()));
            word_file += w;
            word_file.push_back(static_cast<char>(c >> 8));
            word_file.push_back(static_cast<char>(c & 0xFF));
            text += std::to_string(static_cast<int16_t>(c)) + "\t" + w + "\n";
        }
        qdtest::write_file(root.path() / "words.txt", text);
        const std::string sorted = (root.path() / "sorted.txt").string();
        const std::string words_txt = (root.path() / "words.txt").string();

        Measured best_q, best_s, best_s5;
        long long passes_bytes_read = 0, passes_bytes_written = 0, out_bytes = 0, list_bytes = 0;
        for (int round = 0; round < 3; ++round) {
            Round r = new_round(word_file);
            Measured q = settled_qdlist(r);
            // Each sort writes a new file, as qdlist makes a new word list: a
            // file cut to nothing is written back by ext4 when it is closed,
            // which would be sort's cost alone.
            std::filesystem::remove(sorted, ec);
            std::filesystem::remove(sorted + "5", ec);
            Measured s = run({"sort", "-s", "-t", "\t", "-k2,2", "-T", root.str(), "-o", sorted, words_txt},
                             {"LC_ALL=C"}, root.str(), "/dev/null");
            Measured s5 = run({"sort", "-s", "-t", "\t", "-k2,2", "-S", "5M", "--parallel=1", "-T", root.str(), "-o",
                               sorted + "5", words_txt},
                              {"LC_ALL=C"}, root.str(), "/dev/null");
            if (q.code != 0 || s.code != 0 || s5.code != 0) {
                std::fprintf(stderr, "run failed: qdlist %d, sort %d, sort5M %d\n", q.code, s.code, s5.code);
                return 1;
            }
            if (round == 0) {
                passes_bytes_read = q.read_bytes;
                passes_bytes_written = q.written_bytes;
                out_bytes = file_size(r.out_path);
                list_bytes = file_size(r.list_path);
                if (word_lines(qdtest::read_file(r.list_path)) != qdtest::read_file(sorted))
                    std::printf("(%zu records: qdlist's word list and sort's output differ)\n", n);
            }
            clear_round(r);
            if (round == 0 || q.seconds < best_q.seconds) best_q = q;
            if (round == 0 || s.seconds < best_s.seconds) best_s = s;
            if (round == 0 || s5.seconds < best_s5.seconds) best_s5 = s5;
        }
        // Bytes of the merges: all reading but the word file's, all writing
        // but the runs of the distribution (the word file's bytes and a 2-byte
        // header a run), the screen lines and the word list; the word list
        // is n records written.
        const size_t runs = (n + 2499) / 2500;
        const double record_bytes = n ? static_cast<double>(word_file.size()) / static_cast<double>(n) : 1;
        double merge_read = static_cast<double>(passes_bytes_read - empty.read_bytes -
                                                static_cast<long long>(word_file.size()));
        double merge_written = static_cast<double>(passes_bytes_written - empty.written_bytes -
                                                   static_cast<long long>(word_file.size() + 2 * runs) -
                                                   (out_bytes - empty_out) - (list_bytes - empty_list));
        double passes = n ? (merge_read / record_bytes + merge_written / record_bytes + static_cast<double>(n)) /
                                static_cast<double>(n)
                          : 0;
        std::printf("%9zu %5zu %9.3f %9.3f %6.2f %9.3f %6.2f %10ld %10ld %10ld %7.2f\n", n, runs, best_q.seconds,
                    best_s.seconds, best_q.seconds / best_s.seconds, best_s5.seconds,
                    best_q.seconds / best_s5.seconds, best_q.peak_kib, best_s.peak_kib, best_s5.peak_kib, passes);
        std::fflush(stdout);
    }
    return 0;
}
