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

static_assert(kWriteBlock <= 0xFFFF, "a block goes out in one DOS write");

BufferedWriter::BufferedWriter(dos::Handle h, bool text_mode)
    : handle_(h), text_(text_mode), own_(kWriteBlock + kWriteSpill), buffer_(own_.data()) {}

BufferedWriter::BufferedWriter(dos::Handle h, bool text_mode, uint8_t* storage, uint32_t block)
    : handle_(h), text_(text_mode), buffer_(storage), block_(block) {}

namespace {

// Writes `count` bytes; the first failure sticks in `status`.
void write_out(dos::Handle h, const uint8_t* bytes, uint32_t count, uint16_t& status) {
    if (count == 0 || status != 0) return;
    uint16_t written = 0;
    uint16_t e = dos::write_file(h, bytes, static_cast<uint16_t>(count), written);
    if (e != 0) {
        status = e;
    } else if (written != count) {
        status = dos::kDiskFull;
    }
}

}  // namespace

void BufferedWriter::write_block() {
    write_out(handle_, buffer_, block_, status_);
    used_ -= block_;
    std::memmove(buffer_, buffer_ + block_, used_);
}

void BufferedWriter::put(std::string_view bytes) {
    for (char c : bytes) put_byte(static_cast<uint8_t>(c));
}

void BufferedWriter::put_record(const WordRecord& r) {
    uint8_t* p = buffer_ + used_;
    p[0] = r.length;
    std::memcpy(p + 1, r.word, kMaxWord);   // whole padded word; the next record overwrites the rest
    p[1 + r.length] = static_cast<uint8_t>(r.count >> 8);
    p[2 + r.length] = static_cast<uint8_t>(r.count & 0xFF);
    used_ += r.length + 3u;
    if (used_ >= block_) write_block();
}

namespace {

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline uint64_t digit_pair(uint32_t v) {   // v < 100, first digit in the lower byte
    uint16_t pair;
    std::memcpy(&pair, kDigitPairs + 2 * v, 2);
    return pair;
}

// Writes the count at p as the signed 16-bit number it has always been shown
// as ("%d"), with no branch on its value; returns the end. Up to 9 bytes are
// written over.
inline uint8_t* put_count(uint8_t* p, uint16_t count) {
    int value = static_cast<int16_t>(count);
    uint32_t negative = value < 0;
    uint32_t magnitude = static_cast<uint32_t>(negative ? -value : value);   // at most 32768
    *p = '-';
    p += negative;
    // Five digits, zero padded, first in the lowest byte; then the leading
    // zeros dropped.
    uint32_t rest = magnitude % 10000;
    uint64_t five = ('0' + magnitude / 10000) | digit_pair(rest / 100) << 8 | digit_pair(rest % 100) << 24;
    uint32_t shown = 1 + (magnitude >= 10) + (magnitude >= 100) + (magnitude >= 1000) + (magnitude >= 10000);
    five >>= 8 * (5 - shown);
    std::memcpy(p, &five, 8);
    return p + shown;
}

}  // namespace

void BufferedWriter::put_word_line(uint16_t count, const uint8_t* word, uint32_t length, bool line_feed) {
    // At most "-32768", TAB, 20 word bytes each doubled by text mode, CR LF,
    // and the count and the word are written in pieces of fixed size: all
    // within the spill behind a block.
    static_assert(6u + 1u + 2u * kMaxWord + 2u + 8u <= kWriteSpill);
    uint8_t* p = put_count(buffer_ + used_, count);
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
    if (used_ >= block_) write_block();
}

void BufferedWriter::put_word_line(const WordRecord& r) {
    put_word_line(r.count, r.word, r.length, detail::any_byte_among(r.word, r.length, '\n'));
}

void BufferedWriter::put_word_line(const RecordView& v) {
    uint32_t length = v.bytes[0];
    uint16_t count = static_cast<uint16_t>((v.bytes[1 + length] << 8) | v.bytes[2 + length]);
    put_word_line(count, v.bytes + 1, length, detail::any_byte_among(v.bytes + 1, length, '\n'));
}

uint16_t BufferedWriter::flush() {
    write_out(handle_, buffer_, used_, status_);
    used_ = 0;
    return status_;
}

}  // namespace wordlist
