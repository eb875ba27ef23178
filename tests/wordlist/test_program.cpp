// qdlist as a process, as the batch file starts it: exit codes and what it
// prints on standard output.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "wordlist_fixture.h"

extern char** environ;

namespace {

using qdtest::msg;
using qdtest::WordListSite;

struct Finished {
    int code = -1;
    std::string out;
};

// Runs the built program with drive C: mapped to the site's root.
Finished run_qdlist(const WordListSite& site, const std::vector<std::string>& args) {
    std::string program = qdtest::binary_path("wordlist/qdlist");
    std::string out_path = (site.root.path() / "stdout.txt").string();
    std::vector<std::string> env_strings = {"QDPC_DRIVES=C=" + site.root.str()};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("QDPC_", 0) != 0) env_strings.push_back(*e);
    std::vector<char*> env, argv = {program.data()};
    for (auto& s : env_strings) env.push_back(s.data());
    env.push_back(nullptr);
    std::vector<std::string> arg_copy = args;
    for (auto& a : arg_copy) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The current directory is the root of drive C:.
    posix_spawn_file_actions_addchdir_np(&actions, site.root.str().c_str());
    pid_t pid = 0;
    Finished f;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFEXITED(status)) f.code = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    f.out = qdtest::read_file(out_path);
    std::filesystem::remove(out_path);
    return f;
}

TEST(QdlistProgram, SortsAndEndsWithZero) {
    WordListSite site;
    auto words = qdtest::random_words(6000, 11);
    site.put_word_file(qdtest::encode_words(words));
    Finished f = run_qdlist(site, {"C:\\IDX", "C:\\TMP\\", "WORDS.LST"});
    EXPECT_EQ(f.code, 0);
    EXPECT_TRUE(f.out.starts_with("      2500" + msg(82) + "\r      5000" + msg(82) + "\r      6000" + msg(82) + "\r")) << f.out;
    EXPECT_TRUE(f.out.ends_with(msg(98) + "\n"));
    EXPECT_EQ(qdtest::read_file(WordListSite::find(site.tmp, "words.lst")), qdtest::expected_word_list(words));
    EXPECT_FALSE(std::filesystem::exists(WordListSite::find(site.idx, "qlista")));
}

TEST(QdlistProgram, ExitCodesOfTheFailures) {
    WordListSite site;
    qdtest::write_file(site.root.path() / "qd15.qdx", qdtest::message_file_text());
    struct Case { const char* name; std::vector<std::string> args; std::string word_file; int code; std::string out; };
    const std::vector<Case> cases = {
        {"no arguments", {}, "", 1, msg(83) + "\n"},
        {"no message file", {"C:\\IDX\\", "C:\\TMP\\", "W", "C:\\NONE"}, "", 3,
         "Unable to open file or file damaged:C:\\NONE\\qd15.qdx\n"},
        {"no word file", {"C:\\IDX\\", "C:\\TMP\\", "W", "C:\\IDX"}, "", 3, msg(91) + " C:\\IDX\\qlista\n"},
        {"damaged word file", {"C:\\IDX\\", "C:\\TMP\\", "W", "C:\\IDX"}, "\x01" "a\x00\x01\x30", 3, msg(79) + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(site.idx / "qlista");
        if (!c.word_file.empty()) site.put_word_file(c.word_file);
        Finished f = run_qdlist(site, c.args);
        EXPECT_EQ(f.code, c.code);
        EXPECT_EQ(f.out, c.out);
    }
}

}  // namespace
