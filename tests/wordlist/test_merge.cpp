#include <gtest/gtest.h>

#include <ostream>
#include <queue>
#include <string>
#include <vector>

#include "wordlist/qdlist.h"
#include "wordlist/runs.h"
#include "wordlist_fixture.h"

namespace {

using wordlist::MergeStep;

struct Step {
    std::vector<int> inputs;
    bool final;
    int written_as;
    bool operator==(const Step&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Step& s) {
    os << "{";
    for (int n : s.inputs) os << n << " ";
    return os << (s.final ? "final" : "merge") << " as " << s.written_as << "}";
}

std::vector<Step> steps_of(int runs) {
    std::vector<Step> out;
    for (const MergeStep& s : wordlist::merge_plan(runs)) out.push_back({s.inputs, s.final, s.written_as});
    return out;
}

std::vector<int> numbers(int first, int last) {
    std::vector<int> v;
    for (int n = first; n <= last; ++n) v.push_back(n);
    return v;
}

TEST(MergePlan, TheWrittenExamples) {
    using V = std::vector<Step>;
    EXPECT_EQ(steps_of(0), (V{{{}, true, 1}}));
    EXPECT_EQ(steps_of(1), (V{{{0}, true, 2}}));
    EXPECT_EQ(steps_of(9), (V{{numbers(0, 8), true, 10}}));
    EXPECT_EQ(steps_of(10), (V{{{8, 9}, false, 10}, {numbers(0, 8), true, 11}}));
    EXPECT_EQ(steps_of(17), (V{{numbers(8, 16), false, 17}, {numbers(0, 8), true, 18}}));
    // From 18 runs on, the last runs are merged as deep as the others only.
    std::vector<int> last18 = numbers(0, 7);
    last18.push_back(16);
    EXPECT_EQ(steps_of(18), (V{{{16, 17}, false, 18}, {numbers(7, 15), false, 18}, {last18, true, 19}}));
    V plan82 = {{{80, 81}, false, 82}};
    for (int g = 8; g >= 0; --g) plan82.push_back({numbers(9 * g, 9 * g + 8), false, 82});
    plan82.push_back({{0, 9, 18, 27, 36, 45, 54, 63, 72}, true, 83});
    EXPECT_EQ(steps_of(82), plan82);
}

// The merges as written for up to 17 runs: the last k = ((r - 2) mod 8) + 2
// runs into one, then the last nine while more than nine are left.
std::vector<Step> written_plan(int runs) {
    if (runs <= 9) return {{numbers(0, runs - 1), true, runs + 1}};
    int k = ((runs - 2) % 8) + 2;
    std::vector<Step> plan = {{numbers(runs - k, runs - 1), false, runs}};
    for (int left = runs - k + 1; left > 9; left -= 8) plan.push_back({numbers(left - 9, left - 1), false, left});
    plan.push_back({numbers(0, 8), true, runs + 1});
    return plan;
}

// The fewest record passes any tree of merges of at most nine inputs can
// make for r runs of one size: merge the smallest runs first, the first
// merge taking as few as leave 8m + 1 runs (a Huffman tree of degree nine).
int64_t fewest_passes(int runs) {
    if (runs <= 1) return runs;
    std::priority_queue<int64_t, std::vector<int64_t>, std::greater<>> sizes;
    for (int i = 0; i < runs; ++i) sizes.push(1);
    int64_t passes = 0;
    int take = ((runs - 2) % 8) + 2;
    while (sizes.size() > 1) {
        int64_t merged = 0;
        for (int i = 0; i < take && !sizes.empty(); ++i) {
            merged += sizes.top();
            sizes.pop();
        }
        passes += merged;
        sizes.push(merged);
        take = 9;
    }
    return passes;
}

// Replays the plan on the runs in run order, each holding the runs of the
// word file it was made from: every merge takes contiguous runs, at most
// nine, names its run as its first input and writes it under a number no
// run has; the final merge takes every run that is left, in order.
TEST(MergePlan, ContiguousMergesOfNineWithTheFewestPasses) {
    std::vector<int> sizes;
    for (int r = 0; r <= 500; ++r) sizes.push_back(r);
    for (int r : {728, 729, 730, 737, 738, 2000, 6561, 6562, 20000}) sizes.push_back(r);
    for (int r : sizes) {
        SCOPED_TRACE(r);
        struct Run { int number; std::vector<int> made_of; };
        std::vector<Run> runs;
        for (int i = 0; i < r; ++i) runs.push_back({i, {i}});
        auto plan = wordlist::merge_plan(r);
        if (r <= 17) {
            EXPECT_EQ(steps_of(r), written_plan(r));
        }
        int64_t passes = 0;
        for (size_t i = 0; i < plan.size(); ++i) {
            const MergeStep& s = plan[i];
            ASSERT_EQ(s.final, i + 1 == plan.size());
            ASSERT_LE(s.inputs.size(), 9u);
            ASSERT_EQ(s.written_as, s.final ? r + 1 : r);
            size_t at = 0;
            while (at < runs.size() && !s.inputs.empty() && runs[at].number != s.inputs[0]) ++at;
            ASSERT_LE(at + s.inputs.size(), runs.size());
            Run merged{s.inputs.empty() ? 0 : s.inputs[0], {}};
            for (size_t j = 0; j < s.inputs.size(); ++j) {
                ASSERT_EQ(runs[at + j].number, s.inputs[j]);
                merged.made_of.insert(merged.made_of.end(), runs[at + j].made_of.begin(), runs[at + j].made_of.end());
                passes += static_cast<int64_t>(runs[at + j].made_of.size());
            }
            if (s.final) {
                ASSERT_EQ(s.inputs.size(), runs.size());
                EXPECT_EQ(merged.made_of, numbers(0, r - 1));
            } else {
                ASSERT_GE(s.inputs.size(), 2u);
                runs.erase(runs.begin() + static_cast<long>(at), runs.begin() + static_cast<long>(at + s.inputs.size()));
                runs.insert(runs.begin() + static_cast<long>(at), merged);
            }
        }
        EXPECT_EQ(passes, fewest_passes(r));
    }
}

// Runs written and merged one step at a time: the files on disk between the
// steps, and the header of a merged run.
TEST(MergeStep, RunFilesBetweenTheSteps) {
    qdtest::WordListSite site;
    qdtest::start_machine(site.root);
    const std::string prefix = "C:\\TMP\\";
    std::vector<qdtest::Word> all;
    for (int r = 0; r < 18; ++r) {
        auto words = qdtest::random_words(30 + r, 100 + r, 'a', 'c', 3);
        std::vector<wordlist::WordRecord> recs;
        for (auto& w : words) recs.push_back(wordlist::make_record(w.word.data(), w.word.size(), w.count));
        wordlist::sort_chunk(recs.data(), recs.size());
        ASSERT_EQ(wordlist::write_run(prefix, r, recs.data(), recs.size()), 0);
        for (auto& rec : recs) all.push_back({std::string(reinterpret_cast<char*>(rec.word), rec.length), rec.count});
    }
    auto header = [&](int n) {
        std::string bytes = qdtest::read_file(qdtest::WordListSite::find(site.tmp, qdtest::run_name(n)));
        return bytes.size() < 2 ? -1 : (static_cast<uint8_t>(bytes[0]) << 8) | static_cast<uint8_t>(bytes[1]);
    };
    EXPECT_EQ(header(17), 30 + 17);

    wordlist::MessageFile mf;
    ASSERT_EQ(wordlist::open_message_file(mf, "C:\\IDX\\QD15.QDX"), 0);
    std::string screen;
    wordlist::Output out{&screen};
    wordlist::MergeContext ctx{prefix, "C:\\TMP\\WORDS.LST", static_cast<uint16_t>(all.size()), &mf, &out};
    auto plan = wordlist::merge_plan(18);
    ASSERT_EQ(plan.size(), 3u);

    ASSERT_EQ(wordlist::merge_step(ctx, plan[0]), 0);   // 16 and 17 become 16
    EXPECT_EQ(site.runs_on_disk(), qdtest::run_names(0, 16));
    EXPECT_EQ(header(16), (30 + 16) + (30 + 17));

    ASSERT_EQ(wordlist::merge_step(ctx, plan[1]), 0);   // 7 to 15 become 7
    std::vector<std::string> left = qdtest::run_names(0, 7);
    left.push_back(qdtest::run_name(16));
    EXPECT_EQ(site.runs_on_disk(), left);
    int sum = 0;
    for (int r = 7; r < 16; ++r) sum += 30 + r;
    EXPECT_EQ(header(7), sum);

    ASSERT_EQ(wordlist::merge_step(ctx, plan[2]), 0);
    EXPECT_EQ(site.runs_on_disk(), std::vector<std::string>{"words.lst"});
    // Runs were sorted one by one, so equal words keep the order of the runs.
    EXPECT_EQ(qdtest::read_file(qdtest::WordListSite::find(site.tmp, "words.lst")), qdtest::expected_word_list(all));
    wordlist::close_message_file(mf);
}

// Runs are this program's own and hold no zero byte inside a word; one that
// does is read as a word file is: the word ends at the zero.
TEST(MergeStep, AZeroByteInsideARunWordEndsTheWord) {
    qdtest::WordListSite site;
    qdtest::start_machine(site.root);
    wordlist::MessageFile mf;
    ASSERT_EQ(wordlist::open_message_file(mf, "C:\\IDX\\QD15.QDX"), 0);
    std::string screen;
    wordlist::Output out{&screen};
    wordlist::MergeContext ctx{"C:\\TMP\\", "C:\\TMP\\WORDS.LST", 3, &mf, &out};
    qdtest::write_file(site.tmp / "Q00", std::string("\x00\x02" "\x05" "ab\0cd" "\x00\x07" "\x01" "b" "\x00\x08", 14));
    qdtest::write_file(site.tmp / "Q01", std::string("\x00\x01" "\x02" "ab" "\x00\x09", 7));
    ASSERT_EQ(wordlist::merge_step(ctx, {{0, 1}, false, 2}), 0);
    EXPECT_EQ(qdtest::read_file(qdtest::WordListSite::find(site.tmp, "q00")),
              std::string("\x00\x03" "\x02" "ab" "\x00\x07" "\x02" "ab" "\x00\x09" "\x01" "b" "\x00\x08", 16));
    wordlist::close_message_file(mf);
}

TEST(MergeStep, MissingOrDamagedInputFails) {
    qdtest::WordListSite site;
    qdtest::start_machine(site.root);
    wordlist::MessageFile mf;
    ASSERT_EQ(wordlist::open_message_file(mf, "C:\\IDX\\QD15.QDX"), 0);
    std::string screen;
    wordlist::Output out{&screen};
    wordlist::MergeContext ctx{"C:\\TMP\\", "C:\\TMP\\WORDS.LST", 0, &mf, &out};
    auto one = wordlist::make_record("a", 1, 1);
    ASSERT_EQ(wordlist::write_run("C:\\TMP\\", 0, &one, 1), 0);
    EXPECT_NE(wordlist::merge_step(ctx, {{0, 1}, true, 3}), 0);              // run 1 is missing
    qdtest::write_file(site.tmp / "Q01", std::string("\x00\x01\x02" "a", 4));   // ends inside the record
    EXPECT_NE(wordlist::merge_step(ctx, {{0, 1}, false, 2}), 0);
    qdtest::write_file(site.tmp / "Q01", std::string("\x00", 1));       // header cut short
    EXPECT_NE(wordlist::merge_step(ctx, {{0, 1}, false, 2}), 0);
    // Nothing of the inputs was lost.
    EXPECT_EQ(site.runs_on_disk().front(), "q00");
    wordlist::close_message_file(mf);
}

}  // namespace
