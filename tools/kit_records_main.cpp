// Build tool: writes the kit's record files into the kit directory.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/kit_records.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: qd_kit_records KITDIR\n", stderr);
        return 2;
    }
    std::filesystem::path dir = argv[1];
    std::error_code ec;
    // The error code is not read here: if the directory cannot be made, opening the first file in
    // it fails and is reported below.
    std::filesystem::create_directories(dir, ec);
    for (const qd::tools::KitFile& f : qd::tools::kit_record_files()) {
        std::ofstream out(dir / f.name, std::ios::binary | std::ios::trunc);
        out.write(f.bytes.data(), static_cast<std::streamsize>(f.bytes.size()));
        // Closing first flushes the buffer, so the test also catches a late write error.
        out.close();
        if (!out) {
            std::fprintf(stderr, "qd_kit_records: cannot write %s\n", (dir / f.name).c_str());
            return 1;
        }
    }
    return 0;
}
