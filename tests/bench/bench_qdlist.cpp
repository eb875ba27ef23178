// qdlist beside the system sort on the same records: wall time, their ratio,
// and each one's peak memory. Run: build/tests/bench/bench_qdlist [records...]
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "testkit/temp_dir.h"

extern char** environ;

namespace {

struct Measured {
    int code = -1;
    double seconds = 0;
    long peak_kib = 0;
};

// The child's peak memory is only its own when it is started from a small
// process: a spawned child inherits the high-water mark of the image it was
// cloned from. So each command runs under a fresh copy of this program in
// --measure mode, which forks, execs, waits and writes the figures to a file.
int measure_main(int argc, char** argv) {
    const char* result_path = argv[2];
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[3], argv + 3);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    FILE* f = std::fopen(result_path, "w");
    if (!f) return 1;
    std::fprintf(f, "%d %.6f %ld\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1, seconds, usage.ru_maxrss);
    std::fclose(f);
    return 0;
}

Measured run(std::vector<std::string> argv, const std::vector<std::string>& extra_env, const std::string& cwd,
             const std::string& out_path) {
    std::string result_path = cwd + "/measured.txt";
    argv.insert(argv.begin(), {"/proc/self/exe", "--measure", result_path});
    std::string self = "/proc/self/exe";
    char resolved[4096];
    ssize_t n = readlink(self.c_str(), resolved, sizeof resolved - 1);
    if (n > 0) {
        resolved[n] = 0;
        argv[0] = resolved;
    }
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
            if (std::fscanf(f, "%d %lf %ld", &m.code, &m.seconds, &m.peak_kib) != 3) m.code = -1;
            std::fclose(f);
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 3 && std::string(argv[1]) == "--measure") return measure_main(argc, argv);
    std::vector<size_t> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoul(argv[i], nullptr, 10));
    if (sizes.empty()) sizes = {65535, 1000000};
    const std::string qdlist = QD_QDLIST_PATH;

    qdtest::TempDir root;
    auto idx = root.path() / "idx", tmp = root.path() / "tmp";
    std::string messages;
    for (int n = 1; n <= 100; ++n) messages += "m" + std::to_string(n) + "\r\n";
    qdtest::write_file(idx / "qd15.qdx", messages);
    std::filesystem::create_directories(tmp);

    std::printf("%10s %12s %12s %8s %14s %14s\n", "records", "qdlist s", "sort s", "ratio", "qdlist peak KiB",
                "sort peak KiB");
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

        Measured best_q, best_s;
        for (int round = 0; round < 3; ++round) {
            qdtest::write_file(idx / "qlista", word_file);   // qdlist deletes it when done
            Measured q = run({qdlist, "C:\\IDX\\", "C:\\TMP\\", "WORDS.LST"}, {"QDPC_DRIVES=C=" + root.str()},
                             root.str(), (root.path() / "qdlist.out").string());
            Measured s = run({"sort", "-s", "-t", "\t", "-k2,2", "-o", (root.path() / "sorted.txt").string(),
                              (root.path() / "words.txt").string()},
                             {"LC_ALL=C"}, root.str(), "/dev/null");
            if (q.code != 0 || s.code != 0) {
                std::fprintf(stderr, "run failed: qdlist %d, sort %d\n", q.code, s.code);
                return 1;
            }
            if (round == 0 || q.seconds < best_q.seconds) best_q = q;
            if (round == 0 || s.seconds < best_s.seconds) best_s = s;
        }
        std::printf("%10zu %12.3f %12.3f %8.2f %14ld %14ld\n", n, best_q.seconds, best_s.seconds,
                    best_q.seconds / best_s.seconds, best_q.peak_kib, best_s.peak_kib);
    }
    return 0;
}
