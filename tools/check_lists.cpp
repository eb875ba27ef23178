// The maintenance and set-up files: the directory table, the file register,
// the users list, the batch files with the index-list register, the screen
// texts and the terminal profile.
#include <algorithm>
#include <map>
#include <memory>

#include "core/dos_path.h"
#include "core/file_names.h"
#include "store/file_register.h"
#include "platform/dos.h"
#include "store/batch_files.h"
#include "store/directory_table.h"
#include "store/index_register.h"
#include "store/locate.h"
#include "store/paths.h"
#include "store/users_file.h"
#include "tools/check_context.h"
#include "ui/terminal_profile.h"
#include "ui/text_table.h"
#include "ui/ui_state.h"
#include "users/names.h"

namespace qd::tools {

namespace {

constexpr size_t kTableMax = 0x20000;   // more than 16-bit offsets reach: the excess is reported
// The highest line of the screen text file that a screen of the utility
// shows (line 523, which the install-mode prompt asks for, lies beyond the
// table's 512 lines and is always missing).
constexpr int kHighestScreenTextLine = 386;

// An empty path does not count as blanked: the path must hold at least one character, and spaces
// alone.
bool blanked(const store::DirectoryEntry& e) {
    return !e.path.empty() && e.path.find_first_not_of(' ') == std::string::npos;
}

// One trailing '\' dropped, but the root "\" alone kept: the batch forms and
// the comparison take a program directory "\" as a directory, not as none.
std::string without_backslash(std::string s) {
    // "C:\QD\" gives "C:\QD", while "\" fails the size test and stays, so an empty result still
    // means that no directory is known.
    if (s.size() > 1 && s.back() == '\\') s.pop_back();
    return s;
}

}  // namespace

// Walks qd4.qdx piece by piece and leaves its entries in ctx.entries under their offsets in the
// whole file. The register and document checks look those offsets up, so this check has to run
// before them.
void check_directory_table(CheckContext& ctx) {
    const std::string file(kDirectoryTableName);
    std::string bytes;
    Got got = ctx.read(file, kTableMax, bytes);
    if (got == Got::kMissing) {
        ctx.note("directory-table.missing", file, "missing");
        return;
    }
    if (got != Got::kRead) return;
    // Set before decoding: a damaged table still counts as present, and the entries ahead of the
    // damage stay usable for the register's pointers.
    ctx.have_table = true;
    // The table ends at a zero length byte for the drive-letter rewrite; what
    // follows such an end mark is walked as well, since register records may
    // point into it.
    size_t pos = 0, after_mark = 0, blank = 0;
    // Holds the offset of the first end mark plus one, so that 0 can mean none seen. A mark at
    // offset 40 is kept as 41 and reported as 40.
    uint32_t end_mark = 0;
    // The decoder sees the bytes from pos on and gives offsets relative to them; adding pos turns
    // them back into file offsets. With pos 41, an entry at offset 0 of its piece lies at 41.
    while (pos < bytes.size()) {
        std::vector<store::DirectoryEntry> piece;
        bool clean = store::decode_directory_table(std::string_view(bytes).substr(pos), piece);
        size_t end = pos;
        for (store::DirectoryEntry& e : piece) {
            size_t at = pos + e.offset;
            // An entry takes two bytes besides its path and label: a path of 8 bytes and a label
            // of 5 at offset 0 end at 15, where the next entry or the end mark stands.
            end = at + 2 + e.path.size() + e.label.size();
            // Tested before the cast below, which would turn 65536 into 0 and make this entry pass
            // for the one at the start of the table. Setting end to its start makes the finding
            // after the loop name the right offset.
            if (at > 0xFFFF) {
                clean = false;
                end = at;
                break;
            }
            e.offset = static_cast<uint16_t>(at);
            // Blanked entries are counted and their labels left alone. The casts in the label test
            // matter where char is signed: bytes from 128 up, ordinary characters of code page
            // 437, would otherwise be negative and pass for control bytes.
            if (blanked(e)) ++blank;
            else if (!std::all_of(e.label.begin(), e.label.end(),
                                  [](char c) { return static_cast<uint8_t>(c) >= 32 && static_cast<uint8_t>(c) != 127; }))
                ctx.finding("directory-table.label", file, "the label of " + e.path + " (entry at offset " + number(at) +
                                      ") holds a control byte, which menu A never takes and no screen can show");
            // Entries of the first piece are read while end_mark is still 0, so this counts those
            // of later pieces, blanked ones included.
            if (end_mark) ++after_mark;
            ctx.entries.push_back(std::move(e));
        }
        // Here end is where the last accepted entry stopped, hence the start of the one that
        // failed. The walk ends after this one finding, because the start of a further entry can
        // no longer be known.
        if (!clean) {
            if (end > 0xFFFF)
                ctx.finding("directory-table.entry", file, "the entry at offset " + number(end) +
                                      " starts beyond 65535, where no register record can point");
            else
                ctx.finding("directory-table.past-end", file, "the entry at offset " + number(end) + " runs past the end of the file (" +
                                      number(bytes.size()) + " bytes)");
            break;
        }
        if (end >= bytes.size()) break;
        // Later marks leave the value as it is: the drive-letter rewrite stops at the first one.
        if (!end_mark) end_mark = static_cast<uint32_t>(end) + 1;
        // Moves on by at least one byte even when a piece held no entry, so a run of zero bytes
        // cannot hold the loop.
        pos = end + 1;   // past the zero length byte
    }
    if (after_mark)
        ctx.note("directory-table.after-end-mark", file, number(after_mark) + " entries follow the end mark at offset " + number(end_mark - 1) +
                           "; rewriting the drive letters keeps only those before it");
    ctx.note("directory-table.entries", file, number(ctx.entries.size()) + " entries, " + number(blank) + " of them blanked");
}

// Needs fil_exist from the control record and the entries of the directory table, so it runs after
// both checks. It fills ctx.present, from which the document check takes its files.
void check_file_register(CheckContext& ctx) {
    if (!ctx.have_record) return;
    const std::string file(kFileRegisterName);
    const size_t rs = store::kRegisterRecordSize;
    // With records of 21 bytes, a fil_exist of 100 asks for 2100 bytes. Even 65535 records come to
    // 1376235, well inside 32 bits.
    const uint32_t wanted = static_cast<uint32_t>(ctx.fil_exist) * rs;
    std::string bytes;
    Got got = ctx.read(file, wanted, bytes);
    if (got == Got::kMissing) {
        if (ctx.fil_exist) ctx.finding("register.missing", file, "missing, but fil_exist counts " + number(ctx.fil_exist) + " files");
        else ctx.note("register.missing-unused", file, "missing; fil_exist is 0, so nothing reads it");
        return;
    }
    if (got != Got::kRead) return;
    // The read above stops at wanted bytes, so a longer file shows only in the size the directory
    // gives.
    Found f = ctx.find(file);
    // A short register is still walked below as far as its bytes hold records. The four-byte file
    // exempted from the trailing note is accepted only while fil_exist is 0.
    if (bytes.size() < wanted)
        ctx.finding("register.short", file, "holds " + number(f.size) + " bytes, too few for the " + number(ctx.fil_exist) +
                              " records of 21 bytes that fil_exist counts in qd1.qdx");
    else if (f.size > wanted && !(ctx.fil_exist == 0 && f.size == 4))
        ctx.note("register.trailing", file, "holds " + number(f.size - wanted) + " bytes after the " + number(ctx.fil_exist) +
                           " records fil_exist counts; they are never read");

    // Keyed by the exact start of an entry, so a pointer into the middle of one is not found and
    // gets reported.
    std::map<uint16_t, bool> entry_at;   // offset -> blanked
    for (const store::DirectoryEntry& e : ctx.entries) entry_at[e.offset] = blanked(e);
    Capped lengths{ctx, "register.name-length", file}, pointers{ctx, "register.directory-pointer", file};
    size_t present = 0, removed = 0;
    store::RegisterBytes raw;
    // k is wider than fil_exist on purpose: a 16-bit counter would wrap from 65535 to 0 and the
    // loop would not end. Records count from 1, and k is the file number shown to the user.
    for (uint32_t k = 1; k <= ctx.fil_exist && store::register_record_at(bytes, static_cast<uint16_t>(k), raw); ++k) {
        const uint8_t length = store::stored_name_length(raw);
        // The length is judged on the raw bytes before the record is decoded. A record that fails
        // is counted neither as present nor as removed, so the two counts of the note can add up
        // to less than fil_exist.
        if (length > store::kRegisterNameMax) {
            lengths.add("record " + number(k) + ": name length " + number(length) + ", at most 13");
            continue;
        }
        store::RegisterRecord rec = store::decode_register_record(raw);
        // A removal mark leaves before the pointer test, so its directory is not judged.
        if (rec.removed()) {
            ++removed;
            continue;
        }
        ++present;
        // Added before the pointer is judged, so files with a bad pointer are in the list too; the
        // document check skips those whose entry it cannot find and relies on the finding made
        // here.
        ctx.present.push_back({static_cast<uint16_t>(k), rec.name, rec.directory});
        auto e = entry_at.find(rec.directory);
        std::string which = "record " + number(k) + " (" + rec.name + "): directory " + number(rec.directory);
        if (!ctx.have_table) pointers.add(which + ", but there is no qd4.qdx");
        else if (e == entry_at.end()) pointers.add(which + " is not the start of an entry of qd4.qdx");
        else if (e->second) pointers.add(which + " is a blanked entry of qd4.qdx");
    }
    lengths.finish("records with a name length over 13");
    pointers.finish("records pointing outside the directory table");
    ctx.note("register.counts", file, number(present) + " present files, " + number(removed) + " removal marks; files_removed is " +
                       number(store::cr_get(ctx.record, store::Cw::files_removed)));
}

// Depends on the state found earlier, since a stopped replacement of the users list decides which
// file is read and whether a missing one is a finding. ctx.users may be relied on only when
// have_users is set.
void check_users(CheckContext& ctx) {
    const bool stopped_change = ctx.state == store::kStateUsersReplacing;
    std::string file(qd::kUsersFileName);
    // A stopped change whose old list is gone: its copy is what the next start keeps.
    if (stopped_change && !ctx.find(file).exists && ctx.find(kUsersReplacementName).exists)
        file = std::string(kUsersReplacementName);
    std::string bytes;
    Got got = ctx.read(file, 0x10000, bytes);
    if (got == Got::kMissing) {
        if (!stopped_change) ctx.finding("users.missing", file, "missing: the users list; the utility cannot start");
        return;
    }
    if (got != Got::kRead) return;
    std::string why;
    // A list that does not decode ends the check here with the decoder's reason; have_users stays
    // false, and groups and administrator are not judged.
    if (!store::decode_users_file(bytes, ctx.users, why)) {
        ctx.finding("users.damaged", file, "damaged: " + why);
        return;
    }
    ctx.have_users = true;
    Capped groups{ctx, "users.group", file};
    const size_t count = ctx.users.groups.size();
    for (const store::UserEntry& u : ctx.users.users)
        for (uint8_t g : u.groups)
            if (g == 0 || g > count)
                groups.add("user " + u.name + ": group number " + number(g) + ", but the list has " +
                           number(count) + " groups");
    groups.finish("group numbers");
    // Names are matched by users::same_name, not byte for byte, so this check follows the same
    // rule as the users module.
    bool listed = std::any_of(ctx.users.users.begin(), ctx.users.users.end(),
                              [&](const store::UserEntry& u) { return users::same_name(u.name, ctx.users.administrator); });
    if (!listed)
        ctx.finding("users.administrator", file, "the administrator " + ctx.users.administrator +
                              " is not among the users: the utility refuses to start");
    ctx.note("users.summary", file, "administrator " + ctx.users.administrator + ", " + number(ctx.users.users.size()) + " users, " +
                       number(count) + " groups");
}

// Works in three steps: the search batch file yields the program directory, the other batch files
// are compared with forms built from it, and the index-list register is read there. Without a
// known program directory the last step is left out and the second reports missing files only.
void check_batch_files(CheckContext& ctx) {
    const std::string qds(kSearchBatchName);
    std::string bytes;
    Got got = ctx.read(qds, 0x10000, bytes);
    if (got == Got::kMissing) {
        ctx.finding("batch.qds-missing", qds, "missing: it names the program directory, where the activity file lies");
    } else if (got == Got::kRead) {
        store::SearchLineReader r;
        store::search_line_feed(r, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        std::string dir;
        if (store::search_line_finish(r, dir) != kStatusOk) {
            ctx.finding("batch.no-search-line", qds, "no search line: it names no program directory");
        } else {
            // The move, sub-index-list and delete screens find the same word by position.
            std::string by_position = store::search_line_program_dir(bytes, 300);
            // Case and one trailing backslash are set aside first, so "C:\QD\" and "c:\qd" agree
            // and only a real difference between the two ways of reading is reported.
            if (lower_ascii(without_backslash(by_position)) != lower_ascii(without_backslash(dir)))
                ctx.finding("batch.search-command", qds, "its search line names the program directory " + dir + " by its command, but " +
                                     by_position + " by position");
            // program_dir is set only for a directory that exists; otherwise it stays empty, which
            // later code takes as unknown.
            if (!directory_exists(dir)) ctx.finding("batch.program-directory-missing", qds, "names the program directory " + dir + ", which does not exist");
            else ctx.program_dir = directory_form(dir);
        }
    }
    // The other four have no reader in this system; they are compared with
    // the forms its writers produce.
    const std::string p = ctx.program_dir.empty() ? std::string() : without_backslash(ctx.program_dir);
    const std::string i = without_backslash(ctx.dir);
    for (const char* f : qd::kBatchFileNames) {
        std::string name(f);
        if (name == qds) continue;
        std::string b;
        got = ctx.read(name, 0x10000, b);
        if (got == Got::kMissing) {
            ctx.note("batch.missing", name, "missing");
            continue;
        }
        // A missing file has been noted by now, whether or not the program directory is known; the
        // comparison needs both the bytes and that directory.
        if (got != Got::kRead || p.empty()) continue;
        // The whole file is compared apart from case, against the full and the short form of both
        // variants. One extra space is enough to make it an unknown form.
        std::string have = lower_ascii(b);
        bool known = false;
        for (store::Variant v : {store::Variant::L, store::Variant::U}) {
            known = known || have == lower_ascii(store::full_form(v, name, p, i)) ||
                    have == lower_ascii(store::short_form(v, name, p));
        }
        if (!known) ctx.note("batch.unknown-form", name, "not one of the forms the suite writes for this index list and program directory");
    }
    if (ctx.program_dir.empty()) return;
    const std::string reg = ctx.program_dir + std::string(kIndexRegisterName);
    std::string rb;
    // One byte more than the maximum is asked for, so that a register of exactly kRegisterMax
    // bytes can be told from a longer one without reading all of it.
    got = ctx.read(reg, store::kRegisterMax + 1, rb, true);
    if (got == Got::kMissing) {
        ctx.note("index-register.missing", reg, "missing: the index-list register");
        return;
    }
    if (got != Got::kRead) return;
    if (rb.size() > store::kRegisterMax) {
        ctx.finding("index-register.too-long", reg, "holds more than " + number(store::kRegisterMax) +
                             " bytes: the utility refuses to read or rewrite it");
        return;
    }
    bool self = false;
    size_t n = 0;
    for (const std::string& line : store::register_lines(rb)) {
        ++n;
        std::string d = directory_form(line);
        // Both sides go through register_key, because the line in the register and ctx.dir may
        // spell the same directory differently.
        if (store::register_key(line) == store::register_key(ctx.dir)) self = true;
        // A line naming no directory is a finding; a directory without a terminal profile is a
        // note. The profile is looked up by its full name, since d lies outside the list being
        // checked.
        if (!directory_exists(d)) ctx.finding("index-register.missing-directory", reg, "line " + number(n) + " names " + line + ", which does not exist");
        else if (!ctx.find(d + std::string(kTerminalProfileName), true).exists)
            ctx.note("index-register.no-list", reg, "line " + number(n) + " names " + line + ", which holds no index list");
    }
    if (!self) ctx.note("index-register.not-named", reg, "does not name this index list");
}

// The text goes through the utility's own loading and scanning, so the line count is the one its
// screens work with. Apart from the size finding, one result is reported: the first case of the
// chain that fits.
void check_screen_texts(CheckContext& ctx) {
    const std::string file(kScreenTextName);
    std::string bytes;
    Got got = ctx.read(file, ui::kLoadedTextMax, bytes);
    if (got == Got::kMissing) {
        ctx.finding("screen-texts.missing", file, "missing: the screen texts; the utility cannot start");
        return;
    }
    if (got != Got::kRead) return;
    Found f = ctx.find(file);
    if (f.size > ui::kLoadedTextMax)
        ctx.finding("screen-texts.too-long", file, "holds " + number(f.size) + " bytes; only the first " + number(ui::kLoadedTextMax) +
                              " are loaded");
    // Taken from the raw bytes, before loaded_text prepares them. An empty file has no line end
    // either, so the chain must ask for empty first, and for both before the plain line count,
    // which would give a less exact cause.
    const bool empty = bytes.empty(), no_line_end = bytes.find_first_of("\r\n") == std::string::npos;
    const std::string text = ui::loaded_text(bytes);
    ui::TextTable table;
    if (ui::scan_text(table, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size())) ==
        ui::IndexResult::kTooManyLines)
        ctx.finding("screen-texts.too-many-lines", file, "more than 512 lines: the utility stops when it loads the 513th");
    else if (empty)
        ctx.finding("screen-texts.empty", file, "empty: every screen text of the utility shows as " + std::string(ui::kMissingLine));
    else if (no_line_end)
        ctx.finding("screen-texts.no-line-end", file, "no line end: the file is one line, and every screen text after line 1 shows as " +
                              std::string(ui::kMissingLine));
    else if (table.line_count < kHighestScreenTextLine)
        ctx.finding("screen-texts.lines", file, number(static_cast<uint64_t>(table.line_count)) +
                              " lines as the utility loads it; its screens use lines up to " +
                              number(kHighestScreenTextLine) + ", and those after line " +
                              number(static_cast<uint64_t>(table.line_count)) + " show as " +
                              std::string(ui::kMissingLine));
    else
        ctx.note("screen-texts.line-count", file, number(static_cast<uint64_t>(table.line_count)) + " lines");
}

// A missing profile adds no line here. One that is there is judged by the utility's own parser, on
// no more bytes than the utility reads.
void check_terminal_profile(CheckContext& ctx) {
    const std::string file(kTerminalProfileName);
    std::string bytes;
    if (ctx.read(file, ui::kProfileBytes, bytes) != Got::kRead) return;
    Found f = ctx.find(file);
    // The parser writes into a whole UiState, so it gets a scratch one that is dropped at the end;
    // only its verdict is used.
    auto ui_state = std::make_unique<ui::UiState>();
    ui::TerminalProfile& profile = ui_state->profile;
    // The read limit of kProfileBytes is what bounds this copy into the profile's buffer; raising
    // one without the other would overrun it.
    std::copy(bytes.begin(), bytes.end(), profile.bytes);
    profile.length = static_cast<uint16_t>(bytes.size());
    if (!ui::parse_profile_bytes(profile, *ui_state))
        ctx.finding("terminal-profile.damaged", file, "holds " + number(f.size) + " bytes without 30 lines and the four delimited fields of "
                          "its end: the utility uses the PC display instead");
    else if (f.size > ui::kProfileBytes)
        ctx.note("terminal-profile.trailing", file, "holds " + number(f.size) + " bytes; only the first " + number(ui::kProfileBytes) + " are read");
}

}  // namespace qd::tools
