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
    : source_(source), capacity_(std::max<uint32_t>(buffer_bytes, 64)), own_(capacity_ + kSlack),
      buffer_(own_.data()) {}

RecordReader::RecordReader(ByteSource& source, uint8_t* storage, uint32_t buffer_bytes)
    : source_(source), capacity_(buffer_bytes), buffer_(storage) {}

bool RecordReader::fill(uint32_t need) {
    if (end_ - pos_ >= need) return true;
    // Keep the unread tail at the front and top the buffer up behind it.
    uint32_t left = end_ - pos_;
    if (left && pos_) std::memmove(buffer_, buffer_ + pos_, left);
    pos_ = 0;
    end_ = left;
    while (end_ < need && !at_end_ && !failed_) {
        uint32_t got = 0;
        uint16_t status = source_.read(buffer_ + end_,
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
    std::memcpy(out, buffer_ + pos_, n);
    pos_ += n;
    return true;
}

ReadResult RecordReader::next_slow(WordRecord& record) {
    if (end_ - pos_ < kLongest && !fill(kLongest)) {
        if (end_ == pos_) return failed_ ? ReadResult::kDamaged : ReadResult::kEnd;
    }
    const uint8_t* p = buffer_ + pos_;
    uint32_t avail = end_ - pos_;
    uint32_t length = p[0];
    if (length > static_cast<uint32_t>(kMaxWord)) return ReadResult::kDamaged;
    if (avail < length + 3) return ReadResult::kDamaged;
    // Bytes behind a zero are not part of the word and must not take part in comparing.
    uint32_t word_length = static_cast<uint32_t>(strnlen(reinterpret_cast<const char*>(p + 1), length));
    std::memset(record.word, 0, kMaxWord);
    std::memcpy(record.word, p + 1, word_length);
    record.length = static_cast<uint8_t>(word_length);
    record.spare = 0;
    record.count = static_cast<uint16_t>((p[1 + length] << 8) | p[2 + length]);
    pos_ += length + 3;
    return ReadResult::kRecord;
}

ReadResult RecordReader::next_slow(RecordView& view) {
    // The record as the careful way reads it, written out again in its
    // layout: cut at a zero byte, it no longer matches the bytes read.
    WordRecord r;
    ReadResult result = next_slow(r);
    if (result != ReadResult::kRecord) return result;
    normal_[0] = r.length;
    std::memcpy(normal_ + 1, r.word, kMaxWord);
    normal_[1 + r.length] = static_cast<uint8_t>(r.count >> 8);
    normal_[2 + r.length] = static_cast<uint8_t>(r.count & 0xFF);
    view.bytes = normal_;
    view.hi = detail::load_be64(r.word);
    view.mid = detail::load_be64(r.word + 8);
    view.lo = detail::load_be32(r.word + 16);
    return result;
}

void sort_chunk(WordRecord* records, size_t n) {
    SortSpace space;
    sort_chunk(records, n, space);
}

void sort_chunk(WordRecord* records, size_t n, SortSpace& space) {
    if (n < 2) return;
    // The first eight bytes of each word by a stable radix sort, a byte a
    // pass from the last (a pass where every word has the same byte is left
    // out); words that share those eight bytes are then put in order by the
    // rest, stably.
    using Item = SortSpace::Item;
    std::vector<Item>& items = space.items;
    std::vector<Item>& spare = space.spare;
    items.resize(n);
    spare.resize(n);
    uint32_t counts[8][256] = {};
    for (size_t i = 0; i < n; ++i) {
        uint64_t head = detail::load_be64(records[i].word);
        items[i] = {head, static_cast<uint32_t>(i)};
        for (int d = 0; d < 8; ++d) ++counts[d][(head >> (8 * d)) & 0xFF];
    }
    for (int d = 0; d < 8; ++d) {
        uint32_t* c = counts[d];
        if (c[(items[0].head >> (8 * d)) & 0xFF] == n) continue;
        uint32_t at = 0;
        for (int b = 0; b < 256; ++b) {
            uint32_t k = c[b];
            c[b] = at;
            at += k;
        }
        for (const Item& it : items) spare[c[(it.head >> (8 * d)) & 0xFF]++] = it;
        items.swap(spare);
    }
    auto tail_less = [&](const Item& a, const Item& b) {
        const WordRecord& x = records[a.index];
        const WordRecord& y = records[b.index];
        uint64_t p = detail::load_be64(x.word + 8), q = detail::load_be64(y.word + 8);
        if (p != q) return p < q;
        return detail::load_be32(x.word + 16) < detail::load_be32(y.word + 16);
    };
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && items[j].head == items[i].head) ++j;
        if (j - i > 1) std::stable_sort(items.begin() + static_cast<std::ptrdiff_t>(i),
                                        items.begin() + static_cast<std::ptrdiff_t>(j), tail_less);
        i = j;
    }
    // Records to their places in the chunk itself, cycle by cycle: place j
    // takes the record from items[j].index; a place done points at itself.
    for (size_t i = 0; i < n; ++i) {
        if (items[i].index == i) continue;
        WordRecord held = records[i];
        size_t j = i;
        for (;;) {
            size_t from = items[j].index;
            items[j].index = static_cast<uint32_t>(j);
            if (from == i) {
                records[j] = held;
                break;
            }
            records[j] = records[from];
            j = from;
        }
    }
}

}  // namespace wordlist
