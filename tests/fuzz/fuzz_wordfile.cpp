// The word-file reader over arbitrary bytes: every record it gives is well
// formed, it never reads past the input, and it always stops; the chunk sort
// puts the records in the order of a stable sort.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "wordlist/records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte picks a small buffer size, so records cross block edges.
    uint32_t buffer = size ? 64u + data[0] * 16u : 64u;
    wordlist::MemorySource source(data, size);
    wordlist::RecordReader reader(source, buffer);
    std::vector<wordlist::WordRecord> chunk;
    wordlist::WordRecord r;
    size_t records = 0;
    for (;;) {
        wordlist::ReadResult result = reader.next(r);
        if (result != wordlist::ReadResult::kRecord) break;
        if (r.length > wordlist::kMaxWord) __builtin_trap();
        for (int i = 0; i < wordlist::kMaxWord; ++i)
            if ((i < r.length) != (r.word[i] != 0)) __builtin_trap();
        if (++records > size / 3) __builtin_trap();   // a record takes at least 3 bytes
        chunk.push_back(r);
        if (chunk.size() == 2500) chunk.clear();
    }
    // The chunk sort orders as a plain stable sort does, record for record.
    std::vector<wordlist::WordRecord> expected = chunk;
    std::stable_sort(expected.begin(), expected.end(), wordlist::word_less);
    wordlist::sort_chunk(chunk.data(), chunk.size());
    for (size_t i = 0; i < chunk.size(); ++i)
        if (std::memcmp(&chunk[i], &expected[i], sizeof chunk[i]) != 0) __builtin_trap();
    return 0;
}
