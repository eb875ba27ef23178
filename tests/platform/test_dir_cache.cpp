// The directory cache behind case-insensitive lookups and listings: another
// process's new, deleted and renamed files are seen at once through a warm
// cache (looked up and listed by find first / next), also when
// the directory's modification time does not move (a coarse clock, simulated
// by putting the time back), with the watch and with the time rule alone; and
// new names in a growing directory cost no scan each.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "child_process.h"
#include "platform/dir_cache.h"
#include "platform/dos.h"
#include "testkit/machine.h"

namespace {

namespace fs = std::filesystem;
using qdtest::ChildProcess;
using qdtest::TempDir;

struct timespec mtime_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mtim;
}

void set_mtime(const fs::path& p, struct timespec t) {
    struct timespec times[2] = {{0, UTIME_OMIT}, t};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

bool on_fuse(const fs::path& p) {
    struct statfs fs {};
    return ::statfs(p.c_str(), &fs) == 0 && static_cast<unsigned long>(fs.f_type) == 0x65735546;
}

uint16_t attributes_of(const std::string& path) {
    uint16_t a = 0;
    return dos::get_attributes(path, a);
}

std::string host_name_of(const std::string& dos_path) {
    std::string host;
    return dos::host_path(dos_path, host) ? fs::path(host).filename().string() : "<none>";
}

// The names find first / next give for `pattern`, one blank between.
std::string listing(const std::string& pattern) {
    dos::FindData fd;
    std::string names;
    for (uint16_t e = dos::find_first(pattern, 0, fd); e == dos::kOk; e = dos::find_next(fd))
        names += (names.empty() ? "" : " ") + fd.name;
    return names;
}

class DirCacheTest : public ::testing::Test {
protected:
    void SetUp() override { qdtest::start_machine(root_); }
    void TearDown() override {
        dos::detail::dir_cache_set_watching(true);
        dos::detail::dir_cache_set_granularity_ns(-1);
    }
    TempDir root_;
};

TEST_F(DirCacheTest, AnotherProcessesChangesAreSeenAtOnce) {
    struct Mode {
        const char* name;
        bool watching;
        int64_t granularity_ns;   // -1: the default
        bool old_directory;       // the directory's time an hour back before the cache is warmed
        bool same_tick;           // after each change the directory's time is put back
    } modes[] = {
        {"watched", true, -1, false, false},
        {"watched, same tick", true, -1, false, true},
        {"watched, old directory, same tick", true, -1, true, true},
        {"time rule", false, -1, false, false},
        {"time rule, same tick", false, -1, false, true},
        {"time rule, no granularity, old directory", false, 0, true, false},
    };
    // FUSE reports no change to a watch (the changes are made by the file
    // server, and by other clients of it): there the cache cannot watch, and
    // only the modes without a watch are run.
    std::string unwatchable;
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.name);
        if (m.watching && on_fuse(root_.path())) {
            unwatchable += std::string(unwatchable.empty() ? "" : ", ") + m.name;
            continue;
        }
        TempDir root;
        qdtest::start_machine(root);
        dos::detail::dir_cache_set_watching(m.watching);
        dos::detail::dir_cache_set_granularity_ns(m.granularity_ns);
        fs::path dir = root.path() / "Shared";
        qdtest::write_file(dir / "Old.Txt", "old");
        qdtest::write_file(dir / "Kept.Txt", "kept");
        if (m.old_directory) set_mtime(dir, {mtime_of(dir).tv_sec - 3600, 0});

        ChildProcess child;
        ASSERT_TRUE(child.start({qdtest::binary_path("tests/platform/platform_helper_files")},
                                {"QDPC_DRIVES=C=" + root.str()}));
        // Warm: a name that is there, names that are not, twice over.
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(attributes_of("C:\\SHARED\\OLD.TXT"), dos::kOk);
            EXPECT_EQ(attributes_of("C:\\SHARED\\NEW.TXT"), dos::kFileNotFound);
            EXPECT_EQ(attributes_of("C:\\SHARED\\NEWER.TXT"), dos::kFileNotFound);
            EXPECT_EQ(listing("C:\\Shared\\*.TXT"), "Kept.Txt Old.Txt");
        }
        if (m.watching) {
            EXPECT_TRUE(dos::detail::dir_cache_watched(dir.string()));
        }

        struct Step {
            std::string command;                                  // for the other process
            std::vector<std::pair<std::string, uint16_t>> then;   // lookups here and their results
            std::string listed;                                   // then what find first / next lists
        } steps[] = {
            {"create C:\\SHARED\\New.Txt", {{"C:\\SHARED\\NEW.TXT", dos::kOk}, {"c:\\shared\\new.txt", dos::kOk}},
             "Kept.Txt New.Txt Old.Txt"},
            {"delete C:\\SHARED\\Old.Txt", {{"C:\\SHARED\\OLD.TXT", dos::kFileNotFound},
                                            {"C:\\SHARED\\KEPT.TXT", dos::kOk}},
             "Kept.Txt New.Txt"},
            {"rename C:\\SHARED\\New.Txt C:\\SHARED\\Newer.Txt",
             {{"C:\\SHARED\\NEW.TXT", dos::kFileNotFound}, {"C:\\SHARED\\NEWER.TXT", dos::kOk}},
             "Kept.Txt Newer.Txt"},
            {"rename C:\\SHARED\\Kept.Txt C:\\SHARED\\KEPT.TXT",   // case only
             {{"C:\\SHARED\\kept.txt", dos::kOk}}, "KEPT.TXT Newer.Txt"},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.command);
            struct timespec before = mtime_of(dir);
            std::string reply = child.ask(s.command);
            ASSERT_EQ(reply.substr(0, 2), "0 ") << reply;
            if (s.command.rfind("create", 0) == 0) {
                ASSERT_EQ(child.ask("close " + reply.substr(reply.rfind(' ') + 1)), "0");
            }
            if (m.same_tick) set_mtime(dir, before);
            // The listing first, with the directory spelled as on the host: a
            // lookup that missed may have read the watch's reports already.
            EXPECT_EQ(listing("C:\\Shared\\*.TXT"), s.listed);
            for (const auto& [path, want] : s.then) {
                EXPECT_EQ(attributes_of(path), want) << path;
            }
        }
        EXPECT_EQ(host_name_of("C:\\SHARED\\NEWER.TXT"), "Newer.Txt");
        EXPECT_EQ(host_name_of("C:\\SHARED\\kept.txt"), "KEPT.TXT");
        child.finish();
    }
    if (!unwatchable.empty())
        GTEST_SKIP() << "inotify reports no change on FUSE, so the watched modes (" << unwatchable
                     << ") cannot run here; the modes without a watch ran and passed";
}

TEST_F(DirCacheTest, NewNamesInAGrowingDirectoryCostNoScanEach) {
    qdtest::write_file(root_.path() / "Data" / "First.Dat", "x");
    ASSERT_EQ(attributes_of("C:\\DATA\\FIRST.DAT"), dos::kOk);
    if (!dos::detail::dir_cache_watched((root_.path() / "Data").string()))
        GTEST_SKIP() << "no watch on this file system: every new name may scan";
    uint64_t scans = dos::detail::dir_cache_scans();
    // Each create looks for the name in every case first; none is there.
    for (int i = 0; i < 300; ++i) {
        char path[40];
        std::snprintf(path, sizeof path, "C:\\DATA\\New%03d.Dat", i);
        dos::Handle h = 0;
        ASSERT_EQ(dos::create_file(path, 0, h), dos::kOk) << path;
        ASSERT_EQ(dos::close_file(h), dos::kOk);
    }
    EXPECT_LE(dos::detail::dir_cache_scans() - scans, 2u);
    // The cache knows the new names in any spelling, and their deletes.
    EXPECT_EQ(host_name_of("c:\\data\\NEW123.DAT"), "New123.Dat");
    ASSERT_EQ(dos::delete_file("c:\\data\\NEW123.DAT"), dos::kOk);
    EXPECT_EQ(attributes_of("C:\\DATA\\NEW123.DAT"), dos::kFileNotFound);
    EXPECT_FALSE(fs::exists(root_.path() / "Data" / "New123.Dat"));
    EXPECT_EQ(attributes_of("C:\\DATA\\NEW124.DAT"), dos::kOk);
}

// A directory whose names the caller spells in another case than the host
// (DOS programs write them in capitals) is watched from the first such
// lookup, so each later one looks at the host's name alone; what the host
// then changes in it is seen at once all the same.
TEST_F(DirCacheTest, ADirectorySpelledInAnotherCaseIsWatchedFromTheFirstLookup) {
    qdtest::write_file(root_.path() / "tmp" / "q00", "x");
    ASSERT_EQ(attributes_of("C:\\TMP\\Q00"), dos::kOk);
    if (on_fuse(root_.path())) GTEST_SKIP() << "no watch on FUSE: such a directory is not cached for it";
    EXPECT_TRUE(dos::detail::dir_cache_watched(root_.path().string()));
    fs::rename(root_.path() / "tmp", root_.path() / "Tmp2");
    EXPECT_EQ(attributes_of("C:\\TMP\\Q00"), dos::kPathNotFound);
    EXPECT_EQ(attributes_of("C:\\TMP2\\Q00"), dos::kOk);
    fs::create_directory(root_.path() / "tmp");
    uint16_t a = 0;
    ASSERT_EQ(dos::get_attributes("C:\\TMP", a), dos::kOk);
    EXPECT_TRUE(a & dos::kAttrDirectory);
    EXPECT_EQ(host_name_of("C:\\TMP"), "tmp");
}

// A watched directory answers for its names only while its path names it:
// a directory put in its place (the one above renamed, which its watch does
// not report), even with the same modification time, is looked at itself.
TEST_F(DirCacheTest, ADirectoryPutInAWatchedOnesPlaceIsLookedAt) {
    fs::path top = root_.path() / "Top";
    qdtest::write_file(top / "Shared" / "Old.Txt", "old");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(attributes_of("C:\\TOP\\SHARED\\OLD.TXT"), dos::kOk);
        EXPECT_EQ(attributes_of("C:\\TOP\\SHARED\\NEW.TXT"), dos::kFileNotFound);
        EXPECT_EQ(listing("C:\\TOP\\SHARED\\*.TXT"), "Old.Txt");
    }
    if (!dos::detail::dir_cache_watched((top / "Shared").string()))
        GTEST_SKIP() << "no watch on this file system";
    fs::rename(top, root_.path() / "Top.Old");
    qdtest::write_file(top / "Shared" / "New.Txt", "new");
    set_mtime(top / "Shared", mtime_of(root_.path() / "Top.Old" / "Shared"));   // made in the same tick
    EXPECT_EQ(attributes_of("C:\\TOP\\SHARED\\NEW.TXT"), dos::kOk);
    EXPECT_EQ(attributes_of("C:\\TOP\\SHARED\\OLD.TXT"), dos::kFileNotFound);
    EXPECT_EQ(host_name_of("C:\\TOP\\SHARED\\new.txt"), "New.Txt");
    EXPECT_EQ(listing("C:\\TOP\\SHARED\\*.TXT"), "New.Txt");
}

}  // namespace
