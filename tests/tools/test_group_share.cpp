// A list shared by a host group: qdsetup --group lays it out so, qdadmin
// share brings an existing list into the group changing nothing but modes
// and group, and qdcheck tells what the group cannot write. The group is
// the test process's own, so no privilege is needed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "run_program.h"
#include "testkit/programs.h"
#include "testkit/temp_dir.h"

namespace {

namespace fsys = std::filesystem;

const std::string kOwnGroup = std::to_string(::getegid());

struct Mode {
    uint32_t gid = 0;
    uint32_t mode = 0;
};

Mode mode_of(const fsys::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return {st.st_gid, st.st_mode & 07777};
}

std::map<std::string, std::string> contents(const fsys::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fsys::recursive_directory_iterator(dir))
        if (e.is_regular_file()) files[fsys::relative(e.path(), dir).string()] = qdtest::read_file(e.path());
    return files;
}

class GroupShare : public ::testing::Test {
protected:
    qdtest::Ran run(const std::string& program, std::vector<std::string> args) {
        args.insert(args.begin(), qdtest::program(program));
        return qdtest::run_program(args, {"QDPC_DRIVES=C=" + root_.str()}, true);
    }
    fsys::path list() const { return root_.path() / "qn"; }
    qdtest::TempDir root_;
};

// The files the workstations change are the group's to write; what the
// suite only reads stays its owner's to write; the directories are
// set-group-ID. Checked by name, so the table is what a reader can verify.
void expect_shared(const fsys::path& dir) {
    EXPECT_EQ(mode_of(dir).mode & 02070, 02070u) << dir;
    const std::pair<const char*, bool> files[] = {
        {"qd1.qdx", true},  {"qd3.qdx", true},  {"qd4.qdx", true},  {"qd7a.qdx", true}, {"qd8.qdx", true},
        {"qd12.qdx", true}, {"qd13.qdx", true}, {"qds.bat", true},  {"qdl.bat", true},  {"qlista", true},
        {"qd5.qdx", false}, {"qd6.qdx", false}, {"qd9.qdx", false}, {"qd15.qdx", false}, {"qds1.qdx", false},
    };
    for (const auto& [name, written] : files) {
        Mode m = mode_of(dir / name);
        EXPECT_EQ(m.gid, static_cast<uint32_t>(::getegid())) << name;
        EXPECT_EQ((m.mode & 0020) != 0, written) << name << " mode " << std::oct << m.mode;
        EXPECT_NE(m.mode & 0040, 0u) << name;
    }
}

TEST_F(GroupShare, SetupWithAGroupLaysOutASharedList) {
    ::umask(022);
    qdtest::Ran r = run("qdsetup", {"--network", "--group", kOwnGroup, "--demo", qdtest::source_path("data/demo-docs"),
                                    list().string()});
    ASSERT_EQ(r.exit_code, 0) << r.output << r.error;
    expect_shared(list());
    // The documents it copied and their directories too.
    EXPECT_EQ(mode_of(list() / "texte").mode & 02070, 02070u);
    EXPECT_EQ(mode_of(list() / "texte" / "liesmich.txt").mode & 0060, 0060u);
    r = run("qdcheck", {list().string()});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output.find("the list's group"), std::string::npos) << r.output;

    // The machine keeps the group's write for what the programs make there:
    // a label rewrites, a users change replaces a file of the list.
    ASSERT_EQ(run("qdadmin", {"user", "add", list().string(), "Zweite"}).exit_code, 0);
    EXPECT_EQ(mode_of(list() / "qd12.qdx").mode & 0060, 0060u);
    EXPECT_EQ(run("qdcheck", {list().string()}).exit_code, 0);
}

TEST_F(GroupShare, SetupRefusesAGroupWithoutNetworkModeOrHost) {
    qdtest::Ran r = run("qdsetup", {"--group", kOwnGroup, list().string()});
    EXPECT_EQ(r.exit_code, 2) << r.error;
    EXPECT_NE(r.error.find("--group is for --network"), std::string::npos) << r.error;
    r = run("qdsetup", {"--network", "--group", "qd-no-such-group", list().string()});
    EXPECT_EQ(r.exit_code, 1) << r.error;
    EXPECT_NE(r.error.find("no group qd-no-such-group"), std::string::npos) << r.error;
    EXPECT_FALSE(fsys::exists(list())) << "nothing written";
}

TEST_F(GroupShare, ShareBringsAnExistingListIntoTheGroupAndChangesNothingElse) {
    ASSERT_EQ(run("qdsetup", {"--network", "--demo", qdtest::source_path("data/demo-docs"), list().string()}).exit_code, 0);
    fsys::permissions(list(), fsys::perms::group_write | fsys::perms::others_write, fsys::perm_options::remove);
    // Not shared: a note in network mode, no finding.
    qdtest::Ran check = run("qdcheck", {list().string()});
    EXPECT_EQ(check.exit_code, 0) << check.output;
    EXPECT_NE(check.output.find("not set up to be shared by a group"), std::string::npos) << check.output;
    qdtest::write_file(list() / "eigene.txt", "not the suite's");
    ::chmod((list() / "eigene.txt").c_str(), 0600);

    const auto before = contents(root_.path());
    // A dry run names each path and the bits it would get, and changes no mode.
    auto modes = [&] {
        std::map<std::string, uint32_t> m;
        for (const auto& e : fsys::recursive_directory_iterator(root_.path())) m[e.path().string()] = mode_of(e.path()).mode;
        return m;
    };
    const auto modes_before = modes();
    qdtest::Ran dry = run("qdadmin", {"share", "--dry-run", list().string(), kOwnGroup});
    ASSERT_EQ(dry.exit_code, 0) << dry.error;
    EXPECT_EQ(dry.output.rfind(list().string() + "\tgroup ", 0), 0u) << dry.output;
    EXPECT_NE(dry.output.find("\t2070\n"), std::string::npos) << dry.output;
    EXPECT_NE(dry.output.find((list() / "qd13.qdx").string() + "\tgroup "), std::string::npos) << dry.output;
    EXPECT_EQ(dry.output.find("eigene.txt"), std::string::npos) << dry.output;
    EXPECT_EQ(modes(), modes_before);
    EXPECT_EQ(contents(root_.path()), before);

    qdtest::Ran r = run("qdadmin", {"share", list().string(), kOwnGroup});
    ASSERT_EQ(r.exit_code, 0) << r.error;
    EXPECT_NE(r.output.find(list().string()), std::string::npos) << r.output;
    EXPECT_EQ(contents(root_.path()), before) << "modes and group only";
    expect_shared(list());
    EXPECT_EQ(mode_of(list() / "eigene.txt").mode, 0600u) << "a file that is not the suite's stays as it is";
    check = run("qdcheck", {list().string()});
    EXPECT_EQ(check.exit_code, 0) << check.output;
    EXPECT_EQ(check.output.find("shared"), std::string::npos) << check.output;

    // A group the host does not have is a refusal (the answer is no), with
    // the reason; the list stays the group's it was.
    r = run("qdadmin", {"share", list().string(), "qd-no-such-group"});
    EXPECT_EQ(r.exit_code, 1) << r.error;
    EXPECT_NE(r.error.find("the host has no group qd-no-such-group"), std::string::npos) << r.error;
    expect_shared(list());

    // A single-PC list has no workstations to share it.
    ASSERT_EQ(run("qdsetup", {(root_.path() / "qd").string()}).exit_code, 0);
    r = run("qdadmin", {"share", (root_.path() / "qd").string(), kOwnGroup});
    EXPECT_EQ(r.exit_code, 1) << r.error;
    EXPECT_NE(r.error.find("not in network mode"), std::string::npos) << r.error;
}

// In a directory set up for sharing, what the group cannot write is a
// finding with its file, and a directory half set up is one too.
TEST_F(GroupShare, CheckReportsWhatTheGroupCannotWrite) {
    ASSERT_EQ(run("qdsetup", {"--network", "--group", kOwnGroup, list().string()}).exit_code, 0);
    ::chmod((list() / "qd13.qdx").c_str(), 0644);
    ::chmod((list() / "qd5.qdx").c_str(), 0644);   // only read: no finding
    qdtest::Ran r = run("qdcheck", {list().string()});
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("qd13.qdx: the list's group"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("qd5.qdx: the list's group"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("1 finding"), std::string::npos) << r.output;

    ::chmod((list() / "qd13.qdx").c_str(), 0664);
    ::chmod(list().c_str(), 0775);   // group-writable, not set-group-ID
    r = run("qdcheck", {list().string()});
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("not set-group-ID"), std::string::npos) << r.output;
    ::chmod(list().c_str(), 02755);   // set-group-ID, not group-writable
    r = run("qdcheck", {list().string()});
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("cannot write it: no workstation"), std::string::npos) << r.output;
}

// A list whose programs are in another directory: the activity file and the
// register there are the workstations' too, named in full.
TEST_F(GroupShare, CheckLooksAtTheProgramDirectoryToo) {
    const fsys::path programs = root_.path() / "qp";
    ASSERT_EQ(run("qdsetup", {"--network", "--group", kOwnGroup, programs.string()}).exit_code, 0);
    ASSERT_EQ(run("qdsetup", {"--network", "--group", kOwnGroup, list().string()}).exit_code, 0);
    qdtest::write_file(list() / "qds.bat", "qdsearch c:\\qn\\ c:\\qp\\\r\n");
    ::chmod((programs / "qd13.qdx").c_str(), 0644);
    qdtest::Ran r = run("qdcheck", {list().string()});
    EXPECT_NE(r.output.find("c:\\qp\\qd13.qdx: the list's group"), std::string::npos) << r.output;
    ASSERT_EQ(run("qdadmin", {"share", list().string(), kOwnGroup}).exit_code, 0);
    EXPECT_EQ(mode_of(programs / "qd13.qdx").mode & 0060, 0060u) << "share gives the program directory too";
    r = run("qdcheck", {list().string()});
    EXPECT_EQ(r.output.find("the list's group"), std::string::npos) << r.output;
}

}  // namespace
