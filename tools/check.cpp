/*
 * Checks the directory of an index list and turns the result into text for people or JSON for
 * programs. check_index_list creates one CheckReport and a CheckContext that writes to it, then
 * runs the single checks in a fixed order; they share the context and add findings, notes or a
 * busy mark. CheckContext::read is the common way to a file's bytes and marks the report as
 * unreadable when a file fails. The report functions and exit_code work from the finished report
 * and read no further files of the list.
 */
#include "tools/check.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "core/dos_path.h"
#include "core/file_names.h"
#include "core/result.h"
#include "platform/dos.h"
#include "store/locate.h"
#include "store/paths.h"
#include "tools/check_context.h"

namespace qd::tools {

namespace {

// A UTF-8 text as a JSON string.
std::string json_utf8(std::string_view text) {
    std::string out = "\"";
    // Taken as unsigned so that bytes from 128 up do not fall under the test for control
    // characters; they are copied as they are, which needs `text` to be valid UTF-8.
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

}  // namespace

// Converts first and escapes afterwards, since the escaping passes higher bytes through as UTF-8.
// Text that is UTF-8 already must go to json_utf8, or it would be converted twice.
std::string json_quoted(std::string_view cp437) { return json_utf8(dos::cp437_to_utf8(cp437)); }

namespace {

// Zero takes the plural: "0 files", "1 file", "2 files".
std::string plural(size_t n, const char* one, const char* many) {
    return number(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string number(uint64_t n) { return std::to_string(n); }

// 3 when the list could not be judged, 1 for findings or a busy list, 0 otherwise. The 3 goes
// before findings, which such a report usually has as well. Notes do not count.
int CheckReport::exit_code() const {
    if (not_index_list || unreadable) return 3;
    return findings.empty() && busy.empty() ? 0 : 1;
}

// The braces fill a CheckLine in the order file, what, code, which is not the order of the
// parameters.
void CheckContext::finding(std::string_view code, std::string file, std::string what) {
    report.findings.push_back({std::move(file), std::move(what), std::string(code)});
}

// Makes a note and no finding, yet the exit code is still 1, because `busy` is set. A second call
// replaces the text in `busy`, while both notes stay.
void CheckContext::under_way(std::string_view code, std::string file, std::string what) {
    report.busy = what;
    note(code, std::move(file), what + ": the index list is busy, not damaged; check it again when that run is done");
}

void CheckContext::note(std::string_view code, std::string file, std::string what) {
    report.notes.push_back({std::move(file), std::move(what), std::string(code)});
}

// `full` means that `name` is a whole path; otherwise path_of completes it. The search uses
// attribute 0, so a directory, hidden file or system file of that name does not count as existing.
Found CheckContext::find(std::string_view name, bool full) {
    Found f;
    dos::FindData fd;
    std::string path = full ? std::string(name) : path_of(name);
    if (dos::find_first(path, 0, fd) == dos::kOk) {
        f.exists = true;
        f.size = fd.size;
        f.time = fd.time;
    }
    return f;
}

// Reads at most `limit` bytes; a longer file is cut there without a sign to the caller. A missing
// file is reported by the result alone, and the caller decides whether that is a finding. The
// other failures add their own finding and set `unreadable`, and after a failed read `bytes` may
// hold the part that came before.
Got CheckContext::read(std::string_view name, size_t limit, std::string& bytes, bool full) {
    bytes.clear();
    std::string path = full ? std::string(name) : path_of(name);
    std::string shown = full ? path : std::string(name);
    dos::Handle h = 0;
    // Starts as a sharing violation so that the loop's condition lets the first try through.
    uint16_t err = dos::kSharingViolation;
    // Another program writing the file holds it deny-all for a moment; a
    // refusal of the host is no hold, and no wait makes it readable.
    for (int i = 0; i < kBusyTries && err == dos::kSharingViolation; ++i) {
        // The pause stands before each repeat and not after a try, so a file that opens at once
        // costs no wait.
        if (i > 0) dos::idle(kBusyPause);
        err = dos::open_file(path, dos::kRead | dos::kDenyNone, h);
        // The open call can answer "access denied" for a file that is merely held; the extended
        // error tells the two apart. A held file is turned back into a sharing violation and tried
        // again, a real denial ends the loop.
        if (err == dos::kAccessDenied && dos::extended_error() == dos::kSharingViolation) err = dos::kSharingViolation;
    }
    if (err == dos::kFileNotFound || err == dos::kPathNotFound) return Got::kMissing;
    if (err != dos::kOk) {
        report.unreadable = true;
        finding("file.unopenable", shown, "cannot be opened for reading: " + cause_words(dos::extended_error(), dos::last_host_error()));
        return Got::kUnreadable;
    }
    std::string piece(0x8000, '\0');
    while (bytes.size() < limit) {
        // DOS counts a read in 16 bits, and a piece of 32768 bytes fits. With a limit of 40000 the
        // first read asks for 32768 bytes and the second for 7232.
        uint16_t want = static_cast<uint16_t>(std::min<size_t>(piece.size(), limit - bytes.size()));
        uint16_t got = 0;
        err = dos::read_file(h, piece.data(), want, got);
        if (err != dos::kOk) break;
        bytes.append(piece, 0, got);
        // Fewer bytes than asked for means the end of the file. A file of exactly 32768 bytes
        // takes one more read, which returns 0, if the limit allows it.
        if (got < want) break;
    }
    dos::close_file(h);
    if (err != dos::kOk) {
        report.unreadable = true;
        finding("file.unreadable", shown, "cannot be read: " + cause_words(dos::extended_error(), dos::last_host_error()));
        return Got::kUnreadable;
    }
    ++report.files_read;
    return Got::kRead;
}

// The directory with the old list's files is a finding, because those files need someone to act.
// The one with a half-built list is a note and leaves the exit code alone, as the next run of
// qdsetup starts it anew.
void check_stopped_setup(CheckContext& ctx) {
    if (directory_exists(ctx.dir + std::string(kSetupAsideDirName)))
        ctx.finding("setup.stopped-old", std::string(kSetupAsideDirName) + "\\",
                    "a stopped run of qdsetup left the old index list's files here: move them back, or remove "
                    "the directory and run qdsetup --force");
    if (directory_exists(ctx.dir + std::string(kSetupBuildDirName)))
        ctx.note("setup.stopped-new", std::string(kSetupBuildDirName) + "\\",
                 "a stopped run of qdsetup left the list it was building; its next run starts it anew");
}

bool directory_exists(std::string_view path) {
    std::string dir = directory_form(path);
    dos::FindData fd;
    uint16_t err = dos::find_first(dir + "*.*", dos::kAttrDirectory | dos::kAttrHidden | dos::kAttrSystem, fd);
    // "No more files" and "file not found" mean that the directory was searched and held nothing
    // that matched, as an empty root directory does. A missing directory gives another error, such
    // as "path not found".
    return err == dos::kOk || err == dos::kNoMoreFiles || err == dos::kFileNotFound;
}

// Counts every call but passes on the first `max` of them, so one kind of damage cannot flood the
// report. With max 3, the fourth text is counted and dropped.
void Capped::add(std::string what) {
    if (count++ < max) ctx.finding(code, file, std::move(what));
}

// To be called once after the last add, as it uses the final count: 5 texts with max 3 give "...
// and 2 more". Up to `max` texts it adds nothing.
void Capped::finish(std::string_view what_more) {
    if (count > max) ctx.finding(code, file, "... and " + number(count - max) + " more " + std::string(what_more));
}

CheckReport check_index_list(std::string_view dos_path, const CheckOptions& options) {
    CheckReport report;
    CheckContext ctx(report);
    ctx.options = options;
    // Lowered, as the utility takes the path from its command line.
    ctx.dir = directory_form(lower_ascii(dos_path));
    report.index_path = ctx.dir;
    // A drive that is not ready fails the call instead of asking on the console.
    dos::CriterrHandler saved = dos::get_criterr_handler();
    // Replaces a handler that holds for the whole program, so each way out of this function has to
    // put the saved one back.
    dos::set_criterr_handler([](uint16_t, uint16_t) -> uint8_t { return 3; });
    if (!directory_exists(ctx.dir)) {
        report.not_index_list = true;
        ctx.finding("directory.missing", ctx.dir, "no such directory");
        dos::set_criterr_handler(saved);
        return report;
    }
    // Comes before the test for the terminal profile, so that the traces of a stopped qdsetup are
    // reported even if the directory holds no index list now.
    check_stopped_setup(ctx);
    // A missing profile alone means no index list. With a move record beside it, the report is
    // left to check_move_record, and not_index_list is not set here.
    if (!ctx.find(kTerminalProfileName).exists && ctx.find(kMoveRecordName).exists) {
        // A move that stopped after it deleted the terminal profile: the rest
        // of the list is in its target.
        check_move_record(ctx);
    } else if (!ctx.find(kTerminalProfileName).exists) {
        report.not_index_list = true;
        ctx.finding("list.missing", std::string(kTerminalProfileName), "missing: the directory holds no index list");
    } else {
        // From here on each check runs whatever the ones before it found, so one report can show
        // several kinds of damage.
        check_state(ctx);
        check_control_record(ctx);
        check_directory_table(ctx);
        check_file_register(ctx);
        check_removal_list(ctx);
        check_move_record(ctx);
        check_users(ctx);
        check_batch_files(ctx);
        check_activity(ctx);
        check_screen_texts(ctx);
        check_terminal_profile(ctx);
        check_families(ctx);
        check_sharing(ctx);
        check_word_files(ctx);
        check_documents(ctx);
    }
    dos::set_criterr_handler(saved);
    return report;
}

// Names the gravest condition first, in the same order as exit_code: no list, unreadable, busy,
// findings. A list with notes alone is "sound". Example: "c:\list\: 2 findings (14 files read, 1
// note)".
std::string summary_line(const CheckReport& r) {
    std::string s = r.index_path + ": ";
    if (r.not_index_list) s += "not an index list";
    else if (r.unreadable) s += "cannot be read whole, " + plural(r.findings.size(), "finding", "findings");
    else if (!r.busy.empty()) s += "busy, " + plural(r.findings.size(), "finding", "findings");
    else if (r.findings.empty()) s += "sound";
    else s += plural(r.findings.size(), "finding", "findings");
    s += " (" + plural(static_cast<size_t>(r.files_read), "file", "files") + " read, " +
         plural(r.notes.size(), "note", "notes") + ")";
    return s;
}

namespace {

// A name of the list with a control byte in it shows the byte, rather than
// sending it to the terminal.
std::string finding_lines(const CheckReport& r) {
    std::string out;
    // The line end is added after the conversion, which would otherwise treat it like a control
    // byte in a name.
    for (const CheckLine& f : r.findings) out += dos::cp437_to_terminal(f.file + ": " + f.what) + "\n";
    return out;
}

}  // namespace

// The order is findings, documents if verbose, notes, and the summary as the last line.
std::string plain_report(const CheckReport& r, bool verbose) {
    std::string out = finding_lines(r);
    if (verbose)
        for (const DocumentLine& d : r.documents)
            out += dos::cp437_to_terminal("document " + number(d.record) + ": " + d.path + ": " + d.what) + "\n";
    for (const CheckLine& n : r.notes) out += dos::cp437_to_terminal("note: " + n.file + ": " + n.what) + "\n";
    out += dos::cp437_to_terminal(summary_line(r)) + "\n";
    return out;
}

// Gives an empty text for a sound list, and for plain findings no summary; notes are left out. The
// summary appears when the check could not judge the whole list.
std::string quiet_report(const CheckReport& r) {
    std::string out = finding_lines(r);
    // A list another run is changing was not looked at whole: that is said too.
    if (!r.busy.empty()) out += dos::cp437_to_terminal(r.busy) + "\n";
    if (r.not_index_list || r.unreadable || !r.busy.empty()) out += dos::cp437_to_terminal(summary_line(r)) + "\n";
    return out;
}

// Puts the JSON together by hand, so each part brings its own comma and the summary, which is
// written in every case, closes the object without one.
std::string json_report(const CheckReport& r) {
    auto lines = [](const std::vector<CheckLine>& v, const char* severity) {
        std::string s = "[";
        for (size_t i = 0; i < v.size(); ++i) {
            if (i) s += ",";
            s += "\n    {\"code\": " + json_quoted(v[i].code) + ", \"severity\": \"" + severity +
                 "\", \"file\": " + json_quoted(v[i].file) + ", \"what\": " + json_quoted(v[i].what) + "}";
        }
        return s + (v.empty() ? "]" : "\n  ]");
    };
    std::string host;
    // The host path is null if no drive maps to the directory. It is UTF-8 already and goes
    // through json_utf8, while the list's own texts are converted by json_quoted.
    const bool mapped = !r.index_path.empty() && dos::host_path(r.index_path, host);
    const int code = r.exit_code();
    std::string out = "{\n  \"format\": 1,\n";
    out += "  \"index_list\": {\"dos\": " + (r.index_path.empty() ? std::string("null") : json_quoted(r.index_path)) +
           ", \"host\": " + (mapped ? json_utf8(host) : std::string("null")) + "},\n";
    // Exit code 1 covers two cases, which are told apart here; a busy list is "busy" even if it
    // has findings too.
    const char* result = code == 0 ? "sound" : code == 3 ? "failure" : r.busy.empty() ? "findings" : "busy";
    out += std::string("  \"result\": \"") + result + "\",\n";
    if (!r.busy.empty()) out += "  \"busy\": " + json_quoted(r.busy) + ",\n";
    out += "  \"exit_code\": " + number(static_cast<uint64_t>(code)) + ",\n";
    out += "  \"files_read\": " + number(static_cast<uint64_t>(r.files_read)) + ",\n";
    out += "  \"findings\": " + lines(r.findings, "error") + ",\n";
    out += "  \"notes\": " + lines(r.notes, "note") + ",\n";
    // Without a check of the documents both keys are absent, which a reader can tell from an empty
    // array: that one means they were looked at and none had anything to report.
    if (r.documents_checked) {
        out += "  \"documents_looked_at\": " + number(r.documents_looked_at) + ",\n  \"documents\": [";
        for (size_t i = 0; i < r.documents.size(); ++i) {
            const DocumentLine& d = r.documents[i];
            out += std::string(i ? "," : "") + "\n    {\"record\": " + number(d.record) + ", \"path\": " +
                   json_quoted(d.path) + ", \"what\": " + json_quoted(d.what) + "}";
        }
        out += r.documents.empty() ? "],\n" : "\n  ],\n";
    }
    out += "  \"summary\": " + json_quoted(summary_line(r)) + "\n}\n";
    return out;
}

}  // namespace qd::tools
