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
#include <vector>

#include "wordlist/message_file.h"
#include "wordlist/records.h"

namespace wordlist {

std::string run_file_name(const std::string& prefix, int number);

// Writes records as run file `number`. 0 or a DOS error (a short write on a
// full disk counts as kDiskFull).
uint16_t write_run(const std::string& prefix, int number, const WordRecord* records, size_t n);

// One merge of `count` runs numbered first .. first+count-1, written as run
// number `written_as`, a number no run has then. An intermediate merge
// deletes its inputs and renames the new run to number `first`. The final
// merge writes the word list under that run name; once the list is whole
// and closed it replaces the old word list, and only then are the inputs
// deleted.
struct MergeStep {
    int first = 0;
    int count = 0;
    bool final = false;
    int written_as = 0;
};

// Creates a file of this program's own, first deleting what a run that
// failed may have left under the name. 0 or a DOS error.
uint16_t create_scratch(const std::string& name, dos::Handle& h);

// At most nine inputs a merge: with r <= 9 one final merge; otherwise the
// last k = ((r - 2) mod 8) + 2 runs first, then the last nine while more
// than nine remain, then the final merge of runs 0 to 8. An intermediate
// merge is written as the current number of runs, the final one as r + 1.
std::vector<MergeStep> merge_plan(int runs);

// Where screen output goes: standard output, or a string in tests.
struct Output {
    std::string* capture = nullptr;
    void write(std::string_view bytes);
    void flush();
};

struct MergeContext {
    std::string run_prefix;
    std::string word_list_path;
    uint16_t total = 0;          // records of the word file, modulo 65536
    MessageFile* messages = nullptr;
    Output* out = nullptr;
};

// 0 or the DOS error that failed the merge (kInvalidData for a damaged record).
uint16_t merge_step(const MergeContext& ctx, const MergeStep& step);

}  // namespace wordlist
