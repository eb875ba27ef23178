// qdcheck over a directory whose files come from the input: records of
// one byte naming the file (from the table below), a 16-bit little-endian
// length and that many bytes. Whatever the files hold, the check ends with
// a code of 0 (sound), 1 (findings) or 3 (no index list), writes nothing, and reads nothing outside a file's
// bytes (the sanitizers watch that).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_support.h"
#include "platform/dos.h"
#include "tools/check.h"

namespace {

namespace fsys = std::filesystem;

std::string g_dir;

const char* const kNames[] = {
    "qd1.qdx",  "qd3.qdx",     "qd4.qdx",  "qd5.qdx", "qd6.qdx", "qd7a.qdx",   "qd7y.qdx",
    "qd7n.qdx", "qd7v.qdx",    "qd12.qdx", "qd12tpd.qdx", "qd13.qdx", "qds.bat", "qd8.qdx",
    "qdutmp.qdx", "qdd1.qdx",  "qdd3.qdx", "qdi2.qdx", "qdu.bat", "qdutcnt.qdx",
};
constexpr size_t kNameCount = sizeof kNames / sizeof kNames[0];

using fuzzsupport::check_at;
#define check(ok) check_at((ok), __LINE__)

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_dir = fuzzsupport::start_machine_on_temp_dir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 200000) return 0;
    std::error_code ec;
    for (const auto& e : fsys::directory_iterator(g_dir, ec)) fsys::remove_all(e.path(), ec);
    uintmax_t written = 0;
    for (size_t at = 0; at + 3 <= size;) {
        const char* name = kNames[data[at] % kNameCount];
        size_t n = static_cast<size_t>(data[at + 1] | (data[at + 2] << 8));
        at += 3;
        if (n > size - at) n = size - at;
        std::ofstream(g_dir + "/" + name, std::ios::binary | std::ios::app)
            .write(reinterpret_cast<const char*>(data + at), static_cast<std::streamsize>(n));
        at += n;
    }
    uintmax_t before = 0;
    for (const auto& e : fsys::directory_iterator(g_dir, ec)) before += e.file_size(ec) + 1;
    written = before;

    qd::tools::CheckReport r = qd::tools::check_index_list("C:\\");
    int code = r.exit_code();
    check(code == 0 || code == 1 || code == 3);
    check(code != 0 || r.findings.empty());
    check(!r.not_index_list || code == 3);
    std::string text = qd::tools::plain_report(r) + qd::tools::json_report(r);
    check(!text.empty());

    uintmax_t after = 0;
    for (const auto& e : fsys::directory_iterator(g_dir, ec)) after += e.file_size(ec) + 1;
    check(after == written);   // nothing created, grown or shortened
    return 0;
}
