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
    return result;
}

namespace {

using Item = SortSpace::Item;

// Ranges of at most this many items are put in order by insertion.
constexpr size_t kInsertionItems = 16;

// The order of the words of two items: the first eight bytes, then the rest.
inline bool item_less(const Item& a, const Item& b, const WordRecord* records) {
    if (a.head != b.head) return a.head < b.head;
    const WordRecord& x = records[a.index];
    const WordRecord& y = records[b.index];
    uint64_t p = detail::load_be64(x.word + 8), q = detail::load_be64(y.word + 8);
    if (p != q) return p < q;
    return detail::load_be32(x.word + 16) < detail::load_be32(y.word + 16);
}

// Stable: an item moves only past greater ones.
void insertion_sort(Item* a, size_t n, const WordRecord* records) {
    for (size_t i = 1; i < n; ++i) {
        Item x = a[i];
        size_t j = i;
        for (; j > 0 && item_less(x, a[j - 1], records); --j) a[j] = a[j - 1];
        a[j] = x;
    }
}

// A stable radix sort from the first byte of the word on, `tmp` as large as
// `a`: each range is distributed by its byte at `shift` of the head, and
// each part then by the next byte, until a part is small enough for
// insertion; a part whose items share all eight head bytes is put in order
// by the rest of the word.
void sort_items(Item* a, Item* tmp, size_t n, int shift, const WordRecord* records) {
    for (;;) {
        if (n <= kInsertionItems) {
            insertion_sort(a, n, records);
            return;
        }
        if (shift < 0) {
            std::stable_sort(a, a + n, [&](const Item& x, const Item& y) { return item_less(x, y, records); });
            return;
        }
        // Only the bytes between the least and the greatest present are
        // walked: words use a few dozen of the 256.
        uint32_t counts[256] = {};
        uint32_t least = 255, greatest = 0;
        for (size_t i = 0; i < n; ++i) {
            uint32_t b = (a[i].head >> shift) & 0xFF;
            ++counts[b];
            least = std::min(least, b);
            greatest = std::max(greatest, b);
        }
        if (least == greatest) {   // one byte for all: the next decides
            shift -= 8;
            continue;
        }
        uint32_t starts[256];
        uint32_t at = 0;
        for (uint32_t b = least; b <= greatest; ++b) {
            starts[b] = at;
            at += counts[b];
        }
        for (size_t i = 0; i < n; ++i) tmp[starts[(a[i].head >> shift) & 0xFF]++] = a[i];
        std::memcpy(a, tmp, n * sizeof(Item));
        size_t from = 0;
        for (uint32_t b = least; b <= greatest; ++b) {
            if (counts[b] > 1) sort_items(a + from, tmp + from, counts[b], shift - 8, records);
            from += counts[b];
        }
        return;
    }
}

}  // namespace

const SortSpace::Item* sort_order(const WordRecord* records, size_t n, SortSpace& space) {
    std::vector<Item>& items = space.items;
    items.resize(n);
    space.spare.resize(n);
    for (size_t i = 0; i < n; ++i) items[i] = {detail::load_be64(records[i].word), static_cast<uint32_t>(i)};
    if (n > 1) sort_items(items.data(), space.spare.data(), n, 56, records);
    return items.data();
}

void sort_chunk(WordRecord* records, size_t n) {
    SortSpace space;
    sort_chunk(records, n, space);
}

void sort_chunk(WordRecord* records, size_t n, SortSpace& space) {
    if (n < 2) return;
    std::vector<Item>& items = space.items;
    sort_order(records, n, space);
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
