// qdlist when a file call fails: the fault-injecting machine failing each
// call in turn, a power cut before each call, and a real full disk.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "platform/fault.h"
#include "wordlist/qdlist.h"
#include "wordlist_fixture.h"

namespace {

using qdtest::msg;
using qdtest::WordListSite;

const std::vector<std::string> kArgs = {"C:\\IDX\\", "C:\\TMP\\", "WORDS.LST", "C:\\IDX"};
const std::string kOldList = "3" + msg(97) + "\r\n1\ta\r\n2\tb\r\n3\tc\r\n3" + msg(97) + "\r\n";

struct Outcome {
    int code;
    std::string screen;
};

Outcome run(const std::vector<std::string>& args) {
    std::string screen;
    wordlist::Output out{&screen};
    int code = wordlist::run_qdlist(args, out);
    return {code, screen};
}

// A fresh machine on the site with `change` applied to its settings.
void restart_with(const WordListSite& site, const std::function<void(dos::Settings&)>& change) {
    dos::Settings s = qdtest::test_settings(site.root);
    change(s);
    dos::configure(s);
    dos::select_drive(2);
    dos::change_dir("C:\\");
}

std::string which(const std::string& list, const std::string& new_list) {
    if (list == kOldList) return "old";
    if (list == new_list) return "new";
    return "another of " + std::to_string(list.size()) + " bytes";
}

// A word list of an earlier run and a word file to sort.
struct Prepared {
    WordListSite site;
    std::string word_file;
    std::string new_list;
    explicit Prepared(size_t records) {
        auto words = qdtest::random_words(records, static_cast<uint32_t>(records));
        word_file = qdtest::encode_words(words);
        new_list = qdtest::expected_word_list(words);
        site.put_word_file(word_file);
        qdtest::write_file(site.tmp / "WORDS.LST", kOldList);
    }
    std::string list() const { return qdtest::read_file(WordListSite::find(site.tmp, "words.lst")); }
    // Which word list is on disk: "old", "new" or another one.
    std::string which_list() const { return which(list(), new_list); }
    std::string word_file_now() const { return qdtest::read_file(WordListSite::find(site.idx, "qlista")); }
    // Besides the word list, only run files numbered up to `last_run` may stay.
    std::vector<std::string> strangers(int last_run) const {
        std::vector<std::string> names;
        for (const std::string& name : site.runs_on_disk()) {
            std::smatch m;
            bool run = std::regex_match(name, m, std::regex("q([0-9]{2,})")) && std::stoi(m[1]) <= last_run;
            if (!run && name != "words.lst") names.push_back(name);
        }
        return names;
    }
};

// Eleven runs: an intermediate merge of three, then the final merge.
constexpr size_t kRecords = 10 * 2500 + 1000;
constexpr int kRuns = 11;

// Each call the fault can meet fails in turn. A failed run ends with exit
// code 3 and keeps the word file and the earlier word list; no half-written
// word list takes the old one's place, and no scratch list is left behind.
TEST(QdlistFaults, AFailedCallLeavesTheEarlierWordList) {
    for (uint8_t fault : {dos::kFaultDiskFull, dos::kFaultSharing}) {
        bool fired = true;
        for (uint32_t n = 1; fired && n < 1000; ++n) {
            SCOPED_TRACE(std::string(fault == dos::kFaultDiskFull ? "disk full" : "sharing") + " at call " +
                         std::to_string(n));
            Prepared p(kRecords);
            restart_with(p.site, [&](dos::Settings& s) {
                s.fail_at_file_op = n;
                s.fail_error = fault;
            });
            Outcome r = run(kArgs);
            fired = dos::fault_counts().fired;
            EXPECT_EQ(p.strangers(kRuns), std::vector<std::string>{});
            if (r.code == 0) {
                EXPECT_EQ(p.which_list(), "new");
                EXPECT_TRUE(r.screen.ends_with(msg(98) + "\n"));
                continue;
            }
            EXPECT_EQ(r.code, 3) << r.screen;
            EXPECT_TRUE(p.word_file_now() == p.word_file);
            // Writing ends before the new list replaces the old one; a delete
            // of a merged run that fails after that leaves the whole new list.
            std::string list = p.which_list();
            if (fault == dos::kFaultDiskFull) {
                EXPECT_EQ(list, "old");
            } else {
                EXPECT_TRUE(list == "old" || list == "new") << list;
            }
        }
        EXPECT_FALSE(fired) << "the run never got past its faults";
    }
}

// A power cut before each call: what the disk holds afterwards is the earlier
// word list or the whole new one, never a part of it.
TEST(QdlistFaults, APowerCutLeavesTheEarlierOrTheWholeNewWordList) {
    bool crashed = true;
    for (uint32_t n = 1; crashed && n < 2000; ++n) {
        SCOPED_TRACE("power cut at call " + std::to_string(n));
        Prepared p(3 * 2500);
        std::fflush(nullptr);
        pid_t pid = ::fork();
        if (pid == 0) {
            restart_with(p.site, [&](dos::Settings& s) { s.crash_at_file_op = n; });
            Outcome r = run(kArgs);
            ::_exit(r.code == 0 ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        crashed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        if (!crashed) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            EXPECT_EQ(p.which_list(), "new");
            continue;
        }
        std::string list = p.which_list();
        EXPECT_TRUE(list == "old" || list == "new") << list;
        if (list == "old") {
            EXPECT_TRUE(p.word_file_now() == p.word_file);
        }
    }
    EXPECT_FALSE(crashed);
}

// The runs go to a small file system of their own, which has no room left
// for the new word list beside them.
TEST(QdlistFaults, AFullDiskLeavesTheEarlierWordList) {
    if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "needs root and a mount namespace";
    WordListSite site;
    std::filesystem::path small = site.root.path() / "SMALL";
    std::filesystem::create_directories(small);
    ASSERT_EQ(mount("tmpfs", small.c_str(), "tmpfs", 0, "size=200k"), 0);
    auto words = qdtest::random_words(3 * 2500, 21);
    const std::string word_file = qdtest::encode_words(words);
    site.put_word_file(word_file);
    qdtest::write_file(small / "WORDS.LST", kOldList);
    dos::Settings s = qdtest::test_settings(site.root);
    s.drives.emplace_back('D', small.string());
    dos::configure(s);
    dos::select_drive(2);
    dos::change_dir("C:\\");

    Outcome r = run({"C:\\IDX\\", "D:\\", "WORDS.LST", "C:\\IDX"});
    std::string list = qdtest::read_file(WordListSite::find(small, "words.lst"));
    std::vector<std::string> names = WordListSite::names_in(small);
    umount(small.c_str());

    EXPECT_EQ(r.code, 3);
    EXPECT_TRUE(r.screen.ends_with(msg(79) + "\n")) << r.screen;
    EXPECT_EQ(which(list, qdtest::expected_word_list(words)), "old");
    EXPECT_TRUE(qdtest::read_file(WordListSite::find(site.idx, "qlista")) == word_file);
    // The runs written so far stay, and nothing else.
    EXPECT_EQ(names, (std::vector<std::string>{"q00", "q01", "q02", "words.lst"}));
}

}  // namespace
