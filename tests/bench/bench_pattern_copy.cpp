// Throughput of the pattern copy beside cp -p of the same files, in the same
// run: directories of 500, 3000 and 6000 small files (the time per file should
// not grow with the directory) and one of a few large files.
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

struct Figures {
    double copy_s = 0, cp_s = 0;
    bool ok = false;
};

// Best of `rounds` for the pattern copy and for cp -p of the same files,
// each into an empty directory.
Figures measure(const qdtest::TempDir& root, int files, size_t size, int rounds) {
    fsys::path src = root.path() / "SRC";
    fsys::path dst = root.path() / "DST";
    fsys::path cpdst = root.path() / "CPDST";
    fsys::remove_all(src);
    fill_dir(src, files, size);
    qd::FrameState fs;
    Figures f;
    f.copy_s = f.cp_s = 1e9;
    for (int r = 0; r < rounds; ++r) {
        empty_dir(dst);
        auto t0 = Clock::now();
        // The directories spelled in another case than the host's, as a user types them.
        qd::Status st = qd::store::pattern_copy(fs, "c:\\src\\", "c:\\dst\\", "*.*", false);
        double t = seconds_since(t0);
        if (st != qd::kStatusOk) {
            std::printf("pattern copy failed with status %u\n", qd::status_code(st));
            return f;
        }
        f.copy_s = std::min(f.copy_s, t);

        empty_dir(cpdst);
        std::string cmd = "cp -p '" + src.string() + "'/* '" + cpdst.string() + "'/";
        t0 = Clock::now();
        if (std::system(cmd.c_str()) != 0) {
            std::printf("cp failed\n");
            return f;
        }
        f.cp_s = std::min(f.cp_s, seconds_since(t0));
    }
    fsys::remove_all(dst);
    fsys::remove_all(cpdst);
    f.ok = true;
    return f;
}

void report(const char* label, int files, size_t size, const Figures& f) {
    if (!f.ok) return;
    double mb = static_cast<double>(files) * static_cast<double>(size) / 1e6;
    std::printf("%-24s %5d files %7.1f MB | pattern copy %8.2f us/file %8.1f MB/s | cp -p %8.2f us/file "
                "%8.1f MB/s | time copy/cp %5.2f\n",
                label, files, mb, f.copy_s * 1e6 / files, mb / f.copy_s, f.cp_s * 1e6 / files, mb / f.cp_s,
                f.copy_s / f.cp_s);
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    qdtest::TempDir root;
    dos::Settings s;
    s.drives = {{'C', root.str()}};
    dos::configure(s);
    std::printf("best of %d rounds; page cache warm for both; cp -p's figure includes starting the shell "
                "and cp; time copy/cp below 1 means the pattern copy is faster\n", rounds);
    for (int files : {500, 3000, 6000}) {
        char label[32];
        std::snprintf(label, sizeof label, "small (%d x 4 KB)", files);
        report(label, files, 4096, measure(root, files, 4096, rounds));
    }
    report("large (4 x 64 MB)", 4, 64u << 20, measure(root, 4, 64u << 20, rounds));
    return 0;
}
