// Build tool of the installation kit: turns one readable source into the
// byte file an index list carries. Fails (exit code 1, every problem listed)
// rather than write a file the utility would show wrongly.
//
//   qd_kit_gen numbered SOURCE OUT MAX_LINE   N|WIDTH|TEXT lists (screen texts, messages)
//   qd_kit_gen plain SOURCE OUT WIDTH MAX_LINES   help pages, the format list
//   qd_kit_gen profile SOURCE OUT   terminal profiles
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "data/kit_text.h"

namespace {

bool read_whole(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Written beside the target and renamed, so a failed run leaves no half file.
bool write_whole(const std::string& path, const std::string& bytes) {
    std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) return false;
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    return !ec;
}

int usage() {
    std::fputs("usage: qd_kit_gen numbered SOURCE OUT MAX_LINE\n"
               "       qd_kit_gen plain SOURCE OUT WIDTH MAX_LINES\n"
               "       qd_kit_gen profile SOURCE OUT\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return usage();
    std::string mode = argv[1], source_path = argv[2], out_path = argv[3];
    std::string source;
    if (!read_whole(source_path, source)) {
        std::fprintf(stderr, "%s: cannot be read\n", source_path.c_str());
        return 1;
    }
    kit::Problems problems;
    std::string bytes;
    if (mode == "numbered" && argc == 5) {
        kit::NumberedList list = kit::parse_numbered(source, problems);
        kit::check_numbered(list, std::atoi(argv[4]), problems);
        bytes = kit::build_numbered(list);
    } else if (mode == "plain" && argc == 6) {
        bytes = kit::build_plain(source, std::atoi(argv[4]), std::atoi(argv[5]), problems);
    } else if (mode == "profile" && argc == 4) {
        kit::ProfileSource p = kit::parse_profile(source, problems);
        if (problems.empty()) bytes = kit::build_profile(p, problems);
    } else {
        return usage();
    }
    if (!problems.empty()) {
        std::fputs(kit::describe(problems, source_path).c_str(), stderr);
        return 1;
    }
    if (!write_whole(out_path, bytes)) {
        std::fprintf(stderr, "%s: cannot be written\n", out_path.c_str());
        return 1;
    }
    return 0;
}
