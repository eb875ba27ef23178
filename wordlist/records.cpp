#include "wordlist/records.h"

#include <algorithm>
#include <bit>

namespace wordlist {

WordRecord make_record(const void* word, size_t length, uint16_t count) {
    WordRecord r;
    std::memset(&r, 0, sizeof r);
    if (length > static_cast<size_t>(kMaxWord)) length = kMaxWord;
    std::memcpy(r.word, word, length);
    r.length = static_cast<uint8_t>(strnlen(reinterpret_cast<const char*>(r.word), length));
    // Bytes behind a zero are not part of the word and must not take part in comparing.
    std::memset(r.word + r.length, 0, kMaxWord - r.length);
    r.count = count;
    return r;
}

uint16_t MemorySource::read(uint8_t* buffer, uint32_t count, uint32_t& got) {
    size_t left = size_ - pos_;
    got = static_cast<uint32_t>(std::min<size_t>(left, count));
    if (got) std::memcpy(buffer, data_ + pos_, got);
    pos_ += got;
    return 0;
}

// Slack behind the buffer lets a word be copied in pieces of fixed size.
constexpr uint32_t kSlack = 32;

RecordReader::RecordReader(ByteSource& source, uint32_t buffer_bytes)
    : source_(source), capacity_(std::max<uint32_t>(buffer_bytes, 64)), buffer_(capacity_ + kSlack) {}

bool RecordReader::fill(uint32_t need) {
    if (end_ - pos_ >= need) return true;
    // Keep the unread tail at the front and top the buffer up behind it.
    uint32_t left = end_ - pos_;
    if (left && pos_) std::memmove(buffer_.data(), buffer_.data() + pos_, left);
    pos_ = 0;
    end_ = left;
    while (end_ < need && !at_end_ && !failed_) {
        uint32_t got = 0;
        uint16_t status = source_.read(buffer_.data() + end_,
                                       capacity_ - end_, got);
        if (status != 0) {
            failed_ = true;
        } else if (got == 0) {
            at_end_ = true;
        }
        end_ += got;
    }
    return end_ - pos_ >= need;
}

bool RecordReader::read_raw(uint8_t* out, uint32_t n) {
    if (!fill(n)) return false;
    std::memcpy(out, buffer_.data() + pos_, n);
    pos_ += n;
    return true;
}

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;

// The low n bytes of a little-endian word (all of them from 8 on).
inline uint64_t keep_bytes(uint32_t n) { return n >= 8 ? ~0ull : ((1ull << (8 * n)) - 1); }
inline bool any_zero_byte(uint64_t v) { return ((v - kOnes) & ~v & kHighs) != 0; }

}  // namespace

ReadResult RecordReader::next(WordRecord& record) {
    // Longest record: length byte, 20 word bytes, two count bytes.
    constexpr uint32_t kLongest = 1 + kMaxWord + 2;
    if (end_ - pos_ < kLongest && !fill(kLongest)) {
        if (end_ == pos_) return failed_ ? ReadResult::kDamaged : ReadResult::kEnd;
    }
    const uint8_t* p = buffer_.data() + pos_;
    uint32_t avail = end_ - pos_;
    uint32_t length = p[0];
    if (length > static_cast<uint32_t>(kMaxWord)) return ReadResult::kDamaged;
    if (avail < length + 3) return ReadResult::kDamaged;

    // The word in three pieces of fixed size (the buffer has slack behind its
    // end for this); bytes past the length are masked off.
    static_assert(std::endian::native == std::endian::little);
    uint64_t a, b, c = 0;
    std::memcpy(&a, p + 1, 8);
    std::memcpy(&b, p + 9, 8);
    std::memcpy(&c, p + 17, 4);
    uint64_t ma = keep_bytes(length);
    uint64_t mb = keep_bytes(length > 8 ? length - 8 : 0);
    uint64_t mc = keep_bytes(length > 16 ? length - 16 : 0);
    uint32_t word_length = length;
    if (any_zero_byte(a | ~ma) || any_zero_byte(b | ~mb) || any_zero_byte(c | ~mc)) {
        // Bytes behind a zero are not part of the word and must not take part in comparing.
        word_length = static_cast<uint32_t>(strnlen(reinterpret_cast<const char*>(p + 1), length));
        ma = keep_bytes(word_length);
        mb = keep_bytes(word_length > 8 ? word_length - 8 : 0);
        mc = keep_bytes(word_length > 16 ? word_length - 16 : 0);
    }
    a &= ma;
    b &= mb;
    c &= mc;
    uint32_t c32 = static_cast<uint32_t>(c);
    std::memcpy(record.word, &a, 8);
    std::memcpy(record.word + 8, &b, 8);
    std::memcpy(record.word + 16, &c32, 4);
    record.length = static_cast<uint8_t>(word_length);
    record.spare = 0;
    record.count = static_cast<uint16_t>((p[1 + length] << 8) | p[2 + length]);
    pos_ += length + 3;
    return ReadResult::kRecord;
}

void sort_chunk(WordRecord* records, size_t n) {
    std::stable_sort(records, records + n, word_less);
}

}  // namespace wordlist
