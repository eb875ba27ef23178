// What the fuzz targets share: a check that ends the run with its line, the
// bytes of a host file, and a machine whose drive C: is a fresh temporary
// directory.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/dos.h"

namespace fuzzsupport {

inline void check_at(bool ok, int line) {
    if (ok) return;
    std::fprintf(stderr, "check failed at line %d\n", line);
    std::abort();
}

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Starts the machine with C: on a new temporary directory; returns its host path.
inline std::string start_machine_on_temp_dir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qdfuzz-XXXXXX").string();
    std::string dir = mkdtemp(tmpl.data());
    dos::Settings s;
    s.drives = {{'C', dir}};
    s.virtual_clock = true;
    dos::configure(s);
    return dir;
}

}  // namespace fuzzsupport
