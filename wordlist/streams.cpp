#include "wordlist/streams.h"

#include <algorithm>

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
    : handle_(h), text_(text_mode), buffer_(std::clamp<uint32_t>(buffer_bytes, 64, 0xFFF0u)) {}

void BufferedWriter::write_block() {
    if (used_ && status_ == 0) {
        uint16_t written = 0;
        uint16_t status = dos::write_file(handle_, buffer_.data(), static_cast<uint16_t>(used_), written);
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
    if (buffer_.size() - used_ < 1u + kMaxWord + 2u) write_block();
    uint8_t* p = buffer_.data() + used_;
    p[0] = r.length;
    std::memcpy(p + 1, r.word, kMaxWord);   // whole padded word; the next record overwrites the rest
    p[1 + r.length] = static_cast<uint8_t>(r.count >> 8);
    p[2 + r.length] = static_cast<uint8_t>(r.count & 0xFF);
    used_ += r.length + 3u;
}

void BufferedWriter::put_word_line(const WordRecord& r) {
    // The count is shown as a signed 16-bit number, as the word list has always had it.
    char digits[8];
    int n = 0;
    int value = static_cast<int16_t>(r.count);
    unsigned magnitude = value < 0 ? static_cast<unsigned>(-value) : static_cast<unsigned>(value);
    char reversed[8];
    int k = 0;
    do {
        reversed[k++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0) digits[n++] = '-';
    while (k) digits[n++] = reversed[--k];
    // Worst case: 6 digits, TAB, 20 word bytes each doubled by text mode, CR LF.
    if (buffer_.size() - used_ < 6u + 1u + 2u * kMaxWord + 2u) write_block();
    uint8_t* p = buffer_.data() + used_;
    std::memcpy(p, digits, n);
    uint32_t at = n;
    p[at++] = '\t';
    for (int i = 0; i < r.length; ++i) {
        uint8_t b = r.word[i];
        if (text_ && b == '\n') p[at++] = '\r';
        p[at++] = b;
    }
    if (text_) p[at++] = '\r';
    p[at++] = '\n';
    used_ += at;
}

uint16_t BufferedWriter::flush() {
    write_block();
    return status_;
}

}  // namespace wordlist
