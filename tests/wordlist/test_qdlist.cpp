#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "wordlist/qdlist.h"
#include "wordlist_fixture.h"

namespace {

using qdtest::msg;
using qdtest::Word;
using qdtest::WordListSite;

const std::vector<std::string> kArgs = {"C:\\IDX\\", "C:\\TMP\\", "WORDS.LST", "C:\\IDX"};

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

std::string word_list(const WordListSite& site) {
    return qdtest::read_file(WordListSite::find(site.tmp, "words.lst"));
}

bool word_file_present(const WordListSite& site) {
    return std::filesystem::exists(WordListSite::find(site.idx, "qlista"));
}

// Sizes around the run length and the merge plan's turning points.
TEST(Qdlist, SortsLikeAStableSortByBytes) {
    struct Case { size_t n; int first, last, max_length; };
    const std::vector<Case> cases = {
        {0, 1, 255, 20},      {1, 1, 255, 20},       {2500, 1, 255, 20},    {2501, 1, 255, 20},
        {22500, 1, 255, 20},  {22501, 1, 255, 20},   {42500, 1, 255, 20},   {42501, 1, 255, 20},
        {25000, 'a', 'b', 2}, {45001, 'a', 'b', 2},  {70000, 1, 255, 20},   {300000, 1, 255, 20},
        {30000, 0, 2, 4},   // zero bytes inside stored words
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        WordListSite site;
        qdtest::start_machine(site.root);
        auto words = qdtest::random_words(c.n, static_cast<uint32_t>(c.n * 7 + c.max_length), c.first, c.last, c.max_length);
        site.put_word_file(qdtest::encode_words(words));
        Outcome r = run(kArgs);
        ASSERT_EQ(r.code, 0) << r.screen;
        EXPECT_EQ(word_list(site), qdtest::expected_word_list(words));
        EXPECT_EQ(site.runs_on_disk(), std::vector<std::string>{"words.lst"});
        EXPECT_FALSE(word_file_present(site));
        EXPECT_TRUE(r.screen.ends_with(msg(98) + "\n"));
    }
}

// Few words, each in every run: more than 17 runs make merges below the
// final one, more than 81 three generations of them. Among them words of
// eight bytes and more that begin alike and part in the word's later pieces
// (bytes 8-15 and 16-19). Word and count tell every record apart up to
// 4 x 65536 records.
TEST(Qdlist, EqualWordsAcrossRunsComeInWordFileOrder) {
    const char* kWords[] = {"", "same", "samf", "s", "zz", "internat", "internati", "internationall",
                            "internationalisatio", "internationalisation", "internationalisatiom"};
    const int kinds = static_cast<int>(std::size(kWords));
    for (int runs : {9, 10, 17, 18, 19, 26, 82, 90}) {
        SCOPED_TRACE(runs);
        WordListSite site;
        qdtest::start_machine(site.root);
        std::vector<Word> words;
        for (int i = 0; i < runs * 2500 - 7; ++i)
            words.push_back({kWords[(i * 7919) % kinds], static_cast<uint16_t>(i)});
        site.put_word_file(qdtest::encode_words(words));
        ASSERT_EQ(run(kArgs).code, 0);
        EXPECT_EQ(word_list(site), qdtest::expected_word_list(words));
    }
}

TEST(Qdlist, EmptyWordFileGivesOnlyTheTotalLines) {
    WordListSite site;
    qdtest::start_machine(site.root);
    site.put_word_file("");
    Outcome r = run(kArgs);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(word_list(site), "0" + msg(97) + "\r\n0" + msg(97) + "\r\n");
    EXPECT_EQ(r.screen, msg(98) + "\n");
}

TEST(Qdlist, CountsFromHalfRangeUpArePrintedNegative) {
    WordListSite site;
    qdtest::start_machine(site.root);
    site.put_word_file(qdtest::encode_words({{"c", 65535}, {"b", 32768}, {"a", 32767}}));
    ASSERT_EQ(run(kArgs).code, 0);
    EXPECT_EQ(word_list(site), "3" + msg(97) + "\r\n32767\ta\r\n-32768\tb\r\n-1\tc\r\n3" + msg(97) + "\r\n");
}

// Every width a count can be printed in, at both ends, either sign.
TEST(Qdlist, CountsAtEachNumberOfDigits) {
    const uint16_t counts[] = {0,     1,     9,     10,    99,    100,   999,   1000,  9999,  10000, 10001,
                               19999, 20000, 30000, 32767, 32768, 35535, 55536, 55535, 64536, 64535, 65436,
                               65435, 65526, 65525, 65535};
    std::vector<Word> words;
    std::string lines;
    for (size_t i = 0; i < std::size(counts); ++i) {
        std::string w(1, static_cast<char>('A' + i));
        words.push_back({w, counts[i]});
        lines += std::to_string(static_cast<int16_t>(counts[i])) + "\t" + w + "\r\n";
    }
    WordListSite site;
    qdtest::start_machine(site.root);
    site.put_word_file(qdtest::encode_words(words));
    ASSERT_EQ(run(kArgs).code, 0);
    const std::string total = std::to_string(words.size()) + msg(97) + "\r\n";
    EXPECT_EQ(word_list(site), total + lines + total);
}

TEST(Qdlist, TotalIsCountedInSixteenBits) {
    WordListSite site;
    qdtest::start_machine(site.root);
    site.put_word_file(qdtest::encode_words(qdtest::random_words(65536 + 10, 5)));
    Outcome r = run(kArgs);
    ASSERT_EQ(r.code, 0);
    EXPECT_TRUE(word_list(site).starts_with("10" + msg(97) + "\r\n"));
    EXPECT_NE(r.screen.find("      10" + msg(82) + "\r"), std::string::npos);   // the last read progress line
}

// The progress lines: one per run while reading, then one every 2% of the
// total while merging, and a closing one when the count is not on the step.
TEST(Qdlist, ProgressLines) {
    for (int total : {5000, 5001, 30}) {
        SCOPED_TRACE(total);
        WordListSite site;
        qdtest::start_machine(site.root);
        site.put_word_file(qdtest::encode_words(qdtest::random_words(total, 9)));
        Outcome r = run(kArgs);
        ASSERT_EQ(r.code, 0);
        std::string expected;
        for (int t = 2500; t < total + 2500; t += 2500)
            expected += "      " + std::to_string(std::min(t, total)) + msg(82) + "\r";
        int p = std::max(1, 2 * total / 100);   // below 50 words every word is shown
        for (int w = 0; w < total; w += p)
            expected += "      " + std::to_string(w) + msg(81) + std::to_string(total) + msg(82) + "\r";
        if (total % p) expected += "      " + std::to_string(total) + msg(81) + std::to_string(total) + msg(82) + "\r";
        EXPECT_EQ(r.screen, expected + msg(98) + "\n");
    }
}

// Past 65535 words the count of written words wraps like the total: with
// 70536 records the total is 5000, the interval 100, and the lines count
// 0 ... 65500, then 0 ... 4900 again.
TEST(Qdlist, MergeProgressCountsInSixteenBits) {
    WordListSite site;
    qdtest::start_machine(site.root);
    const uint32_t n = 65536 + 5000;
    site.put_word_file(qdtest::encode_words(qdtest::random_words(n, 17, 'a', 'z', 6)));
    Outcome r = run(kArgs);
    ASSERT_EQ(r.code, 0);
    std::string expected;
    for (uint32_t i = 0; i < n; ++i) {
        uint16_t written = static_cast<uint16_t>(i);
        if (written % 100 == 0) expected += "      " + std::to_string(written) + msg(81) + "5000" + msg(82) + "\r";
    }
    size_t merging = r.screen.find("      0" + msg(81));
    ASSERT_NE(merging, std::string::npos);
    EXPECT_EQ(r.screen.substr(merging), expected + msg(98) + "\n");
}

// A damaged record stops the program before the merge: earlier runs and the
// word file stay on disk.
TEST(Qdlist, DamagedWordFileEndsWithMessage79) {
    struct Case { const char* name; size_t good; std::string tail; };
    const std::vector<Case> cases = {
        {"length 21 first", 0, std::string("\x15") + std::string(23, 'x')},
        {"length 255 in the second run", 2500, std::string("\xFF") + std::string(23, 'x')},
        {"ends after the length byte", 5001, "\x04"},
        {"ends inside the word", 2499, "\x04" "ab"},
        {"ends after the high count byte", 7500, "\x02" "ab\x01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WordListSite site;
        qdtest::start_machine(site.root);
        std::string bytes = qdtest::encode_words(qdtest::random_words(c.good, 3)) + c.tail;
        site.put_word_file(bytes);
        Outcome r = run(kArgs);
        EXPECT_EQ(r.code, 3);
        EXPECT_TRUE(r.screen.ends_with(msg(79) + "\n")) << r.screen;
        int runs = static_cast<int>(c.good / 2500);
        EXPECT_EQ(site.runs_on_disk(), runs ? qdtest::run_names(0, runs - 1) : std::vector<std::string>{});
        EXPECT_EQ(qdtest::read_file(WordListSite::find(site.idx, "qlista")), bytes);
    }
}

TEST(Qdlist, RunPrefixWithoutBackslashNamesFilesInTheDirectoryAbove) {
    WordListSite site;
    qdtest::start_machine(site.root);
    auto words = qdtest::random_words(5100, 4);
    site.put_word_file(qdtest::encode_words(words) + "\x16");   // damaged inside the third run
    Outcome r = run({"C:\\IDX\\", "C:\\TMP\\TMP", "WORDS.LST", "C:\\IDX"});
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(site.runs_on_disk(), (std::vector<std::string>{"tmpq00", "tmpq01"}));

    site.put_word_file(qdtest::encode_words(words));
    r = run({"C:\\IDX\\", "C:\\TMP\\TMP", "WORDS.LST", "C:\\IDX"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(site.runs_on_disk(), std::vector<std::string>{"tmpwords.lst"});
    EXPECT_EQ(qdtest::read_file(WordListSite::find(site.tmp, "tmpwords.lst")), qdtest::expected_word_list(words));
}

// Run files an earlier run left (it failed, or was stopped) under the names
// this run takes, the merge runs' and the word list's own among them, longer
// than this run writes them: none of their bytes stays.
TEST(Qdlist, RunFilesLeftByAnEarlierRunAreNotReadAgain) {
    WordListSite site;
    qdtest::start_machine(site.root);
    for (int n = 0; n <= 12; ++n) qdtest::write_file(site.tmp / qdtest::run_name(n), std::string(40000, 'x'));
    auto words = qdtest::random_words(10 * 2500 + 10, 15);   // 11 runs
    site.put_word_file(qdtest::encode_words(words));
    Outcome r = run(kArgs);
    ASSERT_EQ(r.code, 0) << r.screen;
    EXPECT_EQ(word_list(site), qdtest::expected_word_list(words));
    EXPECT_EQ(site.runs_on_disk(), std::vector<std::string>{"words.lst"});
}

// A word list named as a run of the final merge would take that run's place;
// a failed run would delete or overwrite it, and the old word list with it.
TEST(Qdlist, AWordListNamedAsARunIsRefused) {
    WordListSite site;
    qdtest::start_machine(site.root);
    auto words = qdtest::random_words(4 * 2500 + 3, 16);
    site.put_word_file(qdtest::encode_words(words));
    Outcome r = run({"C:\\IDX\\", "C:\\TMP\\", "q03", "C:\\IDX"});
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.screen, "The word list C:\\TMP\\q03 is named as a run file: name another.\n");
    EXPECT_EQ(site.runs_on_disk(), std::vector<std::string>{});
    EXPECT_TRUE(word_file_present(site));
}

TEST(Qdlist, IndexListDirectoryWithoutBackslashAndNoMessageDirectory) {
    WordListSite site;
    qdtest::start_machine(site.root);
    auto words = qdtest::random_words(10, 6);
    site.put_word_file(qdtest::encode_words(words));
    // As the batch file passes it: three arguments, the directory without backslash.
    Outcome r = run({"C:\\IDX", "C:\\TMP\\", "WORDS.LST"});
    EXPECT_EQ(r.code, 0) << r.screen;
    EXPECT_EQ(word_list(site), qdtest::expected_word_list(words));
    EXPECT_FALSE(word_file_present(site));
}

TEST(Qdlist, PathsAreCutAsTheCommandLineAllows) {
    WordListSite site;
    qdtest::start_machine(site.root);
    std::string long_dir = "C:\\" + std::string(80, 'D');
    wordlist::Paths p = wordlist::build_paths({long_dir, long_dir, "ABCDEFGHIJKLMNOPQ", long_dir});
    EXPECT_EQ(p.word_file, long_dir.substr(0, 68) + "qlista");
    EXPECT_EQ(p.run_prefix, long_dir.substr(0, 68));
    EXPECT_EQ(p.word_list, (long_dir.substr(0, 68) + "ABCDEFGHIJKLM").substr(0, 79));
    EXPECT_EQ(p.message_file, long_dir.substr(0, 68) + "\\qd15.qdx");
    wordlist::Paths q = wordlist::build_paths({"C:\\IDX\\", "D:", "W"});
    EXPECT_EQ(q.word_file, "C:\\IDX\\qlista");
    EXPECT_EQ(q.word_list, "D:W");
    EXPECT_EQ(q.message_file, "C:\\IDX\\qd15.qdx");
}

TEST(Qdlist, MissingFiles) {
    WordListSite site;
    qdtest::start_machine(site.root);
    Outcome r = run({"C:\\IDX\\", "C:\\TMP\\", "WORDS.LST", "C:\\NOWHERE"});
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.screen, "Unable to open file or file damaged:C:\\NOWHERE\\qd15.qdx\n");

    r = run(kArgs);   // no word file
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.screen, msg(91) + " C:\\IDX\\qlista\n");
    EXPECT_EQ(site.runs_on_disk(), std::vector<std::string>{});

    // Without arguments the message file is looked for in the current directory.
    r = run({});
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.screen, "Unable to open file or file damaged:qd15.qdx\n");
    qdtest::write_file(site.root.path() / "qd15.qdx", qdtest::message_file_text());
    r = run({});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.screen, msg(83) + "\n");
}

TEST(Qdlist, WordListThatCannotBeMadeKeepsTheWordFile) {
    WordListSite site;
    qdtest::start_machine(site.root);
    site.put_word_file(qdtest::encode_words(qdtest::random_words(100, 8)));
    Outcome r = run({"C:\\IDX\\", "C:\\TMP\\", "NODIR\\WL.LST", "C:\\IDX"});
    EXPECT_EQ(r.code, 3);
    EXPECT_TRUE(r.screen.ends_with(msg(79) + "\n"));
    EXPECT_TRUE(word_file_present(site));
    EXPECT_EQ(site.runs_on_disk(), std::vector<std::string>{"q00"});
}

}  // namespace
