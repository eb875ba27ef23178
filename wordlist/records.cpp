#include "wordlist/records.h"

#include <algorithm>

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

RecordReader::RecordReader(ByteSource& source, uint32_t buffer_bytes)
    : source_(source), buffer_(std::max<uint32_t>(buffer_bytes, 64)) {}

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
                                       static_cast<uint32_t>(buffer_.size()) - end_, got);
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
    // Bytes behind a zero are not part of the word and must not take part in comparing.
    uint32_t word_length = length ? static_cast<uint32_t>(strnlen(reinterpret_cast<const char*>(p + 1), length)) : 0;
    std::memset(record.word, 0, sizeof record.word);
    std::memcpy(record.word, p + 1, word_length);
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
