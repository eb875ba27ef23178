/*
 * Builds the whole file as one string in memory, then creates it on disk and writes the string in
 * pieces until done or an error stops it.
 */
#include "wordlist/word_file_writer.h"

#include <algorithm>

#include "platform/dos.h"
#include "wordlist/records.h"

namespace wordlist {

bool encode_word_record(std::string_view word, uint16_t count, std::string& out) {
    // An empty word passes and takes three bytes: length 0 and the count.
    if (word.size() > static_cast<size_t>(kMaxWord) || word.find('\0') != std::string_view::npos)
        return false;
    out += static_cast<char>(word.size());
    out += word;
    // A count of 300 goes out as 1, then 44.
    out += static_cast<char>(count >> 8);
    out += static_cast<char>(count & 0xFF);
    return true;
}

uint16_t write_word_file(std::string_view path,
                         const std::vector<std::pair<std::string, uint16_t>>& words) {
    std::string bytes;
    for (const auto& [word, count] : words)
        if (!encode_word_record(word, count, bytes)) return dos::kInvalidData;
    dos::Handle h = 0;
    uint16_t e = dos::create_file(path, 0, h);
    if (e != dos::kOk) return e;
    constexpr size_t kPiece = 32768;
    for (size_t pos = 0; e == dos::kOk && pos < bytes.size();) {
        // The write count has 16 bits, so 70000 bytes go as 32768, 32768 and 4464.
        uint16_t n = static_cast<uint16_t>(std::min(kPiece, bytes.size() - pos));
        uint16_t written = 0;
        e = dos::write_file(h, bytes.data() + pos, n, written);
        if (e == dos::kOk && written != n) e = dos::kDiskFull;
        pos += n;
    }
    // Closed even after a failed write, whose error then takes precedence over the close's.
    uint16_t closed = dos::close_file(h);
    return e != dos::kOk ? e : closed;
}

}  // namespace wordlist
