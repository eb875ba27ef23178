// Run files and the merge plan of the external sort.
//
// A run file is named prefix + "Q" + the run number in at least two digits
// (Q00, Q01 ... Q123), has no extension, and holds a 2-byte header (the
// number of records, high byte first) followed by records in ascending word
// order in the word-file layout. A run made by merging gets as header the
// 16-bit sum of its inputs' headers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "wordlist/message_file.h"
#include "wordlist/records.h"
#include "wordlist/streams.h"

namespace wordlist {

std::string run_file_name(const std::string& prefix, int number);

// Writes records as run file `number`, through `buffer` if one is given
// (grown to kRunBufferBytes). 0 or a DOS error (a short write on a full disk
// counts as kDiskFull). A run of the distribution, at most 2 + 2500 x 23
// bytes, goes out in one write.
constexpr uint32_t kRunBlock = 60 * 1024;
constexpr uint32_t kRunBufferBytes = kRunBlock + kWriteSpill;
uint16_t write_run(const std::string& prefix, int number, const WordRecord* records, size_t n,
                   std::vector<uint8_t>* buffer = nullptr);
// The same with the records in the order that sort_order gave.
uint16_t write_run(const std::string& prefix, int number, const WordRecord* records, const SortSpace::Item* order,
                   size_t n, std::vector<uint8_t>* buffer = nullptr);

// One merge of up to nine runs, contiguous in run order, written as run
// number `written_as`, a number no run has then. An intermediate merge
// deletes its inputs and renames the new run to the number of its first
// input. The final merge writes the word list under that run name; once the
// list is whole and closed it replaces the old word list, and only then are
// the inputs deleted.
struct MergeStep {
    std::vector<int> inputs;   // run numbers, in run order
    bool final = false;
    int written_as = 0;
};

// Creates a file of this program's own, first deleting what a run that
// failed may have left under the name. 0 or a DOS error.
uint16_t create_scratch(const std::string& name, dos::Handle& h);

// The merges of r runs (0 .. r-1), at most nine inputs each, the last one
// the final merge. With r <= 9 one final merge. From 10 runs on a tree of
// merges with the fewest passes over the records: first the last
// k = ((r - 2) mod 8) + 2 runs, then the groups of nine before them that the
// tree needs, each merged run numbered as its first input; then the runs
// left, nine at a time, generation by generation, down to nine for the
// final merge. With 10 to 17 runs: the last r - 8 runs, then the final merge
// of runs 0 to 8. Every intermediate merge is written as number r, the word
// list as r + 1.
std::vector<MergeStep> merge_plan(int runs);

// Whether the bytes of a word list are a whole one: its first line, the
// total and message 97, stands again as its last, after the word lines, and
// ends the file with CR LF. A list cut short ends elsewhere.
bool word_list_whole(std::string_view bytes);

// Where screen output goes: standard output, or a string in tests.
struct Output {
    std::string* capture = nullptr;
    // Progress lines go out as they are made to a device (the screen, a
    // pipe); into a file they wait in the buffer, as the messages do.
    bool live_progress = true;
    void write(std::string_view bytes);
    void flush();
    void progress_shown() {
        if (live_progress) flush();
    }
};

constexpr int kMergeInputs = 9;

// The buffers of a merge, taken once for all the merges of a run.
struct MergeBuffers {
    static constexpr uint32_t kInputBytes = 60 * 1024;
    static constexpr uint32_t kOutputBytes = kWriteBlock + kWriteSpill;
    MergeBuffers();
    std::vector<uint8_t> inputs[kMergeInputs];
    std::vector<uint8_t> output;
};

struct MergeContext {
    std::string run_prefix;
    std::string word_list_path;
    uint16_t total = 0;          // records of the word file, modulo 65536
    MessageFile* messages = nullptr;
    Output* out = nullptr;
    MergeBuffers* buffers = nullptr;   // none: the merge takes its own
};

// 0 or the DOS error that failed the merge (kInvalidData for a damaged record).
uint16_t merge_step(const MergeContext& ctx, const MergeStep& step);

}  // namespace wordlist
