// Buffered input and output over DOS file handles, in whole blocks.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "wordlist/records.h"

namespace wordlist {

// An open file read through read_file; a DOS read needs count <= 65535.
struct FileSource : ByteSource {
    explicit FileSource(dos::Handle h) : handle(h) {}
    uint16_t read(uint8_t* buffer, uint32_t count, uint32_t& got) override;
    dos::Handle handle;
};

// Collects output and writes it in blocks of kWriteBlock bytes, each at an
// offset that is a multiple of it from where the writer began (the host's
// page cache takes aligned blocks in larger pieces); flush() writes the
// rest. In text mode every line feed goes out as CR LF, as DOS text mode
// writes it. The first failure (a DOS error or a short write on a full
// disk) sticks and is reported by flush().
constexpr uint32_t kWriteBlock = 32 * 1024;
// Room behind a block for the longest piece put at once and the bytes of
// fixed-size copies.
constexpr uint32_t kWriteSpill = 128;

class BufferedWriter {
public:
    BufferedWriter(dos::Handle h, bool text_mode);
    // Over a buffer of the caller's, block + kWriteSpill bytes, that outlives
    // the writer; blocks of `block` bytes (at most 65535, one DOS write).
    BufferedWriter(dos::Handle h, bool text_mode, uint8_t* storage, uint32_t block = kWriteBlock);
    void put(std::string_view bytes);
    void put_byte(uint8_t b) {
        if (text_ && b == '\n') {
            put_byte_raw('\r');
        }
        put_byte_raw(b);
    }
    void put_record(const WordRecord& r);                 // run-file layout
    void put_word_line(const WordRecord& r);              // "%d\t%s\n" of count and word
    // The same from a record where it was read.
    inline void put_record(const RecordView& v);
    void put_word_line(const RecordView& v);
    uint16_t flush();                                     // 0 or the first failure
    bool failed() const { return status_ != 0; }

private:
    // `word` may be read 20 bytes long whatever its length.
    void put_word_line(uint16_t count, const uint8_t* word, uint32_t length, bool line_feed);
    void put_byte_raw(uint8_t b) {
        buffer_[used_++] = b;
        if (used_ >= block_) write_block();
    }
    void write_block();   // the first block out, what lies behind it to the front

    dos::Handle handle_;
    bool text_;
    std::vector<uint8_t> own_;
    uint8_t* buffer_;
    uint32_t block_ = kWriteBlock;
    uint32_t used_ = 0;
    uint16_t status_ = 0;
};

void BufferedWriter::put_record(const RecordView& v) {
    // A longest record's bytes go over in one piece of fixed size; the next
    // record writes over what lies behind this one.
    constexpr uint32_t kLongest = 1u + kMaxWord + 2u;
    std::memcpy(buffer_ + used_, v.bytes, kLongest);
    used_ += v.bytes[0] + 3u;
    if (used_ >= block_) write_block();
}

}  // namespace wordlist
