// What the checks of qdcheck share while they run: the report, the bytes
// read so far, and the reading itself (straight through the machine's file
// services: no bell, no prompt, no console output, nothing opened for
// writing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/control_record.h"
#include "store/directory_table.h"
#include "store/state_letter.h"
#include "store/users_file.h"
#include "tools/check.h"

namespace qd::tools {

// Another program writing a file holds it deny-all for a moment: an open is
// tried this many times, this many hundredths apart.
constexpr int kBusyTries = 12;
constexpr uint16_t kBusyPause = 50;

enum class Got : uint8_t { kMissing, kRead, kUnreadable };

struct Found {
    bool exists = false;
    uint32_t size = 0;
    uint16_t time = 0;
};

struct CheckContext {
    explicit CheckContext(CheckReport& r) : report(r) {}
    CheckReport& report;
    std::string dir;   // the index list, directory form

    // Filled as the checks go, for the checks after them.
    char letter = 0;                      // state letter, upper case; 0 none
    int state = store::kStateUntrusted;   // its state; untrusted while none is found
    bool have_record = false;
    store::ControlRecord record;
    uint16_t fil_exist = 0;
    bool have_table = false;
    std::vector<store::DirectoryEntry> entries;   // every entry, blanked ones too
    bool have_users = false;
    store::UsersFile users;
    std::string program_dir;              // directory form; empty when unknown
    // The register's present files, as its check read them.
    struct PresentFile {
        uint16_t number = 0;
        std::string name;
        uint16_t directory = 0;   // the offset of its entry in qd4.qdx
    };
    std::vector<PresentFile> present;
    bool indexing_registered = false;     // the activity file holds a run of the indexing program
    CheckOptions options;

    // `code`: the finding's or note's stable name ("control-record.missing").
    void finding(std::string_view code, std::string file, std::string what);
    void note(std::string_view code, std::string file, std::string what);
    // Another run's change under way (`what`: "another run's removal is under
    // way (it holds qdutmp.qdx)"): a note, and the list busy.
    void under_way(std::string_view code, std::string file, std::string what);

    // `name` relative to the index list (or a full DOS name with `full`).
    Found find(std::string_view name, bool full = false);
    // At most `limit` bytes from the start of the file. A file that is there
    // but cannot be read is reported (the report then ends with code 2).
    Got read(std::string_view name, size_t limit, std::string& bytes, bool full = false);
    std::string path_of(std::string_view name) const { return dir + std::string(name); }
};

// Whether a DOS directory is there (the root of a drive included).
bool directory_exists(std::string_view path);

// At most `max` lines of one kind of finding; the rest as one line with the count.
struct Capped {
    CheckContext& ctx;
    std::string_view code;
    std::string file;
    size_t max = 20;
    size_t count = 0;
    void add(std::string what);
    void finish(std::string_view what_more);   // "... and N more <what_more>"
};

std::string number(uint64_t n);

// What a stopped run of qdsetup left in the directory.
void check_stopped_setup(CheckContext& ctx);
void check_state(CheckContext& ctx);
void check_control_record(CheckContext& ctx);
void check_directory_table(CheckContext& ctx);
void check_file_register(CheckContext& ctx);
void check_removal_list(CheckContext& ctx);
// A move of the index list stopped half way: its record qdmove.qdx.
void check_move_record(CheckContext& ctx);
void check_users(CheckContext& ctx);
void check_batch_files(CheckContext& ctx);
void check_activity(CheckContext& ctx);
void check_screen_texts(CheckContext& ctx);
void check_terminal_profile(CheckContext& ctx);
void check_families(CheckContext& ctx);
// A list directory its group may write, or set-group-ID, is shared: each file
// the workstations change must be writable by the group (a finding);
// elsewhere, in network mode, a note.
void check_sharing(CheckContext& ctx);
// With --documents: each present file of the register looked up where the
// directory table and the drive map put it.
void check_documents(CheckContext& ctx);
// The word file qlista, read as qdlist reads it, while it waits for qdlist
// (state a, no indexing run registered); and the word list qdl.bat names.
void check_word_files(CheckContext& ctx);

}  // namespace qd::tools
