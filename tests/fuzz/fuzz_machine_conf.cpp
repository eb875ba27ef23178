// The machine's settings file over any bytes: every line is taken or said
// as a problem with its line, nothing is taken from a line that is not
// NAME=VALUE, a drive map that is taken is well formed, and a second read
// gives the same.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_support.h"
#include "platform/dos.h"

#define CHECK(x) fuzzsupport::check_at((x), __LINE__)

namespace {

const std::string& conf_path() {
    static const std::string path = [] {
        for (const char* v : {"QDPC_DRIVES", "QDPC_MEMORY", "QDPC_DOS_VERSION", "QDPC_ADAPTER", "QDPC_VIRTUAL_CLOCK",
                              "QDPC_CLOCK_START", "QDPC_CLOCK_DATE"})
            unsetenv(v);
        for (char l = 'A'; l <= 'Z'; ++l) unsetenv((std::string("QDPC_FREE_") + l).c_str());
        std::string tmpl = (std::filesystem::temp_directory_path() / "qdfuzz-XXXXXX").string();
        return std::string(mkdtemp(tmpl.data())) + "/machine.conf";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::ofstream(conf_path(), std::ios::binary | std::ios::trunc) << bytes;
    dos::SettingsFiles files;
    files.system = conf_path();
    dos::LoadedSettings a = dos::read_settings(files);
    dos::LoadedSettings b = dos::read_settings(files);
    CHECK(a.problems.size() == b.problems.size() && a.shown.size() == b.shown.size());
    size_t lines = 1;
    for (char c : bytes) lines += c == '\n';
    for (const dos::SettingProblem& p : a.problems) {
        CHECK(p.place.source == dos::SettingSource::kSystemFile);
        CHECK(p.place.line <= lines);
        CHECK(!p.text().empty());
    }
    for (size_t i = 0; i < a.shown.size(); ++i) {
        CHECK(a.shown[i].name == b.shown[i].name && a.shown[i].value == b.shown[i].value);
        CHECK(a.shown[i].place.source != dos::SettingSource::kUserFile &&
              a.shown[i].place.source != dos::SettingSource::kEnvironment);
        CHECK(a.shown[i].place.line <= lines);
    }
    for (const auto& [letter, dir] : a.settings.drives) CHECK(letter >= 'A' && letter <= 'Z' && !dir.empty() && dir[0] == '/');
    CHECK(a.settings.memory_paragraphs <= 640u * 64u);
    CHECK(a.settings.dos_major >= 2);
    CHECK(a.settings.kill_at_file_op == 0 && a.settings.fail_at_file_op == 0 && a.settings.crash_at_file_op == 0);
    return 0;
}
