#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "wordlist/qdlist.h"
#include "wordlist/runs.h"
#include "wordlist_fixture.h"

namespace {

using wordlist::MergeStep;

std::vector<std::vector<int>> steps_of(int runs) {
    std::vector<std::vector<int>> out;
    for (const MergeStep& s : wordlist::merge_plan(runs)) out.push_back({s.first, s.count, s.final ? 1 : 0});
    return out;
}

TEST(MergePlan, TheWrittenExamples) {
    using V = std::vector<std::vector<int>>;
    EXPECT_EQ(steps_of(0), (V{{0, 0, 1}}));
    EXPECT_EQ(steps_of(1), (V{{0, 1, 1}}));
    EXPECT_EQ(steps_of(9), (V{{0, 9, 1}}));
    EXPECT_EQ(steps_of(10), (V{{8, 2, 0}, {0, 9, 1}}));
    EXPECT_EQ(steps_of(17), (V{{8, 9, 0}, {0, 9, 1}}));
    EXPECT_EQ(steps_of(18), (V{{16, 2, 0}, {8, 9, 0}, {0, 9, 1}}));
}

// Replays the plan on a list of run numbers: every merge takes the last
// runs, at most nine, and the last step merges every run that is left.
TEST(MergePlan, EveryRunIsMergedOnceAndInputsNeverExceedNine) {
    for (int r = 0; r <= 450; ++r) {
        SCOPED_TRACE(r);
        int runs = r;
        auto plan = wordlist::merge_plan(r);
        for (size_t i = 0; i < plan.size(); ++i) {
            const MergeStep& s = plan[i];
            ASSERT_LE(s.count, 9);
            ASSERT_EQ(s.first + s.count, runs);   // the last runs
            ASSERT_EQ(s.final, i + 1 == plan.size());
            if (!s.final) {
                ASSERT_GE(s.count, 2);
                runs = s.first + 1;
            }
        }
        EXPECT_EQ(plan.back().first, 0);
        if (r > 9) {
            EXPECT_EQ(plan.back().count, 9);
            EXPECT_EQ(plan.front().count, ((r - 2) % 8) + 2);
        }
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

    ASSERT_EQ(wordlist::merge_step(ctx, plan[1]), 0);   // 8 to 16 become 8
    EXPECT_EQ(site.runs_on_disk(), qdtest::run_names(0, 8));
    int sum = 0;
    for (int r = 8; r < 18; ++r) sum += 30 + r;
    EXPECT_EQ(header(8), sum);

    ASSERT_EQ(wordlist::merge_step(ctx, plan[2]), 0);
    EXPECT_EQ(site.runs_on_disk(), std::vector<std::string>{"words.lst"});
    // Runs were sorted one by one, so equal words keep the order of the runs.
    EXPECT_EQ(qdtest::read_file(qdtest::WordListSite::find(site.tmp, "words.lst")), qdtest::expected_word_list(all));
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
    EXPECT_NE(wordlist::merge_step(ctx, {0, 2, true, 3}), 0);              // run 1 is missing
    qdtest::write_file(site.tmp / "Q01", std::string("\x00\x01\x02" "a", 4));   // ends inside the record
    EXPECT_NE(wordlist::merge_step(ctx, {0, 2, false, 2}), 0);
    qdtest::write_file(site.tmp / "Q01", std::string("\x00", 1));       // header cut short
    EXPECT_NE(wordlist::merge_step(ctx, {0, 2, false, 2}), 0);
    // Nothing of the inputs was lost.
    EXPECT_EQ(site.runs_on_disk().front(), "q00");
    wordlist::close_message_file(mf);
}

}  // namespace
