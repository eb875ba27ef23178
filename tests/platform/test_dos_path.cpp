// The DOS path of a host directory under the drive map: nested roots, a root
// itself, symlinks and dots resolved, two letters on one directory, names
// without a code page 437 form, directories no drive covers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/dos.h"
#include "testkit/machine.h"

namespace {

namespace fs = std::filesystem;
using qdtest::TempDir;

TEST(DosPathOf, DriveMapGivesTheDosPath) {
    TempDir root, outside;
    fs::create_directories(root.path() / "Data" / "Sub");
    fs::create_directories(root.path() / "deep" / "Docs");
    fs::create_directory_symlink(root.path() / "deep", root.path() / "link");
    fs::create_directories(root.path() / "\xC3\x84nderung");          // Ä: 0x8E in code page 437
    fs::create_directories(root.path() / "\xE6\x97\xA5\xE6\x9C\xAC");  // no code page 437 form
    dos::Settings s;
    // E: is listed first but maps to the same directory as D:; C: holds both.
    s.drives = {{'E', (root.path() / "deep").string()},
                {'C', root.str()},
                {'D', (root.path() / "deep").string()}};
    dos::configure(s);

    struct Case {
        std::string host;   // below root ("" = root itself), or absolute when it starts with '/'
        uint16_t error;
        std::string dos;    // expected path, or a piece of the reason
    } cases[] = {
        {"", dos::kOk, "C:\\"},
        {"Data/Sub", dos::kOk, "C:\\Data\\Sub"},
        {"Data/Sub/", dos::kOk, "C:\\Data\\Sub"},
        {"Data/../Data/./Sub", dos::kOk, "C:\\Data\\Sub"},
        {"deep", dos::kOk, "D:\\"},
        {"deep/Docs", dos::kOk, "D:\\Docs"},
        {"link/Docs", dos::kOk, "D:\\Docs"},
        {"Data/not/made/yet", dos::kOk, "C:\\Data\\not\\made\\yet"},
        {"\xC3\x84nderung", dos::kOk, "C:\\\x8Enderung"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", dos::kPathNotFound, "code page 437"},
        {"Data/" + std::string(130, 'p'), dos::kPathNotFound, "longer than 127"},
        {outside.str(), dos::kInvalidDrive, "no drive of the machine covers " + outside.str()},
        {root.str() + "/../" + outside.path().filename().string(), dos::kInvalidDrive, "QDPC_DRIVES"},
    };
    for (const Case& c : cases) {
        std::string host = c.host.rfind('/', 0) == 0 ? c.host : (root.path() / c.host).string();
        std::string dos_path = "old", why;
        uint16_t e = dos::dos_path_of(host, dos_path, why);
        EXPECT_EQ(e, c.error) << host << ": " << why;
        if (c.error == dos::kOk) {
            EXPECT_EQ(dos_path, c.dos) << host;
            EXPECT_TRUE(why.empty()) << host;
            // And back: the drive map gives the same host directory.
            std::string back;
            ASSERT_TRUE(dos::host_path(dos_path, back)) << host;
            EXPECT_EQ(fs::weakly_canonical(back), fs::weakly_canonical(host)) << host;
        } else {
            EXPECT_TRUE(dos_path.empty()) << host;
            EXPECT_NE(why.find(c.dos), std::string::npos) << host << ": " << why;
        }
    }
}

TEST(DosPathOf, RelativeHostPathFromTheWorkingDirectory) {
    TempDir root;
    fs::create_directories(root.path() / "Work" / "Here");
    qdtest::start_machine(root);
    fs::path was = fs::current_path();
    fs::current_path(root.path() / "Work");
    std::string dos_path, why;
    uint16_t e = dos::dos_path_of("Here/..", dos_path, why);
    fs::current_path(was);
    EXPECT_EQ(e, dos::kOk) << why;
    EXPECT_EQ(dos_path, "C:\\Work");
}

}  // namespace
