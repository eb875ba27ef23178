#include "wordlist/streams.h"

#include <algorithm>
#include <cstring>

namespace wordlist {

uint16_t FileSource::read(uint8_t* buffer, uint32_t count, uint32_t& got) {
    got = 0;
    uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(count, 0xFFF0u));
    uint16_t read = 0;
    uint16_t status = dos::read_file(handle, buffer, n, read);
    got = read;
    return status;
}

BufferedWriter::BufferedWriter(dos::Handle h, bool text_mode, uint32_t buffer_bytes)
    : handle_(h), text_(text_mode), own_(std::clamp<uint32_t>(buffer_bytes, 64, 0xFFF0u)),
      buffer_(own_.data()), size_(static_cast<uint32_t>(own_.size())) {}

BufferedWriter::BufferedWriter(dos::Handle h, bool text_mode, uint8_t* storage, uint32_t buffer_bytes)
    : handle_(h), text_(text_mode), buffer_(storage), size_(std::min<uint32_t>(buffer_bytes, 0xFFF0u)) {}

void BufferedWriter::write_block() {
    if (used_ && status_ == 0) {
        uint16_t written = 0;
        uint16_t status = dos::write_file(handle_, buffer_, static_cast<uint16_t>(used_), written);
        if (status != 0) {
            status_ = status;
        } else if (written != used_) {
            status_ = dos::kDiskFull;
        }
    }
    used_ = 0;
}

void BufferedWriter::put(std::string_view bytes) {
    for (char c : bytes) put_byte(static_cast<uint8_t>(c));
}

void BufferedWriter::put_record(const WordRecord& r) {
    // Room for the longest record, so it goes into the buffer in one piece.
    if (size_ - used_ < 1u + kMaxWord + 2u) write_block();
    uint8_t* p = buffer_ + used_;
    p[0] = r.length;
    std::memcpy(p + 1, r.word, kMaxWord);   // whole padded word; the next record overwrites the rest
    p[1 + r.length] = static_cast<uint8_t>(r.count >> 8);
    p[2 + r.length] = static_cast<uint8_t>(r.count & 0xFF);
    used_ += r.length + 3u;
}

namespace {

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes v in decimal at p; returns the end.
inline uint8_t* put_decimal(uint8_t* p, unsigned v) {
    int digits = v < 10 ? 1 : v < 100 ? 2 : v < 1000 ? 3 : v < 10000 ? 4 : 5;
    uint8_t* end = p + digits;
    uint8_t* at = end;
    while (v >= 100) {
        unsigned pair = v % 100;
        v /= 100;
        at -= 2;
        std::memcpy(at, kDigitPairs + 2 * pair, 2);
    }
    if (v >= 10) {
        at -= 2;
        std::memcpy(at, kDigitPairs + 2 * v, 2);
    } else {
        *--at = static_cast<uint8_t>('0' + v);
    }
    return end;
}

// Whether the word, zero padded in three pieces, holds a line feed (the
// padding holds none).
inline bool holds_line_feed(uint64_t a, uint64_t b, uint32_t c) {
    constexpr uint64_t kFeeds = 0x0A0A0A0A0A0A0A0Aull;
    return detail::any_zero_byte(a ^ kFeeds) || detail::any_zero_byte(b ^ kFeeds) ||
           detail::any_zero_byte((c ^ kFeeds) | 0xFFFFFFFF00000000ull);
}

}  // namespace

void BufferedWriter::put_word_line(uint16_t count, const uint8_t* word, uint32_t length, bool line_feed) {
    // Worst case: "-32768", TAB, 20 word bytes each doubled by text mode, CR LF.
    if (size_ - used_ < 6u + 1u + 2u * kMaxWord + 2u) write_block();
    uint8_t* p = buffer_ + used_;
    // The count is shown as a signed 16-bit number, as the word list has always had it.
    int value = static_cast<int16_t>(count);
    if (value < 0) *p++ = '-';
    p = put_decimal(p, static_cast<unsigned>(value < 0 ? -value : value));
    *p++ = '\t';
    if (!text_ || !line_feed) {
        std::memcpy(p, word, kMaxWord);   // a piece of fixed size; the bytes behind the word are written over
        p += length;
    } else {
        for (uint32_t i = 0; i < length; ++i) {
            if (word[i] == '\n') *p++ = '\r';
            *p++ = word[i];
        }
    }
    if (text_) *p++ = '\r';
    *p++ = '\n';
    used_ = static_cast<uint32_t>(p - buffer_);
}

void BufferedWriter::put_word_line(const WordRecord& r) {
    uint64_t a, b;
    uint32_t c;
    std::memcpy(&a, r.word, 8);
    std::memcpy(&b, r.word + 8, 8);
    std::memcpy(&c, r.word + 16, 4);
    put_word_line(r.count, r.word, r.length, holds_line_feed(a, b, c));
}

void BufferedWriter::put_word_line(const RecordView& v) {
    uint32_t length = v.bytes[0];
    uint16_t count = static_cast<uint16_t>((v.bytes[1 + length] << 8) | v.bytes[2 + length]);
    put_word_line(count, v.bytes + 1, length, holds_line_feed(v.hi, v.mid, v.lo));
}

uint16_t BufferedWriter::flush() {
    write_block();
    return status_;
}

}  // namespace wordlist
