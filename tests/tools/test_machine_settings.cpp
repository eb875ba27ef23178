// The machine's settings files as the programs read them: qdadmin settings
// shows each value and where it came from, and a malformed drive map ends a
// program that changes files (naming the file and line, or the variable)
// while one that only reads warns and goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testkit/programs.h"
#include "testkit/temp_dir.h"
#include "tools/run_program.h"

namespace {

namespace fsys = std::filesystem;

std::map<std::string, std::string> snapshot(const fsys::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fsys::recursive_directory_iterator(dir))
        if (e.is_regular_file()) files[fsys::relative(e.path(), dir).string()] = qdtest::read_file(e.path());
    return files;
}

// One installation in C:\QD\; the drive map comes from the settings files
// of the test, never from the host's.
class MachineSettings : public ::testing::Test {
protected:
    void SetUp() override {
        list_ = root_.path() / "lists";
        qdtest::Ran r = qdtest::run_program(
            {qdtest::program("qdsetup"), "--demo", qdtest::source_path("data/demo-docs"), (list_ / "qd").string()},
            {"QDPC_DRIVES=C=" + list_.string()});
        ASSERT_EQ(r.exit_code, 0) << r.output;
        system_ = (root_.path() / "etc" / "machine.conf").string();
        user_ = (root_.path() / "config" / "qd" / "machine.conf").string();
    }
    // A program with the settings files of this test and `env` beside them.
    qdtest::Ran run(const std::string& program, std::vector<std::string> args, std::vector<std::string> env = {}) {
        args.insert(args.begin(), qdtest::program(program));
        env.push_back("QDPC_SYSTEM_SETTINGS=" + system_);
        env.push_back("XDG_CONFIG_HOME=" + (root_.path() / "config").string());
        return qdtest::run_program(args, env, true);
    }
    std::string good_map() const { return "QDPC_DRIVES=C=" + list_.string() + "\n"; }

    qdtest::TempDir root_;
    fsys::path list_;
    std::string system_, user_;
};

TEST_F(MachineSettings, SettingsShowsEachValueAndWhereItCameFrom) {
    qdtest::write_file(system_, "# the machine\n" + good_map() + "QDPC_MEMORY=100\nQDPC_ADAPTER=mono\n");
    qdtest::write_file(user_, "QDPC_MEMORY=200\n\nQDPC_DOS_VERSION=5.0\n");
    qdtest::Ran r = run("qdadmin", {"settings"}, {"QDPC_DOS_VERSION=3.30"});
    ASSERT_EQ(r.exit_code, 0) << r.output << r.error;
    EXPECT_EQ(r.error, "");
    auto line_of = [&](const std::string& name) {
        size_t at = r.output.find(name + " ");
        return at == std::string::npos ? std::string() : r.output.substr(at, r.output.find('\n', at) - at);
    };
    const std::pair<const char*, std::string> want[] = {
        {"QDPC_DRIVES", "the system file " + system_ + " line 2"},
        {"QDPC_MEMORY", "the user file " + user_ + " line 1"},
        {"QDPC_DOS_VERSION", "the environment"},
        {"QDPC_ADAPTER", "the system file " + system_ + " line 4"},
        {"QDPC_VIRTUAL_CLOCK", "default"},
    };
    for (const auto& [name, from] : want) {
        std::string line = line_of(name);
        EXPECT_NE(line.find(from), std::string::npos) << name << ": " << line;
    }
    EXPECT_NE(line_of("QDPC_MEMORY").find(" 200 "), std::string::npos) << line_of("QDPC_MEMORY");
    EXPECT_NE(line_of("QDPC_DOS_VERSION").find(" 3.30 "), std::string::npos) << line_of("QDPC_DOS_VERSION");
    EXPECT_NE(r.output.find("system file: " + system_ + "\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("user file: " + user_ + "\n"), std::string::npos) << r.output;
}

TEST_F(MachineSettings, MalformedDriveMapEndsAChangingCommandAndIsWarnedByAReadingOne) {
    qdtest::write_file(system_, good_map());
    // The map of the file is the machine's: a change works through it.
    qdtest::Ran r = run("qdadmin", {"label", "c:\\qd\\", "c:\\qd\\texte\\", "Erste"});
    ASSERT_EQ(r.exit_code, 0) << r.error;

    struct Case {
        std::string user_file;                 // empty: none
        std::vector<std::string> env;
        std::string named;                     // in the refusal and the warning
    };
    const Case cases[] = {
        {"# mine\nQDPC_DRIVES=C:" + list_.string() + "\n", {}, "the user file " + user_ + " line 2"},
        {"", {"QDPC_DRIVES=C=relative"}, "QDPC_DRIVES=C=relative in the environment"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        std::error_code ec;
        fsys::remove(user_, ec);
        if (!c.user_file.empty()) qdtest::write_file(user_, c.user_file);
        const auto before = snapshot(list_);

        r = run("qdadmin", {"label", "c:\\qd\\", "c:\\qd\\texte\\", "Zweite"}, c.env);
        EXPECT_EQ(r.exit_code, 3) << r.error;
        EXPECT_NE(r.error.find(c.named), std::string::npos) << r.error;
        EXPECT_NE(r.error.find("malformed"), std::string::npos) << r.error;
        r = run("qdsetup", {"--force", (list_ / "qd").string()}, c.env);
        EXPECT_EQ(r.exit_code, 3) << r.error;
        EXPECT_NE(r.error.find(c.named), std::string::npos) << r.error;
        r = run("qdlist", {"c:\\qd\\", "c:\\qd\\", "wl.txt"}, c.env);
        EXPECT_EQ(r.exit_code, 3) << r.output << r.error;
        EXPECT_NE(r.error.find(c.named), std::string::npos) << r.error;
        EXPECT_EQ(snapshot(list_), before) << "nothing changed";

        // Reading: the warning, and the map below the malformed one applies.
        r = run("qdadmin", {"list", "c:\\qd\\"}, c.env);
        EXPECT_EQ(r.exit_code, 0) << r.error;
        EXPECT_NE(r.output.find("\tErste"), std::string::npos) << r.output;
        EXPECT_NE(r.error.find("QDPC_DRIVES="), std::string::npos) << r.error;
        EXPECT_NE(r.error.find("ignored"), std::string::npos) << r.error;
        EXPECT_EQ(r.error.rfind("qdadmin: ", 0), 0u) << "the line says which program ignored it: " << r.error;
        r = run("qdcheck", {"c:\\qd\\"}, c.env);
        EXPECT_EQ(r.exit_code, 0) << r.output << r.error;
        EXPECT_NE(r.error.find("ignored"), std::string::npos) << r.error;
        EXPECT_EQ(r.error.rfind("qdcheck: ", 0), 0u) << r.error;
    }
}

}  // namespace
