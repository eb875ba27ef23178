/*
 * Builds the text of an index list's batch files, writes them, reads the program directory back
 * out of a search line, and after a move brings the register and the affected sets up to date. The
 * text comes from full_form or short_form, which look the command up in one table by file name.
 * write_set puts it on disk, variant L through plain DOS calls and variant U through the file
 * layer. rewrite_batch_files replaces the register before it touches a batch file.
 * search_line_program_dir counts words in the order the two forms write them, so the three must
 * change together.
 */
#include "store/batch_files.h"

#include <algorithm>

#include "core/decisions.h"
#include "core/dos_path.h"
#include "core/file_layer.h"
#include "core/file_names.h"
#include "core/frame_state.h"
#include "core/messages.h"
#include "platform/dos.h"
#include "store/index_register.h"
#include "store/locate.h"

namespace qd::store {
namespace {

constexpr char kCtrlZ = 0x1A;

// The drive line: the first two characters, whatever they are.
std::string drive_of(std::string_view path) { return std::string(path.substr(0, 2)); }

struct Command {
    const char* file;
    const char* lower_name;
    const char* upper_name;
    // Null means that full_form and short_form append the program directory instead. The utility's
    // null is not reached, because both forms return its line before they look here.
    const char* arguments;   // what follows the index path on the command line
};

constexpr Command kCommands[] = {
    {kSearchBatchName.data(), "qdsearch", "QDSEARCH", nullptr},   // the program directory follows
    {kIndexerBatchName.data(), "vividav", "VIVIDAV", " %1 %2 %3 %4 %5 %6 %7 %8 %9"},
    {kCompactorBatchName.data(), "rurozud", "RUROZUD", " %1"},
    {kWordListBatchName.data(), "qdlist", "QDLIST", " %1 %2"},
    {kUtilityBatchName.data(), "qdutil", "QDUTIL", nullptr},
};

// The lookup compares the exact spelling, case included. An unknown name gives null, which both
// forms turn into an empty text.
const Command* command_of(std::string_view file) {
    for (const Command& c : kCommands)
        if (file == c.file) return &c;
    return nullptr;
}

// Creates (or overwrites) a file and writes all of it; a short write is a failure.
qd::Status write_whole(qd::FrameState& fs, const std::string& name, const std::string& bytes) {
    qd::OpenFile h;
    qd::Status st = qd::fl_create(fs, name, 0, h);
    if (st != qd::kStatusOk) return st;
    size_t done = 0;
    while (done < bytes.size() && st == qd::kStatusOk) {
        // The count of one write is a 16-bit number, so longer text goes out in pieces of at most
        // 32768 bytes: 40000 bytes are written as 32768 and then 7232.
        uint16_t chunk = static_cast<uint16_t>(std::min<size_t>(bytes.size() - done, 0x8000));
        uint16_t written = 0;
        st = qd::fl_write(fs, h, bytes.data() + done, chunk, written);
        // DOS reports a full disk as a successful write of fewer bytes. Making it an error here
        // also ends the loop, which could otherwise go on without progress.
        if (st == qd::kStatusOk && written != chunk) st = qd::status_from_dos(dos::kDiskFull);
        done += written;
    }
    qd::Status closed = h.close();
    // The file is closed even after a failed write, and the write's status, the earlier cause,
    // wins over that of the close.
    return st != qd::kStatusOk ? st : closed;
}

// Buffered stream output in byte mode: straight to the DOS services, without
// the file layer's bell and prompt.
qd::Status stream_write(const std::string& name, const std::string& bytes) {
    dos::Handle h = 0;
    uint16_t err = dos::create_file(name, 0, h);
    if (err != dos::kOk) return qd::status_from_dos(err);
    uint16_t written = 0;
    err = dos::write_file(h, bytes.data(), static_cast<uint16_t>(bytes.size()), written);
    if (err == dos::kOk && written != bytes.size()) err = dos::kDiskFull;
    // The close comes before any return, so a failed write does not leave the handle open; its
    // error counts only when the write itself went well.
    uint16_t closed = dos::close_file(h);
    if (err == dos::kOk) err = closed;
    return err == dos::kOk ? qd::kStatusOk : qd::status_from_dos(err);
}

void show_progress(qd::FrameState& fs, const BatchProgress* progress, const std::string& name) {
    if (progress == nullptr) return;
    std::string text = progress->status_text + " " + name;
    qd::decisions_of(fs).tell_progress(fs, text);
}

// Goes through all the names even after a failure, so one unwritable file does not cost the list
// its others. The result is the first failure, not the last. Only variant L shows progress, and it
// does so before the file is created.
qd::Status write_set(qd::FrameState& fs, const std::string& dir, Variant v, bool full,
                     std::string_view p, std::string_view i, const BatchProgress* progress) {
    qd::Status first_failure = qd::kStatusOk;
    for (const char* file : kBatchFileNames) {
        std::string name = with_backslash(dir) + file;
        std::string bytes = full ? full_form(v, file, p, i) : short_form(v, file, p);
        qd::Status st;
        if (v == Variant::L) {
            show_progress(fs, progress, name);
            st = stream_write(name, bytes);
        } else {
            st = write_whole(fs, name, bytes);
        }
        if (st != qd::kStatusOk && first_failure == qd::kStatusOk) first_failure = st;
    }
    return first_failure;
}

}  // namespace

std::string full_form(Variant v, std::string_view file, std::string_view p_in, std::string_view i_in) {
    const Command* c = command_of(file);
    if (c == nullptr) return {};
    std::string p = without_backslash(p_in), i = without_backslash(i_in);
    std::string ps = with_backslash(p), is = with_backslash(i);
    bool l = v == Variant::L;
    // The utility is started by its full path, so it needs no change of directory and no way back:
    // one line such as "c:\qd\QDUTIL d:\idx", without a line end in either variant.
    if (file == kUtilityBatchName)
        return ps + (l ? "qdutil " : "QDUTIL ") + (l ? is : i);
    std::string out = drive_of(p) + "\r\n" + "cd " + p + "\r\n";
    out += l ? c->lower_name : c->upper_name;
    out += " ";
    out += l ? is : i;
    out += c->arguments ? std::string(c->arguments) : " " + ps;
    out += "\r\n";
    out += drive_of(i) + "\r\n" + "cd " + i;
    if (!l) out += "\r\n";
    return out;
}

std::string short_form(Variant v, std::string_view file, std::string_view p_in) {
    const Command* c = command_of(file);
    if (c == nullptr) return {};
    std::string ps = with_backslash(p_in);
    bool l = v == Variant::L;
    std::string out = l ? c->lower_name : c->upper_name;
    out += " " + ps;
    if (file == kUtilityBatchName) return out;
    out += c->arguments ? std::string(c->arguments) : " " + ps;
    // Variant U ends only the search line; variant L ends every line but qdu.bat's.
    if (l || file == kSearchBatchName) out += "\r\n";
    return out;
}

std::string search_line_program_dir(std::string_view bytes, size_t limit) {
    // The limit is applied before the search, so a directory name that crosses it comes back cut,
    // and one that lies behind it comes back empty.
    bytes = bytes.substr(0, std::min(limit, bytes.size()));
    size_t pos = 0;
    // CR LF, a lone CR and a lone LF each count as one line end.
    auto skip_line = [&] {
        while (pos < bytes.size() && bytes[pos] != '\r' && bytes[pos] != '\n') ++pos;
        if (pos < bytes.size() && bytes[pos] == '\r') ++pos;
        if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
    };
    // Passes one blank after the word but stops in front of a line end or Ctrl-Z. A line with
    // fewer than three words therefore gives an empty directory and not a word of the next line.
    auto skip_word = [&] {
        while (pos < bytes.size() && bytes[pos] != ' ' && bytes[pos] != '\r' && bytes[pos] != '\n' &&
               bytes[pos] != kCtrlZ)
            ++pos;
        if (pos < bytes.size() && bytes[pos] == ' ') ++pos;
    };
    // A colon as second byte marks the drive line of the full form, so that line and the cd line
    // are passed over. The short form starts with the command, "qdsearch" for instance, and is
    // read from its first byte.
    if (bytes.size() >= 2 && bytes[1] == ':') {
        skip_line();
        skip_line();
    }
    skip_word();   // the search command
    skip_word();   // the index list path
    std::string dir;
    while (pos < bytes.size() && bytes[pos] != ' ' && bytes[pos] != '\r' && bytes[pos] != '\n' &&
           bytes[pos] != kCtrlZ)
        dir += bytes[pos++];
    return dir;
}

qd::Status write_full_form_l(qd::FrameState& fs, std::string_view p, std::string_view i,
                             const BatchProgress* progress) {
    return write_set(fs, without_backslash(i), Variant::L, true, p, i, progress);
}

qd::Status write_short_form_l(qd::FrameState& fs, std::string_view p) {
    return write_set(fs, without_backslash(p), Variant::L, false, p, p, nullptr);
}

namespace {

// Changes the first character only: "c:\idx" with N "e:\qd" becomes "e:\idx". An empty line or an
// empty N leaves the line as it is.
std::string with_drive_of(std::string line, const std::string& n) {
    if (!line.empty() && !n.empty()) line[0] = n[0];
    return line;
}

}  // namespace

qd::Status rewrite_batch_files(qd::FrameState& fs, std::string p, std::string o, std::string n,
                               int kind) {
    o = without_backslash(lower_ascii(o));
    p = without_backslash(lower_ascii(p));
    n = without_backslash(n);
    // Directories, not spellings: the moved list may be the programs' own
    // however the callers spell the two.
    if (same_directory(with_backslash(p), with_backslash(o))) p = n;

    // The whole register: lines past the first 1024 bytes are index lists too,
    // and the rewritten register must not lose them.
    std::string old_bytes;
    qd::Status st = read_register_bytes(fs, p, old_bytes);
    if (st != qd::kStatusOk) {
        qd::decisions_of(fs).tell_file_error(fs, qd::kFileMissingOrDamaged, qd::file_in(p, kIndexRegisterName), false);
        return st;
    }
    std::vector<std::string> lines = register_lines(old_bytes);

    std::string new_bytes;
    for (const std::string& raw : lines) {
        // Register lines are compared in lower case with one trailing backslash, the shape O is
        // brought to as well, so case and a lacking backslash do not hide the moved list.
        std::string line = with_backslash(lower_ascii(raw));
        if (kind == 2) line = with_drive_of(line, n);
        new_bytes += (line == o + "\\" ? n + "\\" : line) + "\r\n";
    }
    st = replace_register(fs, p, new_bytes);
    if (st != qd::kStatusOk) {
        qd::decisions_of(fs).tell_file_error(fs, qd::kFileNotSaved, qd::file_in(p, kIndexRegisterName), false);
        return st;
    }

    // In the program directory itself, the other lists' batch files still name the old place, so
    // every set is renewed. Otherwise the program directory stays as it was and only N's set
    // changes.
    const bool in_program_dir = same_directory(with_backslash(n), with_backslash(p));
    if (in_program_dir) {
        for (const std::string& raw : lines) {
            std::string r = without_backslash(lower_ascii(raw));
            if (kind == 2) r = with_drive_of(r, n);
            if (r == o) continue;
            dos::FindData fd;
            qd::fl_find_first(fs, r, dos::kAttrDirectory, fd);   // result not used
            write_set(fs, r, Variant::U, true, p, r, nullptr);
        }
    } else {
        st = write_set(fs, n, Variant::U, true, p, n, nullptr);
    }
    // This must follow the loop: if the register also has a line for N, the loop has just written
    // the full form there, and the short form has to be the one that stays.
    if (in_program_dir) st = write_set(fs, n, Variant::U, false, n, n, nullptr);
    // N's own set decides: a caller that goes on (a move deleting the
    // source) must not leave the list with batch files cut short.
    return st;
}

}  // namespace qd::store
