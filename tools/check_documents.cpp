// What users of the index would lose first: the documents the register
// names, the word file qdlist has still to sort, and a word list cut short.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/dos_path.h"
#include "core/file_names.h"
#include "core/result.h"
#include "platform/dos.h"
#include "store/directory_table.h"
#include "tools/check_context.h"
#include "wordlist/qdlist.h"
#include "wordlist/records.h"
#include "wordlist/streams.h"

namespace qd::tools {

namespace {

// The last failed call's cause in words (the host's own where it gave them).
std::string dos_error_text(uint16_t err) {
    return err == dos::extended_error() ? cause_words(err, dos::last_host_error()) : cause_words(err, 0);
}

// Why a directory of the table cannot be reached; empty when it can.
std::string unreachable_directory(const std::string& dir) {
    std::string host;
    if (!dos::host_path(dir, host)) {
        const uint8_t drive = drive_number(dir);
        return "on drive " + (drive ? std::string(1, drive_letter(static_cast<uint8_t>(drive - 1))) + ":" : std::string("?")) +
               ", which the drive map (QDPC_DRIVES) does not map to a host directory";
    }
    dos::FindData fd;
    uint16_t err = dos::find_first(directory_form(dir) + "*.*", dos::kAttrDirectory | dos::kAttrHidden | dos::kAttrSystem, fd);
    if (err == dos::kOk || err == dos::kNoMoreFiles || err == dos::kFileNotFound) return {};
    if (err == dos::kPathNotFound) return "no such directory (host " + host + ")";
    return "cannot be reached (" + dos_error_text(err) + ")";
}

// Empty when the document opens and reads; otherwise what is wrong.
std::string document_trouble(const std::string& path) {
    dos::Handle h = 0;
    uint16_t err = dos::kSharingViolation;
    // A program that writes the document may hold it deny-all for a moment.
    for (int i = 0; i < kBusyTries && err == dos::kSharingViolation; ++i) {
        if (i > 0) dos::idle(kBusyPause);
        err = dos::open_file(path, dos::kRead | dos::kDenyNone, h);
    }
    if (err == dos::kFileNotFound) return "missing";
    if (err != dos::kOk) return "cannot be opened for reading (" + dos_error_text(err) + ")";
    char byte = 0;
    uint16_t got = 0;
    err = dos::read_file(h, &byte, 1, got);
    dos::close_file(h);
    if (err != dos::kOk) return "cannot be read (" + dos_error_text(err) + ")";
    return {};
}

std::string plural(size_t n, const char* one, const char* many) { return number(n) + " " + (n == 1 ? one : many); }

// The arguments of qdl.bat's qdlist line after the word file's prefix.
std::vector<std::string> word_list_arguments(const std::string& batch) {
    size_t pos = 0;
    while (pos < batch.size()) {
        size_t end = batch.find_first_of("\r\n\x1a", pos);
        if (end == std::string::npos) end = batch.size();
        std::vector<std::string> words;
        size_t w = pos;
        while (w < end) {
            w = batch.find_first_not_of(' ', w);
            if (w == std::string::npos || w >= end) break;
            size_t e = std::min(batch.find(' ', w), end);
            words.push_back(batch.substr(w, e - w));
            w = e;
        }
        if (!words.empty() && lower_ascii(words[0]) == "qdlist") {
            words.erase(words.begin());
            return words;
        }
        pos = end + 1;
    }
    return {};
}

}  // namespace

void check_documents(CheckContext& ctx) {
    if (!ctx.options.documents) return;
    CheckReport& r = ctx.report;
    r.documents_checked = true;
    r.documents_looked_at = ctx.present.size();
    std::map<uint16_t, const store::DirectoryEntry*> entry_at;
    for (const store::DirectoryEntry& e : ctx.entries) entry_at[e.offset] = &e;
    // A directory that cannot be reached is one finding, not one per file.
    std::map<uint16_t, std::string> unreachable;   // offset -> why; "" reachable
    std::map<uint16_t, size_t> lost_in;
    size_t missing = 0, unreadable = 0, no_entry = 0;
    for (const CheckContext::PresentFile& f : ctx.present) {
        auto e = entry_at.find(f.directory);
        if (e == entry_at.end()) {
            ++no_entry;   // the register's check reports the pointer
            continue;
        }
        const std::string& dir = e->second->path;
        auto u = unreachable.find(f.directory);
        if (u == unreachable.end()) u = unreachable.emplace(f.directory, unreachable_directory(dir)).first;
        const std::string path = file_in(dir, f.name);
        if (!u->second.empty()) {
            ++lost_in[f.directory];
            r.documents.push_back({f.number, path, "its directory cannot be reached: " + u->second});
            continue;
        }
        std::string trouble = document_trouble(path);
        if (trouble.empty()) continue;
        (trouble == "missing" ? missing : unreadable) += 1;
        r.documents.push_back({f.number, path, trouble});
    }
    // A drive the map does not know is one finding for all its directories.
    const std::string table(kDirectoryTableName);
    std::map<std::string, std::pair<size_t, size_t>> unmapped;   // why -> directories, documents
    for (const auto& [offset, count] : lost_in) {
        const std::string& why = unreachable[offset];
        if (why.rfind("on drive ", 0) == 0) {
            auto& [dirs, docs] = unmapped[why];
            ++dirs;
            docs += count;
            continue;
        }
        ctx.finding("documents.directory-unreadable", entry_at[offset]->path, why + ": " + plural(count, "indexed document", "indexed documents") +
                                                " of the register " + (count == 1 ? "lies" : "lie") +
                                                " there (the entry at offset " + number(offset) + " of " + table + ")");
    }
    for (const auto& [why, counts] : unmapped)
        ctx.finding("documents.directories-unmapped", table, plural(counts.first, "directory", "directories") + " " + why + ": " +
                               plural(counts.second, "indexed document", "indexed documents") +
                               " cannot be reached (map the drive, or give the documents their drive back with "
                               "qdadmin drive)");
    const std::string reg(kFileRegisterName);
    if (missing)
        ctx.finding("documents.missing", reg, plural(missing, "indexed document is", "indexed documents are") + " missing: a search leads to "
                         "nothing there (-v lists them; menu R or qdadmin remove takes them out of the index)");
    if (unreadable)
        ctx.finding("documents.unreadable", reg, plural(unreadable, "indexed document cannot", "indexed documents cannot") +
                             " be read (qdcheck -v lists them with the reason)");
    size_t found = ctx.present.size() - no_entry - r.documents.size();
    ctx.note("documents.found", reg, number(found) + " of " + plural(ctx.present.size(), "present document", "present documents") +
                      " found and readable");
}

void check_word_files(CheckContext& ctx) {
    const std::string word_file(kWordFileName);
    // The indexing program writes the word file and qdlist deletes it when
    // done: it is read only while it waits for qdlist.
    if (ctx.state == store::kStateFree && !ctx.indexing_registered && ctx.find(word_file).exists) {
        dos::Handle h = 0;
        uint16_t err = dos::open_file(ctx.path_of(word_file), dos::kRead | dos::kDenyNone, h);
        if (err != dos::kOk) {
            ctx.report.unreadable = true;
            ctx.finding("word-file.unopenable", word_file, "cannot be opened for reading (" + dos_error_text(err) + ")");
        } else {
            wordlist::FileSource source(h);
            wordlist::RecordReader reader(source);
            wordlist::WordRecord rec;
            uint64_t records = 0;
            wordlist::ReadResult got;
            while ((got = reader.next(rec)) == wordlist::ReadResult::kRecord) ++records;
            dos::close_file(h);
            ++ctx.report.files_read;
            if (got == wordlist::ReadResult::kDamaged)
                ctx.finding("word-file.damaged", word_file, "record " + number(records + 1) + ", after " + number(records) +
                                           " whole records, is damaged (a word longer than 20 bytes, or the file ends inside it): "
                                           "qdlist stops there and writes no word list");
            else
                ctx.note("word-file.waiting", word_file, number(records) + " word records waiting for qdlist");
        }
    }
    // The word list: the run prefix and the name qdl.bat gives, or the two
    // its caller gave where it passes %1 and %2 on.
    std::string batch;
    const std::string qdl(kWordListBatchName);
    if (ctx.read(qdl, 0x10000, batch) != Got::kRead) return;
    std::vector<std::string> args = word_list_arguments(batch);
    std::string prefix = args.size() > 1 ? args[1] : "", name = args.size() > 2 ? args[2] : "";
    if (prefix.empty() || prefix[0] == '%') prefix = ctx.options.word_list_prefix;
    if (name.empty() || name[0] == '%') name = ctx.options.word_list_name;
    if (name.empty()) return;
    // qdl.bat runs qdlist in the program directory: a relative prefix is there.
    const bool relative = !(prefix.size() >= 2 && prefix[1] == ':') && !(!prefix.empty() && prefix[0] == '\\');
    if (relative && !ctx.program_dir.empty()) prefix = ctx.program_dir + prefix;
    wordlist::Paths paths = wordlist::build_paths({ctx.dir, prefix, name});
    std::string list;
    Got got = ctx.read(paths.word_list, 0x7FFFFFFF, list, true);
    if (got == Got::kMissing) {
        ctx.note("word-list.missing", paths.word_list, "no word list there");
        return;
    }
    if (got != Got::kRead) return;
    if (!wordlist::word_list_whole(list))
        ctx.finding("word-list.incomplete", paths.word_list, "not whole: its last line is not the total line of its first, so a run of qdlist "
                                     "stopped while writing it; run qdl.bat again while the word file is there");
}

}  // namespace qd::tools
