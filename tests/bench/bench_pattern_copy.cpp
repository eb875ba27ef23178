// Throughput of the pattern copy beside cp -p of the same files, in the same
// run: a directory of a few large files and one of many small ones.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/frame_state.h"
#include "platform/dos.h"
#include "store/file_set.h"
#include "testkit/temp_dir.h"

namespace fsys = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

void fill_dir(const fsys::path& dir, int files, size_t size) {
    fsys::create_directories(dir);
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131) >> 3);
    for (int n = 0; n < files; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "f%05d.qdx", n);
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
}

void empty_dir(const fsys::path& dir) {
    fsys::remove_all(dir);
    fsys::create_directories(dir);
}

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void run(const qdtest::TempDir& root, const char* label, int files, size_t size, int rounds) {
    fsys::path src = root.path() / "SRC";
    fsys::path dst = root.path() / "DST";
    fsys::path cpdst = root.path() / "CPDST";
    fsys::remove_all(src);
    fill_dir(src, files, size);
    double total_mb = static_cast<double>(files) * static_cast<double>(size) / 1e6;

    qd::FrameState fs;
    double best_copy = 1e9, best_cp = 1e9;
    for (int r = 0; r < rounds; ++r) {
        empty_dir(dst);
        auto t0 = Clock::now();
        qd::Status st = qd::store::pattern_copy(fs, "c:\\src\\", "c:\\dst\\", "*.*", false);
        double t = seconds_since(t0);
        if (st != 0) {
            std::printf("%s: pattern copy failed with status %u\n", label, st);
            return;
        }
        best_copy = std::min(best_copy, t);

        empty_dir(cpdst);
        std::string cmd = "cp -p '" + src.string() + "'/* '" + cpdst.string() + "'/";
        t0 = Clock::now();
        if (std::system(cmd.c_str()) != 0) {
            std::printf("%s: cp failed\n", label);
            return;
        }
        best_cp = std::min(best_cp, seconds_since(t0));
    }
    std::printf("%-28s %6d files %9.1f MB | pattern copy %8.1f MB/s %8.0f files/s | cp -p %8.1f MB/s "
                "%8.0f files/s | ratio copy/cp %.2f\n",
                label, files, total_mb, total_mb / best_copy, files / best_copy, total_mb / best_cp,
                files / best_cp, best_cp / best_copy);
}

}  // namespace

int main() {
    qdtest::TempDir root;
    dos::Settings s;
    s.drives = {{'C', root.str()}};
    dos::configure(s);
    std::printf("best of 3 rounds; page cache warm for both; ratio > 1 means the pattern copy is faster\n");
    run(root, "few large (4 x 64 MB)", 4, 64u << 20, 3);
    run(root, "many small (3000 x 4 KB)", 3000, 4096, 3);
    return 0;
}
