// A fresh temporary directory for one test, removed with everything in it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace qdtest {

// Makes a directory with a unique name and removes it when the object goes, and gives the tests
// whole-file reading and writing and paths below the build and source directories.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qdtest-XXXXXX").string();
        // mkdtemp writes the final name over the X's, so it needs a writable buffer; on failure
        // the path stays empty and the destructor removes nothing.
        char* made = mkdtemp(tmpl.data());
        path_ = made ? made : "";
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    // A copy would remove the same directory a second time.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

inline std::string read_file(const std::filesystem::path& p) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Where the build put a program of the project (QD_BINARY_DIR is set by CTest).
inline std::string binary_path(const std::string& relative) {
    const char* dir = std::getenv("QD_BINARY_DIR");
    return std::string(dir ? dir : ".") + "/" + relative;
}

inline std::string source_path(const std::string& relative) {
    const char* dir = std::getenv("QD_SOURCE_DIR");
    return std::string(dir ? dir : ".") + "/" + relative;
}

}  // namespace qdtest
