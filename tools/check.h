// qdcheck: a read-only look at every file of an index list that this system
// knows, through the readers of the modules that own the formats. What the
// formats make certain is a finding; counts and states that other programs
// keep are notes, shown but not counted against the index list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qd::tools {

struct CheckLine {
    std::string file;   // a name in the index list, or a full DOS name elsewhere
    std::string what;   // plain words, bytes of code page 437
    std::string code;   // its stable name for scripts: "<file or part>.<what>"
};

// A document of the register that cannot be found or read.
struct DocumentLine {
    uint16_t record = 0;   // its file number in qd3.qdx
    std::string path;      // DOS, code page 437
    std::string what;
};

// What the check looks at beyond the index list's own files.
struct CheckOptions {
    bool documents = false;   // each present document of the register
    // The word list a run of qdl.bat named by its two arguments (the run
    // prefix and the list's name), when qdl.bat leaves them to its caller.
    std::string word_list_prefix, word_list_name;
};

struct CheckReport {
    std::string index_path;            // DOS, directory form
    std::vector<CheckLine> findings;   // what is wrong
    std::vector<CheckLine> notes;      // information
    bool not_index_list = false;       // no such directory, or no terminal profile in it
    bool unreadable = false;           // a file that is there could not be read
    // Another run is changing the list (its removal, its change of the users
    // list, its move holds its sign of life): what it does, in plain words;
    // empty when no change is under way. The list is busy, not damaged.
    std::string busy;
    int files_read = 0;
    bool documents_checked = false;
    size_t documents_looked_at = 0;      // present documents of the register
    std::vector<DocumentLine> documents; // those missing or unreadable
    // 0 sound, 1 findings or busy, 3 not an index list or a file could not be read.
    int exit_code() const;
};

// Checks the index list at `dos_path` (lowered, as the utility takes it) on the
// machine as configured. Writes nothing.
CheckReport check_index_list(std::string_view dos_path, const CheckOptions& options = {});

// One line per finding ("file: what"), then the notes ("note: file: what"),
// then the one-line summary; UTF-8. With `verbose`, after the findings, one
// line per document that is missing or unreadable.
std::string plain_report(const CheckReport& report, bool verbose = false);
// The findings alone, one line each: nothing for a sound list, so that a
// daily check says something only when there is something to do. A list
// that is none or cannot be read whole still gets its summary line, and a
// list another run is changing the change and the summary line.
std::string quiet_report(const CheckReport& report);
// One JSON object: the path, the exit code, the summary and an array of
// finding objects and one of note objects (and, when the documents were
// looked at, one of the documents missing or unreadable); UTF-8.
std::string json_report(const CheckReport& report);
std::string summary_line(const CheckReport& report);
// A JSON string of code-page-437 bytes, quoted and escaped, in UTF-8.
std::string json_quoted(std::string_view cp437);

}  // namespace qd::tools
