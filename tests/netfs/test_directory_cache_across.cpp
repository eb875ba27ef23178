// The directory cache on a mount whose client keeps attributes for a while
// (the FUSE client's defaults: a second): a name another workstation makes,
// in another letter case than the one looked up, is found at once through a
// warm cache, and listed, although the mount still shows the directory's old
// time. The cache trusts a cached absence there only within the mount's
// attribute timeout, which the kernel does not show for FUSE: not at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/dos.h"
#include "testkit/temp_dir.h"
#include "workstations.h"

namespace {

namespace fs = std::filesystem;

std::string listing(const std::string& pattern) {
    dos::FindData fd;
    std::string names;
    for (uint16_t e = dos::find_first(pattern, 0, fd); e == dos::kOk; e = dos::find_next(fd))
        names += (names.empty() ? "" : " ") + fd.name;
    return names;
}

TEST(DirectoryCacheAcross, ANameMadeOnAnotherWorkstationIsFoundAtOnceThroughAWarmCache) {
    qdtest::Workstations w;
    QD_REQUIRE_WORKSTATIONS(w);
    const char* slow = std::getenv("QD_DEFAULT_MOUNT");
    if (!slow) GTEST_SKIP() << "no mount with the client's default timeouts (QD_DEFAULT_MOUNT)";
    qdtest::TempDir root;   // on workstation 1
    ASSERT_EQ(root.str().rfind(w.first(), 0), 0u) << "the temporary directory is not on workstation 1";
    const std::string first = root.str();
    const std::string here = std::string(slow) + root.str().substr(w.first().size());
    const fs::path dir = root.path() / "Shared";
    qdtest::write_file(dir / "Old.Txt", "old");
    // The directory's time an hour back, so that its scan is trusted by the time rule.
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    struct timespec times[2] = {{0, UTIME_OMIT}, {st.st_mtim.tv_sec - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);

    dos::Settings s;
    s.drives = {{'C', here}};
    s.virtual_clock = true;
    dos::configure(s);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string name = "New" + std::to_string(round) + ".Txt";
        uint16_t a = 0;
        const std::string looked_up = "C:\\SHARED\\NEW" + std::to_string(round) + ".TXT";
        // Warm: listed without it, and not there; then again once the
        // directory's time has been the same for longer than the time
        // rule's granularity, so that a cache that went by the time alone
        // would trust its listing.
        EXPECT_EQ(listing("C:\\SHARED\\*.TXT").find(name), std::string::npos);
        EXPECT_EQ(dos::get_attributes(looked_up, a), dos::kFileNotFound);
        std::this_thread::sleep_for(std::chrono::milliseconds(2300));
        EXPECT_EQ(listing("C:\\SHARED\\*.TXT").find(name), std::string::npos);
        // Workstation 1 makes it; the slow mount lists it and finds it at once.
        qdtest::write_file(fs::path(first) / "Shared" / name, "new");
        EXPECT_NE(listing("C:\\SHARED\\*.TXT").find(name), std::string::npos) << listing("C:\\SHARED\\*.TXT");
        EXPECT_EQ(dos::get_attributes(looked_up, a), dos::kOk);
        ASSERT_EQ(::utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);
    }
}

}  // namespace
