// Word records, the record layout shared by the word file and the run files,
// and the reader that takes records from a byte source.
//
// Record layout (word file and run files):
//   0      1 byte   L, length of the word, 0..20
//   1      L bytes  the word
//   1+L    1 byte   count, high byte
//   2+L    1 byte   count, low byte
// A word is a zero-terminated string: a zero byte inside the stored word ends
// it there, so the reader keeps only the bytes before the first zero.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wordlist {

constexpr int kMaxWord = 20;

// 24 bytes; the word is zero padded to 20 bytes, so comparing the padded
// bytes gives the order of the zero-terminated strings.
struct WordRecord {
    uint8_t word[kMaxWord];
    uint8_t length;
    uint8_t spare;
    uint16_t count;
};
static_assert(sizeof(WordRecord) == 24);

namespace detail {
inline uint64_t load_be64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}
inline uint32_t load_be32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return __builtin_bswap32(v);
}
}  // namespace detail

// Byte order of unsigned values, a prefix before the longer word.
inline int compare_words(const WordRecord& a, const WordRecord& b) {
    uint64_t x = detail::load_be64(a.word), y = detail::load_be64(b.word);
    if (x != y) return x < y ? -1 : 1;
    x = detail::load_be64(a.word + 8);
    y = detail::load_be64(b.word + 8);
    if (x != y) return x < y ? -1 : 1;
    uint32_t u = detail::load_be32(a.word + 16), v = detail::load_be32(b.word + 16);
    if (u != v) return u < v ? -1 : 1;
    return 0;
}

inline bool word_less(const WordRecord& a, const WordRecord& b) { return compare_words(a, b) < 0; }

// Makes a record from bytes (cut at the first zero byte, at most 20 bytes).
WordRecord make_record(const void* word, size_t length, uint16_t count);

// Where a RecordReader takes its bytes from. read() fills up to `count`
// bytes; got = 0 with status 0 is the end of the source. Any other status
// is a read failure.
struct ByteSource {
    virtual ~ByteSource() = default;
    virtual uint16_t read(uint8_t* buffer, uint32_t count, uint32_t& got) = 0;
};

// Bytes held in memory (tests, the fuzz target).
struct MemorySource : ByteSource {
    MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint16_t read(uint8_t* buffer, uint32_t count, uint32_t& got) override;

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

enum class ReadResult { kRecord, kEnd, kDamaged };

// A record where it lies, for merging: its bytes in the run-file layout
// (valid until the next read, and readable 23 bytes long whatever its
// length) and the first eight bytes of its word as a number that orders
// like them (big-endian, zero padded); the rest of the word, which seldom
// decides, is taken from the bytes when it does (word_rest).
struct RecordView {
    const uint8_t* bytes = nullptr;   // length byte, word, count high, count low
    uint64_t hi = 0;                  // word bytes 0-7
};

// Reads records one at a time through a buffer of whole blocks. A read
// failure of the source counts as a damaged record.
class RecordReader {
public:
    // Bytes behind the buffer that a record may be read across in pieces of fixed size.
    static constexpr uint32_t kSlack = 32;

    explicit RecordReader(ByteSource& source, uint32_t buffer_bytes = 60 * 1024);
    // Over a buffer of the caller's, buffer_bytes + kSlack long, that outlives the reader.
    RecordReader(ByteSource& source, uint8_t* storage, uint32_t buffer_bytes);
    inline ReadResult next(WordRecord& record);
    inline ReadResult next(RecordView& view);
    // Reads exactly n raw bytes (the run header); false if the source ends first.
    bool read_raw(uint8_t* out, uint32_t n);

private:
    // Longest record: length byte, 20 word bytes, two count bytes.
    static constexpr uint32_t kLongest = 1 + kMaxWord + 2;
    bool fill(uint32_t need);   // at least `need` bytes buffered, unless the source ends
    // Near the end of the buffer, a damaged record, or a zero byte in the word.
    ReadResult next_slow(WordRecord& record);
    ReadResult next_slow(RecordView& view);
    // Takes the word of the record at p in its three pieces, bytes past the
    // length masked off; false when a zero byte lies inside the word.
    static inline bool load_word(const uint8_t* p, uint32_t length, uint64_t& a, uint64_t& b, uint32_t& c);

    uint8_t normal_[kLongest + 1] = {};   // a record of a view that had to be rewritten

    ByteSource& source_;
    uint32_t capacity_;
    std::vector<uint8_t> own_;
    uint8_t* buffer_;
    uint32_t pos_ = 0, end_ = 0;
    bool at_end_ = false;
    bool failed_ = false;
};

namespace detail {
// Masks of the bytes of a word of length n in its three pieces (bytes 0-7,
// 8-15 and 16-19, each read little-endian).
struct WordMasks {
    uint64_t a, b, c;
};
constexpr uint64_t keep_bytes(int n) { return n <= 0 ? 0 : n >= 8 ? ~0ull : ((1ull << (8 * n)) - 1); }
constexpr WordMasks word_masks(int n) { return {keep_bytes(n), keep_bytes(n - 8), keep_bytes(n - 16) & 0xFFFFFFFFull}; }
template <size_t... I>
constexpr std::array<WordMasks, sizeof...(I)> mask_table(std::index_sequence<I...>) {
    return {word_masks(static_cast<int>(I))...};
}
inline constexpr std::array<WordMasks, kMaxWord + 1> kWordMasks = mask_table(std::make_index_sequence<kMaxWord + 1>());
// Whether one of the first n (at most 20) of the twenty bytes at p is
// `value`; all twenty may be read.
inline bool any_byte_among(const uint8_t* p, uint32_t n, uint8_t value) {
#if defined(__SSE2__)
    // One bit a byte, in two comparisons.
    const __m128i v = _mm_set1_epi8(static_cast<char>(value));
    uint32_t tail;
    std::memcpy(&tail, p + 16, 4);
    __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    uint32_t found = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(head, v))) |
                     (static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_cvtsi32_si128(static_cast<int>(tail)), v)))
                      << 16);
    return (found & ((1u << n) - 1)) != 0;
#else
    for (uint32_t i = 0; i < n; ++i)
        if (p[i] == value) return true;
    return false;
#endif
}
}  // namespace detail

static_assert(std::endian::native == std::endian::little);

bool RecordReader::load_word(const uint8_t* p, uint32_t length, uint64_t& a, uint64_t& b, uint32_t& c) {
    // Pieces of fixed size: the buffer has slack behind its end.
    const detail::WordMasks& m = detail::kWordMasks[length];
    uint64_t c64 = 0;
    std::memcpy(&a, p + 1, 8);
    std::memcpy(&b, p + 9, 8);
    std::memcpy(&c64, p + 17, 4);
    if (detail::any_byte_among(p + 1, length, 0)) return false;
    a &= m.a;
    b &= m.b;
    c = static_cast<uint32_t>(c64 & m.c);
    return true;
}

ReadResult RecordReader::next(WordRecord& record) {
    // A whole longest record in the buffer and no zero byte in the word;
    // anything else takes the careful way.
    if (end_ - pos_ >= kLongest) {
        const uint8_t* p = buffer_ + pos_;
        uint32_t length = p[0];
        uint64_t a, b;
        uint32_t c;
        if (length <= static_cast<uint32_t>(kMaxWord) && load_word(p, length, a, b, c)) {
            std::memcpy(record.word, &a, 8);
            std::memcpy(record.word + 8, &b, 8);
            std::memcpy(record.word + 16, &c, 4);
            record.length = static_cast<uint8_t>(length);
            record.spare = 0;
            record.count = static_cast<uint16_t>((p[1 + length] << 8) | p[2 + length]);
            pos_ += length + 3;
            return ReadResult::kRecord;
        }
    }
    return next_slow(record);
}

ReadResult RecordReader::next(RecordView& view) {
    if (end_ - pos_ >= kLongest) {
        const uint8_t* p = buffer_ + pos_;
        uint32_t length = p[0];
        if (length <= static_cast<uint32_t>(kMaxWord) && !detail::any_byte_among(p + 1, length, 0)) {
            uint64_t a;
            std::memcpy(&a, p + 1, 8);   // a piece of fixed size: the buffer has slack behind its end
            view.bytes = p;
            view.hi = __builtin_bswap64(a & detail::kWordMasks[length].a);
            pos_ += length + 3;
            return ReadResult::kRecord;
        }
    }
    return next_slow(view);
}

// Word bytes 8-15 and 16-19 of a record's bytes in the run-file layout (no
// zero byte in its word), as numbers that order like them.
inline void word_rest(const uint8_t* bytes, uint64_t& mid, uint32_t& lo) {
    const detail::WordMasks& m = detail::kWordMasks[bytes[0]];
    uint64_t b;
    uint32_t c;
    std::memcpy(&b, bytes + 9, 8);
    std::memcpy(&c, bytes + 17, 4);
    mid = __builtin_bswap64(b & m.b);
    lo = __builtin_bswap32(static_cast<uint32_t>(c & m.c));
}

// What sort_chunk works in; kept from chunk to chunk, it is taken only once.
struct SortSpace {
    struct Item {
        uint64_t head;    // the first eight bytes of the word, big-endian
        uint32_t index;   // where the record is in the chunk
    };
    std::vector<Item> items, spare;
};

// Sorts records by word; equal words keep their order.
void sort_chunk(WordRecord* records, size_t n, SortSpace& space);
void sort_chunk(WordRecord* records, size_t n);
// The same order without moving the records: where each record of the
// sorted chunk is (items[k].index), valid until `space` is used again.
const SortSpace::Item* sort_order(const WordRecord* records, size_t n, SortSpace& space);

}  // namespace wordlist
