/*
 * Checks record reading, word comparison and chunk sorting against results written by hand or made
 * by std::stable_sort. rec builds the bytes of a record, a MemorySource hands them to a
 * RecordReader, and next fills one WordRecord per call until it answers kEnd or kDamaged. The
 * comparison and sorting tests mostly skip the reader and build records with make_record. In the
 * sorting tests the count holds the input position, so equal words can still be told apart.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "wordlist/records.h"

namespace {

using wordlist::MemorySource;
using wordlist::ReadResult;
using wordlist::RecordReader;
using wordlist::WordRecord;

struct ReadCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> words;   // records read before the last result
    ReadResult last;
};

// The length byte comes from w.size(), so zero bytes inside w are counted: rec("abc", 1, 2) gives
// 3, a, b, c, 1, 2. A caller must keep w within 255 bytes for the length to fit.
std::string rec(const std::string& w, int hi, int lo) {
    return std::string(1, static_cast<char>(w.size())) + w + char(hi) + char(lo);
}

TEST(RecordReader, ReadsRecordsAndTellsEndFromDamage) {
    // kEnd is due only when the bytes stop between two records. In "length 21" the 23 bytes that
    // follow would fill a word of 21 and its count, so the length alone must cause kDamaged.
    // Literals such as "\x05" "ab" are split because a and b are hex digits and would join the
    // escape.
    const std::vector<ReadCase> cases = {
        {"empty file", "", {}, ReadResult::kEnd},
        {"two records", rec("abc", 1, 2) + rec("z", 0, 0), {"abc", "z"}, ReadResult::kEnd},
        {"word of length 0", rec("", 0, 7), {""}, ReadResult::kEnd},
        {"twenty bytes", rec(std::string(20, 'x'), 0, 1), {std::string(20, 'x')}, ReadResult::kEnd},
        {"length 21", rec("a", 0, 1) + std::string(1, '\x15') + std::string(23, 'y'), {"a"}, ReadResult::kDamaged},
        {"length 255", std::string(1, '\xFF') + std::string(300, 'y'), {}, ReadResult::kDamaged},
        {"ends after the length byte", rec("a", 0, 1) + "\x03", {"a"}, ReadResult::kDamaged},
        {"ends inside the word", std::string("\x05" "ab"), {}, ReadResult::kDamaged},
        {"ends after the high count byte", std::string("\x02" "ab\x01"), {}, ReadResult::kDamaged},
        {"zero byte ends the word", rec(std::string("ab\0cd", 5), 0, 9), {"ab"}, ReadResult::kEnd},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySource src(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
        RecordReader reader(src, 64);   // small buffer: records cross block edges
        std::vector<std::string> got;
        WordRecord r;
        ReadResult result;
        // The call that ends the loop leaves its answer in result, which is then compared with the
        // expected last one.
        while ((result = reader.next(r)) == ReadResult::kRecord)
            got.emplace_back(reinterpret_cast<const char*>(r.word), r.length);
        EXPECT_EQ(got, c.words);
        EXPECT_EQ(result, c.last);
    }
}

TEST(RecordReader, CountIsHighByteFirst) {
    // A high byte of 0x80 also shows a sign error, and the reversed order would give 0x0180.
    std::string bytes = rec("w", 0x80, 0x01);
    MemorySource src(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    RecordReader reader(src);
    WordRecord r;
    ASSERT_EQ(reader.next(r), ReadResult::kRecord);
    EXPECT_EQ(r.count, 0x8001);
}

TEST(RecordReader, ManyRecordsAcrossBlockEdges) {
    std::string bytes;
    // Records take 3 to 23 bytes and 21 of them take 273, so the edges of 100-byte blocks fall at
    // changing places inside the records.
    for (int i = 0; i < 5000; ++i) bytes += rec(std::string(i % 21, char('a' + i % 26)), i >> 8, i & 0xFF);
    MemorySource src(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    RecordReader reader(src, 100);
    WordRecord r;
    for (int i = 0; i < 5000; ++i) {
        ASSERT_EQ(reader.next(r), ReadResult::kRecord) << i;
        ASSERT_EQ(r.length, i % 21);
        ASSERT_EQ(r.count, i & 0xFFFF);
    }
    EXPECT_EQ(reader.next(r), ReadResult::kEnd);
}

TEST(RecordReader, BytesBehindAZeroTakeNoPartInTheOrder) {
    // The first two words differ only behind the zero, d against e, and the counts differ in all
    // three, so neither may influence the comparison.
    std::string bytes = rec(std::string("ab\0cd", 5), 0, 1) + rec(std::string("ab\0ce", 5), 0, 2) + rec("ab", 0, 3);
    MemorySource src(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    RecordReader reader(src);
    WordRecord r[3];
    for (auto& one : r) ASSERT_EQ(reader.next(one), ReadResult::kRecord);
    EXPECT_EQ(wordlist::compare_words(r[0], r[1]), 0);
    EXPECT_EQ(wordlist::compare_words(r[0], r[2]), 0);
    // make_record must cut at the zero just as the reader does: 5 bytes go in and a length of 2
    // comes out.
    auto made = wordlist::make_record("ab\0cd", 5, 0);
    EXPECT_EQ(wordlist::compare_words(made, r[2]), 0);
    EXPECT_EQ(made.length, 2);
}

TEST(CompareWords, BytesUnsignedShorterFirst) {
    auto w = [](const std::string& s) { return wordlist::make_record(s.data(), s.size(), 0); };
    struct Order { std::string a, b; };
    // The pairs with \x80 and \xFF would turn round if bytes were compared as signed char. The
    // long pairs differ only at the twentieth byte or in having one.
    const std::vector<Order> ascending = {
        {"", "\x01"}, {"a", "ab"}, {"ab", "b"}, {"Z", "a"}, {"z", "\x80"}, {"\x7F", "\xFF"},
        {std::string(19, 'q'), std::string(20, 'q')}, {std::string(20, 'a'), "b"},
        {"abcdefghijklmnopqrs", "abcdefghijklmnopqrt"},
    };
    for (const Order& o : ascending) {
        SCOPED_TRACE(o.a + " < " + o.b);
        EXPECT_LT(wordlist::compare_words(w(o.a), w(o.b)), 0);
        EXPECT_GT(wordlist::compare_words(w(o.b), w(o.a)), 0);
        EXPECT_EQ(wordlist::compare_words(w(o.a), w(o.a)), 0);
    }
}

// Chunks of every shape against a plain stable sort by bytes: words that
// share their first eight bytes and differ later, equal words, empty and
// twenty-byte words, all one word, a single record.
TEST(SortChunk, OrdersLikeAStableSortByBytes) {
    struct Case { const char* name; size_t n; std::string prefix; int first, last, max_length; };
    const std::vector<Case> cases = {
        {"any bytes", 2500, "", 1, 255, 20},
        {"few short words", 2500, "", 'a', 'c', 3},
        {"eight bytes in common", 2500, "internat", 'a', 'd', 12},
        {"nineteen bytes in common", 2500, "abcdefghijklmnopqrs", 'x', 'z', 1},
        {"empty words among them", 700, "", 'a', 'b', 1},
        {"one word", 50, "same", 'a', 'a', 0},
        {"a single record", 1, "", 'a', 'z', 20},
        {"high bytes", 2500, "\xFF\xFE", 0x80, 0xFF, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The seed depends only on the case, so a failing chunk comes out the same on the next
        // run.
        std::mt19937 rng(static_cast<uint32_t>(c.n * 31 + c.max_length));
        std::uniform_int_distribution<int> length(0, c.max_length), byte(c.first, c.last);
        std::vector<WordRecord> chunk;
        for (size_t i = 0; i < c.n; ++i) {
            std::string w = c.prefix;
            for (int l = length(rng); l > 0; --l) w.push_back(static_cast<char>(byte(rng)));
            w = w.substr(0, 20);
            // The count is the input position, below 65536 in these cases, so equal words that
            // change places are noticed.
            chunk.push_back(wordlist::make_record(w.data(), w.size(), static_cast<uint16_t>(i)));
        }
        std::vector<WordRecord> expected = chunk;
        std::stable_sort(expected.begin(), expected.end(), wordlist::word_less);
        wordlist::SortSpace space;
        wordlist::sort_chunk(chunk.data(), chunk.size(), space);
        ASSERT_EQ(chunk.size(), expected.size());
        for (size_t i = 0; i < chunk.size(); ++i) {
            // The whole record is compared, count and bytes behind the word included, so a sort
            // that orders well but mangles a record fails too.
            ASSERT_EQ(std::memcmp(&chunk[i], &expected[i], sizeof(WordRecord)), 0) << "at " << i;
        }
    }
}

TEST(SortChunk, EqualWordsKeepTheirOrder) {
    std::vector<WordRecord> chunk;
    const char* words[] = {"b", "a", "b", "", "a", "b", ""};
    for (int i = 0; i < 7; ++i) chunk.push_back(wordlist::make_record(words[i], std::strlen(words[i]), i));
    wordlist::sort_chunk(chunk.data(), chunk.size());
    std::vector<int> counts;
    for (auto& r : chunk) counts.push_back(r.count);
    // The empty words stood at 3 and 6, the a's at 1 and 4, the b's at 0, 2 and 5.
    EXPECT_EQ(counts, (std::vector<int>{3, 6, 1, 4, 0, 2, 5}));
}

}  // namespace
