// qdsetup --demo on a tree of generated documents beside cp -r of the same
// tree, in the same run: both are started as processes, alternately, and the
// best of the rounds of each is shown with the ratio, in wall time and in the
// processor time (user + system) the process used, which the load that other
// programs put on the machine changes less.
//
//   bench_qdsetup [DIRECTORIES [DOCUMENTS_PER_DIRECTORY [ROUNDS [QDSETUP]]]]   default 50 90 5
//
// QDSETUP: another build of the program to measure (with its kit beside it).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "testkit/temp_dir.h"

namespace fsys = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// German prose in UTF-8, with umlauts, so the conversion and the word count
// do their real work.
const std::vector<std::string> kWords = {
    "Kartoffeln", "Gr\xC3\xBC\xC3\x9F" "e", "\xC3\x84pfel", "Verzeichnis", "Bericht", "Kunde",  "Angebot",
    "M\xC3\xBCnchen", "Stra\xC3\x9F" "e", "und", "der", "die", "das", "f\xC3\xBCr", "mit", "Rechnung",
    "Lieferung", "Termin", "Besprechung", "\xC3\xB6" "ffentlich", "Zusammenfassung", "Jahr", "Monat",
};

std::string document(std::mt19937& rng, int number) {
    std::uniform_int_distribution<size_t> pick(0, kWords.size() - 1);
    std::uniform_int_distribution<int> length(1500, 3500);
    std::string text = "Dokument " + std::to_string(number) + "\r\n";
    int target = length(rng);
    int column = 0;
    while (static_cast<int>(text.size()) < target) {
        const std::string& w = kWords[pick(rng)];
        text += w;
        column += static_cast<int>(w.size()) + 1;
        if (column > 70) {
            text += "\r\n";
            column = 0;
        } else {
            text += ' ';
        }
    }
    return text;
}

struct Measured {
    double wall = -1;   // seconds; negative: the program failed
    double cpu = 0;     // user + system seconds
};

Measured run(const std::vector<std::string>& argv, const std::string& env = {}) {
    Measured m;
    auto t0 = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 1);
        if (!env.empty()) putenv(const_cast<char*>(env.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return m;
    double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return m;
    m.wall = wall;
    m.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    int dirs = argc > 1 ? std::atoi(argv[1]) : 50;
    int per_dir = argc > 2 ? std::atoi(argv[2]) : 90;
    int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    if (dirs < 1 || per_dir < 1 || rounds < 1) {
        std::fprintf(stderr, "usage: bench_qdsetup [DIRECTORIES [DOCUMENTS_PER_DIRECTORY [ROUNDS [QDSETUP]]]]\n");
        return 2;
    }
    qdtest::TempDir root;
    fsys::path docs = root.path() / "docs";
    std::mt19937 rng(4500);
    uint64_t bytes = 0;
    for (int d = 0; d < dirs; ++d) {
        char dir[24];
        std::snprintf(dir, sizeof dir, "dir%03d", d);
        for (int f = 0; f < per_dir; ++f) {
            char name[24];
            std::snprintf(name, sizeof name, "doc%04d.txt", f);
            std::string text = document(rng, d * per_dir + f);
            bytes += text.size();
            qdtest::write_file(docs / dir / name, text);
        }
    }
    const std::string qdsetup = argc > 4 ? argv[4] : QD_QDSETUP_PATH;
    const std::string drives = "QDPC_DRIVES=C=" + root.str();
    std::printf("%d documents in %d directories, %.1f MB\n", dirs * per_dir, dirs, static_cast<double>(bytes) / 1e6);

    Measured best_setup{1e9, 1e9}, best_cp{1e9, 1e9};
    for (int r = 0; r < rounds; ++r) {
        fsys::path inst = root.path() / "inst", copy = root.path() / "copy";
        fsys::remove_all(inst);
        fsys::remove_all(copy);
        // Alternate which goes first, so neither always meets a warmer cache.
        Measured s, c;
        for (int k = 0; k < 2; ++k) {
            if ((k == 0) == (r % 2 == 0))
                s = run({qdsetup, "--demo", docs.string(), inst.string()}, drives);
            else
                c = run({"cp", "-r", docs.string(), copy.string()});
        }
        if (s.wall < 0 || c.wall < 0) {
            std::fprintf(stderr, "round %d: %s failed\n", r + 1, s.wall < 0 ? "qdsetup" : "cp -r");
            return 1;
        }
        std::printf("round %d: qdsetup --demo %.3f s (cpu %.3f s), cp -r %.3f s (cpu %.3f s), ratio %.2f (cpu %.2f)\n",
                    r + 1, s.wall, s.cpu, c.wall, c.cpu, s.wall / c.wall, s.cpu / c.cpu);
        best_setup.wall = std::min(best_setup.wall, s.wall);
        best_setup.cpu = std::min(best_setup.cpu, s.cpu);
        best_cp.wall = std::min(best_cp.wall, c.wall);
        best_cp.cpu = std::min(best_cp.cpu, c.cpu);
    }
    std::printf("best: qdsetup --demo %.3f s (cpu %.3f s, %.0f documents/s), cp -r %.3f s (cpu %.3f s, %.0f documents/s), "
                "ratio %.2f (cpu %.2f)\n",
                best_setup.wall, best_setup.cpu, dirs * per_dir / best_setup.wall, best_cp.wall, best_cp.cpu,
                dirs * per_dir / best_cp.wall, best_setup.wall / best_cp.wall, best_setup.cpu / best_cp.cpu);
    return 0;
}
