// Drives and paths: the drive map, current drive and directories, names
// matched in any case on the host, '..' kept inside the drive, invalid and
// missing drives, over-long paths, directories and free space.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/dos.h"
#include "platform/paths.h"
#include "testkit/machine.h"

namespace {

using qdtest::TempDir;
namespace fs = std::filesystem;

// Runs the DOS path calls against a temporary host directory mapped as a drive, and checks both
// the DOS result and what appears on the host. SetUp starts a machine on a new root for each test;
// tests that need other drives or free-space figures alter a Settings copy and configure again.
// Many failures are checked twice, since the returned code can be more general than the one
// extended_error gives. Drive numbers differ by call: select_drive and current_drive count from 0
// for A, the directory and space calls from 1, with 0 for the current drive.
class PathsTest : public ::testing::Test {
protected:
    void SetUp() override { qdtest::start_machine(root_); }

    std::string read_dos(const std::string& path) {
        dos::Handle h = 0;
        if (dos::open_file(path, dos::kRead | dos::kDenyNone, h) != dos::kOk) return "<none>";
        char buf[256];
        uint16_t got = 0;
        dos::read_file(h, buf, sizeof buf, got);
        dos::close_file(h);
        return std::string(buf, got);
    }

    TempDir root_;
};

TEST_F(PathsTest, NamesMatchInAnyCase) {
    qdtest::write_file(root_.path() / "Data" / "Sub" / "File.TXT", "mixed");
    // The third spelling has neither drive nor leading slash: it resolves from the current
    // directory, still the root here, and uses forward slashes.
    for (const char* p : {"C:\\DATA\\SUB\\FILE.TXT", "c:\\data\\sub\\file.txt", "data/Sub/fILE.txt",
                          "\\Data\\Sub\\File.TXT"})
        EXPECT_EQ(read_dos(p), "mixed") << p;

    std::string host;
    // The host path comes back in the spelling found on disk, not the one asked for.
    ASSERT_TRUE(dos::host_path("c:\\data\\sub\\file.txt", host));
    EXPECT_EQ(host, (root_.path() / "Data" / "Sub" / "File.TXT").string());

    // A new file takes the name as spelled; later any spelling finds it.
    dos::Handle h = 0;
    ASSERT_EQ(dos::create_file("c:\\DATA\\New.Txt", 0, h), dos::kOk);
    dos::close_file(h);
    // The existing directory keeps its host spelling Data although the call said DATA; the new
    // last name is taken as given.
    EXPECT_TRUE(fs::exists(root_.path() / "Data" / "New.Txt"));
    EXPECT_EQ(read_dos("C:\\data\\NEW.TXT"), "");
    EXPECT_EQ(dos::create_file("C:\\NOWHERE\\X.TXT", 0, h), dos::kPathNotFound);

    // Names are code page 437 bytes; the host has them in UTF-8.
    ASSERT_EQ(dos::create_file("C:\\DATA\\\x84nderung.txt", 0, h), dos::kOk);
    dos::close_file(h);
    // Byte 0x84 is a small a with diaeresis in code page 437, which UTF-8 writes as C3 A4.
    EXPECT_TRUE(fs::exists(root_.path() / "Data" / "\xC3\xA4nderung.txt"));
}

TEST_F(PathsTest, CurrentDirectoryAndDotDot) {
    qdtest::write_file(root_.path() / "Data" / "Sub" / "File.TXT", "x");
    ASSERT_EQ(dos::change_dir("data\\sub"), dos::kOk);
    std::string dir;
    // Drive 0 asks for the current drive; the call with 3 further down names C.
    ASSERT_EQ(dos::get_current_dir(0, dir), dos::kOk);
    EXPECT_EQ(dir, "Data\\Sub");  // as the host spells it
    EXPECT_EQ(read_dos("file.txt"), "x");
    // Up to Data, down again into Sub in another case, and '.' stays put.
    EXPECT_EQ(read_dos("..\\SUB\\.\\file.txt"), "x");
    // '..' stops at the root of the drive.
    EXPECT_EQ(read_dos("..\\..\\..\\..\\data\\sub\\file.txt"), "x");
    EXPECT_EQ(read_dos("C:\\..\\..\\Data\\Sub\\File.TXT"), "x");
    ASSERT_EQ(dos::change_dir("..\\.."), dos::kOk);
    ASSERT_EQ(dos::get_current_dir(3, dir), dos::kOk);
    // The root is reported as an empty string, without a backslash.
    EXPECT_EQ(dir, "");
    EXPECT_EQ(dos::change_dir("data\\missing"), dos::kPathNotFound);
    // A file that exists is still no directory to change into.
    EXPECT_EQ(dos::change_dir("data\\sub\\file.txt"), dos::kPathNotFound);
}

TEST_F(PathsTest, InvalidDrive) {
    // 25 is Z counted from 0; the refused call must leave C, number 2, selected.
    EXPECT_EQ(dos::select_drive(25), dos::kInvalidDrive);
    EXPECT_EQ(dos::current_drive(), 2);
    std::string dir;
    EXPECT_EQ(dos::get_current_dir(26, dir), dos::kInvalidDrive);
    // 26 is Z in this numbering, so 27 lies past the last letter; both are refused alike.
    EXPECT_EQ(dos::get_current_dir(27, dir), dos::kInvalidDrive);
    dos::Handle h = 0;
    EXPECT_EQ(dos::open_file("Q:\\X.DAT", dos::kRead, h), dos::kPathNotFound);
    // The open itself returns the general path error, and the extended error tells that the drive
    // was the reason.
    EXPECT_EQ(dos::extended_error(), dos::kInvalidDrive);
    EXPECT_FALSE(dos::host_path("Q:\\X.DAT", dir));
    dos::DiskFree df;
    // Q is the 17th letter. The space call reports failure through its bool, free_bytes through a
    // zero.
    EXPECT_FALSE(dos::get_free_space(17, df));
    EXPECT_EQ(dos::free_bytes(17), 0u);
}

TEST_F(PathsTest, MissingDriveDirectoryRaisesNotReady) {
    TempDir other;
    // The directory is named in the drive map but not created, which stands for a drive with no
    // disk in it.
    fs::path floppy = other.path() / "floppy";
    dos::Settings s = qdtest::test_settings(root_);
    s.drives.push_back({'A', floppy.string()});
    dos::configure(s);

    // One DOS call to try, and whether its critical error should be flagged as a write.
    struct Call {
        const char* name;
        bool writing;
        std::function<uint16_t()> run;
    };
    dos::Handle h = 0;
    const Call calls[] = {
        {"create", true, [&] { return dos::create_file("A:\\X.DAT", 0, h); }},
        {"open", false, [&] { return dos::open_file("A:\\X.DAT", dos::kRead, h); }},
        {"change dir", false, [&] { return dos::change_dir("A:\\"); }},
        {"make dir", true, [&] { return dos::make_dir("A:\\D"); }},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<uint16_t, uint16_t>> raised;
        // Fail: the call gives up.
        dos::set_criterr_handler([&](uint16_t ax, uint16_t di) -> uint8_t {
            raised.push_back({ax, di});
            return 3;
        });
        EXPECT_EQ(c.run(), dos::kFailOnInt24);
        EXPECT_EQ(dos::extended_error(), dos::kFailOnInt24);
        // Asked once only, as a fail answer must not lead to another attempt. ASSERT guards the
        // reads of raised[0] below.
        ASSERT_EQ(raised.size(), 1u);
        EXPECT_EQ(raised[0].first & 0xFF, 0);          // drive A
        EXPECT_EQ((raised[0].first >> 8) & 1, c.writing ? 1 : 0);
        EXPECT_EQ(raised[0].second & 0xFF, 0x02);       // not ready
    }

    // Retry after the disk is in: the call goes through.
    int asked = 0;
    // Creating the directory inside the handler lets the retried call find it, so a single
    // question is enough.
    dos::set_criterr_handler([&](uint16_t, uint16_t) -> uint8_t {
        ++asked;
        fs::create_directories(floppy);
        return 1;
    });
    ASSERT_EQ(dos::create_file("A:\\X.DAT", 0, h), dos::kOk);
    dos::close_file(h);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(fs::exists(floppy / "X.DAT"));
}

// A file server that cannot be reached, or that lost the file's state, is
// the critical error a DOS workstation met on a network drive (drive not
// ready: retry or give up), never "access denied", which would end the
// caller's change as if it were refused for good.
TEST_F(PathsTest, NetworkErrorsAreCriticalNotReady) {
    struct Case {
        int err;
        uint16_t dos_error;
        bool critical;
    } cases[] = {
        {ENOTCONN, dos::kNotReady, true},     // the mount lost its server (a crashed client)
        {EBADFD, dos::kNotReady, true},       // the server restarted and dropped the locks
        {ESTALE, dos::kNotReady, true},       // the server no longer knows the file
        {EHOSTDOWN, dos::kNotReady, true},    {EHOSTUNREACH, dos::kNotReady, true},
        {ENETUNREACH, dos::kNotReady, true},  {ENETDOWN, dos::kNotReady, true},
        {ECONNRESET, dos::kNotReady, true},   {ECONNREFUSED, dos::kNotReady, true},
        {ETIMEDOUT, dos::kNotReady, true},    {ECONNABORTED, dos::kNotReady, true},
        {EREMOTEIO, dos::kNotReady, true},
        // Refusals stay refusals.
        {EACCES, dos::kAccessDenied, false},  {EPERM, dos::kAccessDenied, false},
        {EBUSY, dos::kAccessDenied, false},   {ENOLCK, dos::kAccessDenied, false},
        {ENOENT, dos::kFileNotFound, false},
    };
    for (const Case& c : cases) {
        for (bool writing : {false, true}) {
            SCOPED_TRACE(std::string(strerrorname_np(c.err)) + (writing ? " writing" : " reading"));
            dos::detail::call_state() = {};
            EXPECT_EQ(dos::detail::host_error(c.err, 2, writing), c.dos_error);
            const dos::detail::CallState st = dos::detail::call_state();
            EXPECT_EQ(st.critical, c.critical);
            if (c.critical) {
                EXPECT_EQ(st.code, 0x02);   // not ready
                EXPECT_EQ(st.drive, 2);
                EXPECT_EQ(st.writing, writing);
            }
        }
    }
}

TEST_F(PathsTest, OverlongPathsAreNotFound) {
    const std::string long_name(300, 'A');
    // The loop adds 9 characters at a time: 2 + 14 * 9 = 128, one over the longest accepted path.
    // Each name has just 8 characters, so here the total length is what fails.
    std::string deep = "C:";
    while (deep.size() < 126) deep += "\\ABCDEFGH";  // 128 bytes and more
    const std::string huge(5000, 'B');
    for (const std::string& p : {deep, "C:\\" + long_name, huge, deep + "\\X.DAT"}) {
        SCOPED_TRACE(p.size());
        dos::Handle h = 0;
        dos::FindData fd;
        uint16_t attr = 0;
        EXPECT_EQ(dos::create_file(p, 0, h), dos::kPathNotFound);
        EXPECT_EQ(dos::open_file(p, dos::kRead, h), dos::kPathNotFound);
        EXPECT_EQ(dos::make_dir(p), dos::kPathNotFound);
        EXPECT_EQ(dos::change_dir(p), dos::kPathNotFound);
        EXPECT_EQ(dos::delete_file(p), dos::kPathNotFound);
        EXPECT_EQ(dos::get_attributes(p, attr), dos::kPathNotFound);
        EXPECT_EQ(dos::rename_file("C:\\A", p), dos::kPathNotFound);
        EXPECT_EQ(dos::find_first(p + "\\*.*", 0, fd), dos::kPathNotFound);
    }
    // 127 bytes is still a path.
    std::string fits = "C:\\" + std::string(124, 'N');
    dos::Handle h = 0;
    ASSERT_EQ(dos::create_file(fits, 0, h), dos::kOk);
    dos::close_file(h);
}

TEST_F(PathsTest, StartsOnTheDriveHoldingTheWorkingDirectory) {
    fs::create_directories(root_.path() / "Work" / "Here");
    // The working directory belongs to the whole process, so it is put back as soon as configure
    // has read it, before a check can leave the test early.
    fs::path before = fs::current_path();
    fs::current_path(root_.path() / "Work" / "Here");
    dos::Settings s = qdtest::test_settings(root_);
    // Both C and E contain the working directory; E has to win although C is listed first. F
    // points at a directory that does not exist.
    s.drives = {{'C', "/"}, {'E', root_.str()}, {'F', (root_.path() / "Elsewhere").string()}};
    dos::configure(s);
    fs::current_path(before);
    EXPECT_EQ(dos::current_drive(), 4);  // E, the longest root that holds it
    std::string dir;
    ASSERT_EQ(dos::get_current_dir(0, dir), dos::kOk);
    EXPECT_EQ(dir, "Work\\Here");
    // None holds it: C at its root.
    s.drives = {{'D', (root_.path() / "Work").string()}, {'C', (root_.path() / "Work" / "Here").string()}};
    dos::configure(s);
    // D is listed first here, so C is not chosen merely for its place in the list.
    EXPECT_EQ(dos::current_drive(), 2);
    ASSERT_EQ(dos::get_current_dir(3, dir), dos::kOk);
    EXPECT_EQ(dir, "");
}

TEST_F(PathsTest, MakeAndRemoveDirectories) {
    EXPECT_EQ(dos::make_dir("C:\\Docs"), dos::kOk);
    EXPECT_TRUE(fs::is_directory(root_.path() / "Docs"));
    // The name differs from Docs only in case, so it counts as existing.
    EXPECT_EQ(dos::make_dir("C:\\DOCS"), dos::kAccessDenied);
    EXPECT_EQ(dos::make_dir("C:\\MISSING\\SUB"), dos::kPathNotFound);
    // A wildcard cannot be part of a new directory's name.
    EXPECT_EQ(dos::make_dir("C:\\A*B"), dos::kPathNotFound);
    ASSERT_EQ(dos::make_dir("C:\\DOCS\\SUB"), dos::kOk);
    EXPECT_EQ(dos::remove_dir("C:\\DOCS"), dos::kAccessDenied);  // not empty
    ASSERT_EQ(dos::change_dir("C:\\DOCS\\SUB"), dos::kOk);
    EXPECT_EQ(dos::remove_dir("C:\\docs\\sub"), dos::kCurrentDirectory);
    // Leaving the directory is what allows its removal; "sub" is then relative to C:\Docs.
    ASSERT_EQ(dos::change_dir(".."), dos::kOk);
    EXPECT_EQ(dos::remove_dir("sub"), dos::kOk);
    EXPECT_EQ(dos::remove_dir("sub"), dos::kPathNotFound);
    EXPECT_FALSE(fs::exists(root_.path() / "Docs" / "SUB"));
}

TEST_F(PathsTest, FreeSpaceFigures) {
    // Cluster counts have 16 bits, so the cluster size doubles until the count fits. 65536 * 512
    // bytes is one cluster too many at 1 sector, and becomes 32768 clusters of 2 sectors. At 1 <<
    // 40 even 32768 sectors per cluster give 65536, which is cut to 65535.
    struct Case {
        uint64_t bytes;
        uint16_t sectors_per_cluster, available_clusters;
    };
    const Case cases[] = {
        {0, 1, 0},
        {100000, 1, 195},                      // exact in 512-byte clusters
        {65535ull * 512, 1, 65535},
        {65536ull * 512, 2, 32768},
        {40ull << 20, 2, 40960},
        {1ull << 40, 32768, 65535},            // the largest clusters, saturated
        {100ull << 40, 32768, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        dos::Settings s = qdtest::test_settings(root_);
        s.free_bytes = {{'C', c.bytes}};
        dos::configure(s);
        dos::DiskFree df;
        ASSERT_TRUE(dos::get_free_space(0, df));
        EXPECT_EQ(df.bytes_per_sector, 512);
        EXPECT_EQ(df.sectors_per_cluster, c.sectors_per_cluster);
        EXPECT_EQ(df.available_clusters, c.available_clusters);
        EXPECT_GE(df.total_clusters, df.available_clusters);
        // free_bytes keeps the exact figure, without the rounding to clusters: 100000 here, while
        // 195 clusters make 99840.
        EXPECT_EQ(dos::free_bytes(3), c.bytes);
    }
    // The host's own figure, never shown larger than it is nor wrapped.
    qdtest::start_machine(root_);
    dos::DiskFree df;
    ASSERT_TRUE(dos::get_free_space(3, df));
    uint64_t host = dos::free_bytes(0);
    uint64_t shown = uint64_t(df.available_clusters) * df.sectors_per_cluster * df.bytes_per_sector;
    EXPECT_LE(shown, host);
    // Below the cap, rounding down may lose less than one cluster; at the cap the shown figure can
    // fall short by far more.
    if (df.available_clusters < 0xFFFF) {
        EXPECT_GT(shown + uint64_t(df.sectors_per_cluster) * df.bytes_per_sector, host);
    }
    EXPECT_GT(df.available_clusters, 0);
}

}  // namespace
