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

// The four digits of 0 ... 9999, zero padded (first digit in the lowest
// byte), and how many of them the number shows.
struct FourDigits {
    uint32_t text[10000];
    uint8_t shown[10000];
};

const FourDigits& four_digits() {
    static const FourDigits table = [] {
        FourDigits t;
        for (uint32_t v = 0; v < 10000; ++v) {
            t.text[v] = ('0' + v / 1000) | ('0' + v / 100 % 10) << 8 | ('0' + v / 10 % 10) << 16 | ('0' + v % 10) << 24;
            t.shown[v] = v >= 1000 ? 4 : v >= 100 ? 3 : v >= 10 ? 2 : 1;
        }
        return t;
    }();
    return table;
}

// Writes the count at p as the signed 16-bit number it has always been shown
// as ("%d"), with no branch on its value; returns the end. Up to 14 bytes
// are written over.
inline uint8_t* put_count(uint8_t* p, uint16_t count, const FourDigits& digits) {
    int value = static_cast<int16_t>(count);
    uint32_t negative = value < 0;
    uint32_t magnitude = static_cast<uint32_t>(negative ? -value : value);   // at most 32768
    *p = '-';
    p += negative;
    uint32_t ten_thousands = magnitude / 10000, rest = magnitude % 10000;
    // Five digits, then the leading zeros dropped: none when there are five.
    uint64_t five = ('0' + ten_thousands) | static_cast<uint64_t>(digits.text[rest]) << 8;
    uint32_t shown = ten_thousands ? 5 : digits.shown[rest];
    five >>= 8 * (5 - shown);
    std::memcpy(p, &five, 8);
    return p + shown;
}

}  // namespace

void BufferedWriter::put_word_line(uint16_t count, const uint8_t* word, uint32_t length, bool line_feed) {
    // Worst case: "-32768", TAB, 20 word bytes each doubled by text mode, CR LF;
    // the count and the word are written in pieces of fixed size.
    if (size_ - used_ < 6u + 1u + 2u * kMaxWord + 2u + 8u) write_block();
    uint8_t* p = put_count(buffer_ + used_, count, four_digits());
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
    put_word_line(r.count, r.word, r.length, detail::any_byte_among(r.word, r.length, '\n'));
}

void BufferedWriter::put_word_line(const RecordView& v) {
    uint32_t length = v.bytes[0];
    uint16_t count = static_cast<uint16_t>((v.bytes[1 + length] << 8) | v.bytes[2 + length]);
    put_word_line(count, v.bytes + 1, length, detail::any_byte_among(v.bytes + 1, length, '\n'));
}

uint16_t BufferedWriter::flush() {
    write_block();
    return status_;
}

}  // namespace wordlist
