// qdlist as a process, as the batch file starts it: exit codes and what it
// prints on standard output.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "testkit/programs.h"
#include "wordlist_fixture.h"

// Starts the built qdlist as a child process on a temporary drive C: and checks its exit code, its
// standard output and the files it leaves. A test lays out a WordListSite, hands it with an
// argument list to run_qdlist and compares the Finished it gets back. The refusal tests go through
// expect_refused_untouched, which takes a tree_of snapshot before and after the run and lets
// changed name the differences. Since the site on disk is the only state passed to the child, its
// files must be in place before the run starts.
extern char** environ;

namespace {

using qdtest::msg;
using qdtest::WordListSite;

// The code stays -1 when the program could not be started or was ended by a signal, so such a run
// matches none of the exit codes expected here.
struct Finished {
    int code = -1;
    std::string out;
};

// Runs the built program with drive C: mapped to the site's root.
Finished run_qdlist(const WordListSite& site, const std::vector<std::string>& args) {
    std::string program = qdtest::program("qdlist");
    std::string out_path = (site.root.path() / "stdout.txt").string();
    // The child gets its own drive mapping first. The loop below then drops each inherited QDPC_
    // variable, so that settings in the tester's shell, such as another drive mapping, cannot
    // reach the run.
    std::vector<std::string> env_strings = {"QDPC_DRIVES=C=" + site.root.str()};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("QDPC_", 0) != 0) env_strings.push_back(*e);
    std::vector<char*> env, argv = {program.data()};
    // These pointers lead into env_strings, so they are taken only once that vector has stopped
    // growing; a later push_back could move the strings and leave them dangling. The same holds
    // for arg_copy, which exists because the argument array needs writable char pointers.
    for (auto& s : env_strings) env.push_back(s.data());
    env.push_back(nullptr);
    std::vector<std::string> arg_copy = args;
    for (auto& a : arg_copy) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is caught; standard error stays that of the test. Truncating keeps
    // bytes of an earlier run out of the result.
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
    // The child has been waited for by now, so the file holds all it printed. It lies inside the
    // site's root and has to go before returning, or expect_refused_untouched would report
    // stdout.txt as a new file.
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
    // The count is right-aligned in ten columns and reported after each chunk of 2500 records and
    // at the end: 6000 words give 2500, 5000 and 6000. Each report ends with a carriage return,
    // not a line feed.
    EXPECT_TRUE(f.out.starts_with("      2500" + msg(82) + "\r      5000" + msg(82) + "\r      6000" + msg(82) + "\r")) << f.out;
    EXPECT_TRUE(f.out.ends_with(msg(98) + "\n"));
    EXPECT_EQ(qdtest::read_file(WordListSite::find(site.tmp, "words.lst")), qdtest::expected_word_list(words));
    EXPECT_FALSE(std::filesystem::exists(WordListSite::find(site.idx, "qlista")));
}

TEST(QdlistProgram, ExitCodesOfTheFailures) {
    WordListSite site;
    // The child starts in the root of C:, so this message file lies in its current directory for
    // the case that names no directory at all.
    qdtest::write_file(site.root.path() / "qd15.qdx", qdtest::message_file_text());
    // An empty word_file means that none is put on the site; out is the whole expected output, not
    // a part of it.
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
        // All cases share one site, so a word file left by an earlier case is cleared first.
        // Removing a file that is not there is no error.
        std::filesystem::remove(site.idx / "qlista");
        if (!c.word_file.empty()) site.put_word_file(c.word_file);
        Finished f = run_qdlist(site, c.args);
        EXPECT_EQ(f.code, c.code);
        EXPECT_EQ(f.out, c.out);
    }
}

// Every file under `dir` with its bytes.
std::map<std::string, std::string> tree_of(const std::filesystem::path& dir) {
    // Keys are paths relative to dir, which makes two snapshots comparable name by name.
    // Directories are not recorded, so a newly made empty one goes unnoticed.
    std::map<std::string, std::string> files;
    for (auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file()) files[e.path().lexically_relative(dir).string()] = qdtest::read_file(e.path());
    return files;
}

// Names of the files made, changed or removed between two trees.
std::vector<std::string> changed(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
    // The first loop finds removed and altered files, the second new ones. From {a:1, b:2} to
    // {a:1, b:3, c:4} the result is b, c; a renamed file appears under both names.
    std::vector<std::string> names;
    for (const auto& [name, bytes] : before) {
        auto it = after.find(name);
        if (it == after.end() || it->second != bytes) names.push_back(name);
    }
    for (const auto& [name, bytes] : after)
        if (!before.count(name)) names.push_back(name);
    return names;
}

// The run ends with exit code 3 and `line`, and no file of the site changed.
void expect_refused_untouched(const WordListSite& site, const std::vector<std::string>& args, const std::string& line) {
    auto before = tree_of(site.root.path());
    Finished f = run_qdlist(site, args);
    EXPECT_EQ(f.code, 3);
    EXPECT_EQ(f.out, line + "\n");
    EXPECT_EQ(changed(before, tree_of(site.root.path())), std::vector<std::string>{});
}

// An argument longer than the program can take is refused before any file
// is touched: cut short, it could name another index list's word file (which
// would be sorted and deleted), other run files or another word list.
TEST(QdlistProgram, AnArgumentTooLongIsRefusedBeforeAnyFileIsTouched) {
    const std::string v65(65, 'V'), m65(65, 'M'), t64(64, 'T');
    struct Case { const char* name; std::vector<std::string> args; std::string line; };
    const std::vector<Case> cases = {
        {"argument 1, cut it names another index list", {"C:\\" + v65 + "X\\", "C:\\TMP\\", "W", "C:\\IDX"},
         "Argument 1 is longer than 68 characters."},
        {"argument 2", {"C:\\IDX\\", "C:\\TMP\\" + std::string(62, 'R'), "W", "C:\\IDX"},
         "Argument 2 is longer than 68 characters."},
        {"argument 3", {"C:\\IDX\\", "C:\\TMP\\", "ABCDEFGHIJKLMN", "C:\\IDX"},
         "Argument 3 is longer than 13 characters."},
        {"argument 4, cut it names another message file", {"C:\\IDX\\", "C:\\TMP\\", "W", "C:\\" + m65 + "X"},
         "Argument 4 is longer than 68 characters."},
        {"arguments 2 and 3 together", {"C:\\IDX\\", "C:\\" + t64 + "\\", "ABCDEFGH.LST", "C:\\IDX"},
         "Arguments 2 and 3 together are longer than 79 characters."},
        {"argument 1 without arguments 3 and 4", {"C:\\" + v65 + "X\\", "C:\\TMP\\"},
         "Argument 1 is longer than 68 characters."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WordListSite site;
        site.put_word_file(qdtest::encode_words(qdtest::random_words(3000, 12)));
        // What each cut argument would name.
        qdtest::write_file(site.root.path() / v65 / "qlista", qdtest::encode_words(qdtest::random_words(20, 13)));
        qdtest::write_file(site.root.path() / v65 / "qd15.qdx", qdtest::message_file_text());
        qdtest::write_file(site.root.path() / m65 / "qd15.qdx", qdtest::message_file_text());
        qdtest::write_file(site.root.path() / t64 / "ABCDEFGH.LS", "another word list");
        qdtest::write_file(site.tmp / "ABCDEFGHIJKLM", "another word list");
        expect_refused_untouched(site, c.args, c.line);
    }
}

// A word list named as the word file, a run file or the scratch list, in
// any letter case and by any spelling of its directory, is refused before
// any file is opened: the word file and an old word list keep their bytes.
TEST(QdlistProgram, AWordListNamedAsTheProgramsOwnFilesIsRefused) {
    // Argument 2 is a plain prefix: C:\TMP\RUN without a closing backslash puts the runs at
    // C:\TMP\RUNq00 and on, so the name q05 collides there. Q123 is refused too, although 3000
    // words fill only two runs.
    struct Case { std::vector<std::string> args; std::string line; };
    const std::string word_file = "is the word file: name another.", run = "is named as a run file: name another.";
    const std::vector<Case> cases = {
        {{"C:\\IDX\\", "C:\\IDX\\", "qlista", "C:\\IDX"}, "The word list C:\\IDX\\qlista " + word_file},
        {{"C:\\IDX\\", "C:\\IDX\\", "QLISTA", "C:\\IDX"}, "The word list C:\\IDX\\QLISTA " + word_file},
        {{"C:\\IDX", "c:\\idx\\", "QLista"}, "The word list c:\\idx\\QLista " + word_file},
        {{"C:\\IDX\\", "C:\\TMP\\", "..\\idx\\qlista", "C:\\IDX"}, "The word list C:\\TMP\\..\\idx\\qlista " + word_file},
        {{"C:\\IDX\\", "C:/tmp/", "../IDX/qlista", "C:\\IDX"}, "The word list C:/tmp/../IDX/qlista " + word_file},
        {{"C:\\IDX\\", "C:\\TMP\\", "Q00", "C:\\IDX"}, "The word list C:\\TMP\\Q00 " + run},
        {{"C:\\IDX\\", "C:\\TMP\\", "q02", "C:\\IDX"}, "The word list C:\\TMP\\q02 " + run},
        {{"C:\\IDX\\", "C:\\TMP\\", "Q123", "C:\\IDX"}, "The word list C:\\TMP\\Q123 " + run},
        {{"C:\\IDX\\", "C:\\TMP\\RUN", "q05", "C:\\IDX"}, "The word list C:\\TMP\\RUNq05 " + run},
        {{"C:\\IDX\\", "C:\\TMP\\RUN", "\\..\\runQ01", "C:\\IDX"}, "The word list C:\\TMP\\RUN\\..\\runQ01 " + run},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        WordListSite site;
        site.put_word_file(qdtest::encode_words(qdtest::random_words(3000, 12)));
        qdtest::write_file(site.tmp / "words.lst", "the old word list");
        expect_refused_untouched(site, c.args, c.line);
    }
    // Names beside them are word lists like any other.
    for (const char* name : {"Q0", "Q001", "qlista.lst", "XQ00"}) {
        SCOPED_TRACE(name);
        WordListSite site;
        auto words = qdtest::random_words(3000, 15);
        site.put_word_file(qdtest::encode_words(words));
        Finished f = run_qdlist(site, {"C:\\IDX\\", "C:\\TMP\\", name, "C:\\IDX"});
        EXPECT_EQ(f.code, 0) << f.out;
        EXPECT_EQ(qdtest::read_file(WordListSite::find(site.tmp, name)), qdtest::expected_word_list(words));
    }
}

TEST(QdlistProgram, ArgumentsAtTheirLimitsAreTaken) {
    const std::string a64(64, 'A'), m65(65, 'M');
    struct Case { const char* name; std::vector<std::string> args; std::filesystem::path list; };
    const std::vector<Case> cases = {
        {"68, 68, 11 (a path of 79) and 68", {"C:\\" + a64 + "\\", "C:\\" + a64 + "\\", "ABCDEFGH.LS", "C:\\" + m65},
         std::filesystem::path(a64) / "ABCDEFGH.LS"},
        {"a name of 13", {"C:\\" + a64, "C:\\TMP\\", "ABCDEFGHI.LST", "C:\\" + m65},
         std::filesystem::path("TMP") / "ABCDEFGHI.LST"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WordListSite site;
        auto words = qdtest::random_words(3000, 14);
        qdtest::write_file(site.root.path() / a64 / "qlista", qdtest::encode_words(words));
        qdtest::write_file(site.root.path() / m65 / "qd15.qdx", qdtest::message_file_text());
        Finished f = run_qdlist(site, c.args);
        EXPECT_EQ(f.code, 0) << f.out;
        EXPECT_EQ(qdtest::read_file(site.root.path() / c.list), qdtest::expected_word_list(words));
        // Argument 1 names this directory in both cases, once with and once without its closing
        // backslash. The word file being gone shows that the run found it there and finished.
        EXPECT_FALSE(std::filesystem::exists(site.root.path() / a64 / "qlista"));
    }
}

}  // namespace
