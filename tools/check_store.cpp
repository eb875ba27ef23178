// The store's files: the state letter, the control record, the removal list
// of a stopped removal, the activity file and the numbered families.
#include <algorithm>
#include <set>

#include "core/dos_path.h"
#include "core/file_names.h"
#include "core/frame_state.h"
#include "maintenance/move_index_list.h"
#include "platform/dos.h"
#include "store/activity.h"
#include "store/control_record.h"
#include "store/file_set.h"
#include "store/locate.h"
#include "store/paths.h"
#include "store/removal.h"
#include "store/state_letter.h"
#include "tools/check_context.h"

namespace qd::tools {

namespace {


// Joins the names with ", " and puts no separator before the first, so one name comes back
// unchanged and an empty list gives an empty string.
std::string word_list(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names) s += (s.empty() ? "" : ", ") + n;
    return s;
}

// Gives the wording for a registered program code, or null for a code outside the list.
// check_activity turns that null into a finding, and it skips idle slots before it asks, so the
// idle code needs no case here.
const char* program_of(uint16_t code) {
    switch (code) {
    case store::kCodeIndexing: return "the indexing program";
    case store::kCodeSearch: return "the search program";
    case store::kCodeCleaning: return "the clean-up program";
    case store::kCodeListing: return "the word-list program";
    case store::kCodeUtility: return "the utility";
    case store::kCodeOther: return "another program of the suite";
    default: return nullptr;
    }
}

// The set-up values the configuration screens keep in the control record,
// with the values they give them.
struct SetUpValue {
    // The control word to test. check_control_record also uses its numeric value as the index into
    // kControlWordNames, so that table has to keep the order of store::Cw.
    store::Cw field;
    // True when the value is one the screens give. The lambdas capture nothing and so convert to
    // plain function pointers.
    bool (*holds)(uint16_t);
    // The rule in words, printed after the value that broke it. It has to be changed together with
    // the predicate beside it.
    const char* what;
};
// The values are unsigned, so a switch needs only the upper bound. For memsiz 16, 20 and 64 pass,
// while 18 fails the step of 4 and 68 the upper limit.
const SetUpValue kSetUpValues[] = {
    {store::Cw::fnop, [](uint16_t v) { return v <= 1; }, "the switch is 0 or 1"},
    {store::Cw::memsiz, [](uint16_t v) { return v >= 16 && v <= 64 && v % 4 == 0; },
     "the memory size is 16 to 64 K in steps of 4"},
    {store::Cw::wordwrap, [](uint16_t v) { return v >= 80 && v <= 255; }, "the line width is 80 to 255"},
    {store::Cw::dispmode, [](uint16_t v) { return v >= 1 && v <= 3; }, "the display mode is 1, 2 or 3"},
};

}  // namespace

// Finds the state letter and stores it with its state in ctx, where check_removal_list reads the
// state again, so this has to run before it. The letter is explained together with the files that
// lie beside it: the removal list and the two users files tell how far a stopped change had come.
void check_state(CheckContext& ctx) {
    std::vector<std::string> names;
    std::vector<char> letters;
    dos::FindData fd;
    // The loop ends at the first result other than kOk, so a search that fails midway looks the
    // same as one that has run out of files.
    for (uint16_t err = dos::find_first(ctx.path_of(kStateFilePattern), 0, fd); err == dos::kOk; err = dos::find_next(fd)) {
        char c = 0;
        // The pattern can match names that carry no state letter; they count neither as a state
        // file nor towards the finding for several.
        if (!store::state_letter_of(fd.name, c)) continue;
        names.push_back(lower_ascii(fd.name));
        letters.push_back(c);
    }
    if (letters.empty()) {
        ctx.finding("state.missing", std::string(kStateFileLabel), "no state file: no program of the suite works on an index list without one");
        return;
    }
    // Several state files do not end the check: the first one found is still explained below.
    if (letters.size() > 1)
        ctx.finding("state.several", std::string(kStateFileLabel), number(letters.size()) + " state files (" + word_list(names) +
                                    "); there must be one, and the first the directory search returns counts");
    // The letters stay in the order the directory search returned them. Sorting them for a tidier
    // message would change which letter counts.
    ctx.letter = letters.front();
    ctx.state = store::state_of_letter(ctx.letter).state;
    // The name is built again from the letter in lower case, so the findings show one spelling
    // however the directory holds it.
    std::string file = state_file_name(lower_ascii(ctx.letter));
    const bool list = ctx.find(kRemovalListName).exists;
    const bool users = ctx.find(qd::kUsersFileName).exists;
    const bool users_copy = ctx.find(kUsersReplacementName).exists;
    // A change whose run is still there holds its sign of life: the removal
    // its list, the users list's replacement the state file.
    if (store::removal_stopped(ctx.state) && store::removal_list_held(ctx.dir)) {
        // The return leaves out the leftover notes below as well: while another run holds the
        // list, its files are in use and say nothing about a stopped change.
        ctx.under_way("state.removal-under-way", file, "another run's removal is under way (it holds " +
                                                           std::string(kRemovalListName) + ")");
        return;
    }
    // The hold is asked only in this state. In other states a held state file does not end the
    // check here; check_move_record, for one, reads the same hold as a move under way.
    if (ctx.state == store::kStateUsersReplacing && store::state_file_held(ctx.dir)) {
        ctx.under_way("state.users-under-way", file, "another run's change of the users list is under way (it holds " +
                                                         file + ")");
        return;
    }
    // The free state reports nothing itself but still goes on to the leftover checks after the
    // switch. States without a case of their own are reported by their letter as another program's
    // change.
    switch (ctx.state) {
    case store::kStateFree: break;
    case store::kStateRemovalMarking:
        ctx.finding("state.removal-stopped-marking", file, list ? "a removal was stopped while marking its files; the next start of the utility "
                                 "marks the files of qdutmp.qdx again and finishes it"
                               : "a removal was stopped while marking its files and left no removal list; the "
                                 "next start of the utility marks nothing and finishes it");
        break;
    case store::kStateRemovalMarked:
        ctx.finding("state.removal-stopped-marked", file, std::string("a removal was stopped after its marks were written; the next start of the "
                                      "utility ") +
                              (list ? "deletes qdutmp.qdx and finishes it" : "finishes it"));
        break;
    case store::kStateUsersReplacing:
        // The two files show which step was reached. Both present: the old list is still in place.
        // Only the replacement: the old list is gone and the new one not yet renamed. Only the
        // users list: the new one is in place and just the letter is left to switch. Neither:
        // nothing remains to finish from.
        if (users_copy && users)
            ctx.finding("state.users-stopped-before", file, "a change of the users list was stopped before the new list was put in place; the "
                              "next start of the utility drops qd12tpd.qdx and keeps qd12.qdx");
        else if (users_copy)
            ctx.finding("state.users-stopped-between", file, "a change of the users list was stopped between its two steps; the next start of "
                              "the utility puts qd12tpd.qdx in the place of qd12.qdx");
        else if (users)
            ctx.finding("state.users-stopped-after", file, "a change of the users list was stopped after the new list was in place; the next "
                              "start of the utility switches the letter back");
        else
            ctx.finding("state.users-stopped-lost", file, "a change of the users list was stopped, and neither qd12.qdx nor qd12tpd.qdx is "
                              "there: the users list is lost");
        break;
    case store::kStateCleanupOtherPath:
    case store::kStateCleanupStopped:
    case store::kStateCleanupReadable:
        ctx.finding("state.cleanup-stopped", file, "the clean-up program was stopped; it must be run again");
        break;
    case store::kStateReadable:
        ctx.note("state.readable", file, "state b: another program of the suite works on the index list; lists may be read");
        break;
    default:
        ctx.note("state.other-program", file, std::string("state ") + store::letter_of_state(ctx.state) +
                           ": another program of the suite is changing the index list");
    }
    // In a stopped removal the list and the count belong to the work still to be finished. Only in
    // the other states are they leftovers, which is why these are notes and not findings.
    if (!store::removal_stopped(ctx.state)) {
        if (list)
            ctx.note("removal.leftover-list", std::string(kRemovalListName),
                     "left from a removal that ended before it began; the next removal writes it anew");
        if (ctx.find(kRemovalCountName).exists)
            ctx.note("removal.leftover-count", std::string(kRemovalCountName), "left from a removal that ended before it began");
    }
    // While the users list is being replaced this file is part of the change and the switch above
    // has dealt with it; in other states it is a leftover.
    if (ctx.state != store::kStateUsersReplacing && users_copy)
        ctx.note("users.leftover-replacement", std::string(kUsersReplacementName), "left from a change of the users list; nothing reads it");
}

// Loads the control record into ctx and judges its values. check_removal_list compares against the
// fil_exist set here, and check_sharing reads the network mode from the record, so this has to run
// before both.
void check_control_record(CheckContext& ctx) {
    const std::string file(kControlRecordName);
    std::string bytes;
    Got got = ctx.read(file, store::kControlRecordSize + 1, bytes);
    if (got == Got::kMissing) {
        ctx.finding("control-record.missing", file, "missing: the control record; the utility cannot start");
        return;
    }
    // Other outcomes of the read end the check without a finding from here, and have_record is not
    // set.
    if (got != Got::kRead) return;
    // A short record is told by the bytes read, a long one by the size of the file itself, as the
    // read asks for just one byte more than the record.
    Found f = ctx.find(file);
    if (bytes.size() < store::kControlRecordSize)
        ctx.finding("control-record.short", file, "holds " + number(bytes.size()) + " bytes; the control record has " +
                              number(store::kControlRecordSize));
    else if (f.size > store::kControlRecordSize)
        ctx.note("control-record.trailing", file, "holds " + number(f.size) + " bytes; only the first " + number(store::kControlRecordSize) +
                           " are the control record");
    // The length is capped at the record's size, so the extra byte that may have been read never
    // reaches the record.
    store::cr_fill(ctx.record, reinterpret_cast<const uint8_t*>(bytes.data()),
                   std::min(bytes.size(), store::kControlRecordSize));
    // Set for a short record too, so the checks that follow also work with what a cut-off file
    // gave.
    ctx.have_record = true;
    ctx.fil_exist = store::cr_get(ctx.record, store::Cw::fil_exist);
    uint16_t rel_no = store::cr_get(ctx.record, store::Cw::rel_no);
    // An unsupported release does not end the check; the set-up values are still judged and the
    // summary still written.
    if (!store::release_supported(ctx.record))
        ctx.finding("control-record.release", file, "rel_no is " + number(rel_no) + ": a format the utility refuses to start with");
    for (const SetUpValue& v : kSetUpValues) {
        uint16_t value = store::cr_get(ctx.record, v.field);
        if (!v.holds(value))
            ctx.finding("control-record.value", file, std::string(store::kControlWordNames[static_cast<size_t>(v.field)]) + " is " +
                                  number(value) + ": " + v.what);
    }
    bool network = (store::cr_get(ctx.record, store::Cw::control_word) & store::kCwNetworkMode) != 0;
    ctx.note("control-record.summary", file, "rel_no " + number(rel_no) + ", fil_exist " + number(ctx.fil_exist) + ", files_removed " +
                       number(store::cr_get(ctx.record, store::Cw::files_removed)) + ", network mode " +
                       (network ? "on" : "off"));
}

// Checks the file numbers that a stopped marking would go through again. It needs the state from
// check_state and fil_exist from check_control_record. In the state after the marks are written
// the list is not looked at, because the next start only deletes it.
void check_removal_list(CheckContext& ctx) {
    if (ctx.state != store::kStateRemovalMarking) return;
    const std::string file(kRemovalListName);
    std::string bytes;
    if (ctx.read(file, store::kRemovalListReadMax, bytes) != Got::kRead) return;
    std::vector<uint16_t> files;
    if (!store::decode_removal_list(bytes, files)) ctx.note("removal.odd-byte", file, "a trailing odd byte, which is not read");
    Capped bad{ctx, "removal.bad-file", file};
    for (size_t i = 0; i < files.size(); ++i) {
        const uint16_t k = files[i];
        // File numbers run from 1 to fil_exist. With fil_exist 10 the entries 1 and 10 pass, while
        // 0 and 11 are reported. The entry's own position is printed counting from 1.
        if (k == 0 || k > ctx.fil_exist)
            bad.add("entry " + number(i + 1) + " names file number " + number(k) + ", but the register has " +
                    number(ctx.fil_exist) + " records: the completion of the removal stops at it at every start");
    }
    bad.finish("entries");
    ctx.note("removal.files", file, number(files.size()) + " files to remove");
}

// Reports each slot of the activity file that is not idle, and notes in ctx when one of them is
// registered for indexing. The slot number is also the index into the users list, which gives the
// user's name when that list has been read.
void check_activity(CheckContext& ctx) {
    if (ctx.program_dir.empty()) return;   // qds.bat names none: reported there
    // The two parts are joined without a separator, so program_dir has to end with its own
    // backslash.
    std::string name = ctx.program_dir + std::string(kActivityFileName);
    // As the registration looks for it: in the program directory, then at
    // the same path on the index list's drive.
    if (!ctx.find(name, true).exists && !ctx.dir.empty() && !name.empty()) {
        std::string other = name;
        other[0] = ctx.dir[0];
        if (ctx.find(other, true).exists) name = other;
    }
    std::string bytes;
    Got got = ctx.read(name, 4u * 0x10000u, bytes, true);
    if (got == Got::kMissing) {
        ctx.finding("activity.missing", name, "missing: the activity file; the utility cannot start");
        return;
    }
    if (got != Got::kRead) return;
    // The division drops an incomplete record at the end, so the loop below visits whole records
    // only; the rest gets its own note.
    size_t slots = bytes.size() / store::kActivityRecordSize;
    if (bytes.size() % store::kActivityRecordSize)
        ctx.note("activity.short-record", name, "the last " + number(bytes.size() % store::kActivityRecordSize) +
                           " bytes are a short record, which reads as a slot beyond the end");
    Capped bad{ctx, "activity.slot", name};
    for (size_t n = 0; n < slots; ++n) {
        store::ActivityRecord rec;
        if (!store::activity_record_at(bytes, static_cast<uint16_t>(n), rec) || rec.code == store::kCodeIdle) continue;
        // Set before the users list is consulted, so an indexing slot counts even when no user
        // belongs to it.
        if (rec.code == store::kCodeIndexing) ctx.indexing_registered = true;
        const char* program = program_of(rec.code);
        if (!program) {
            bad.add("slot " + number(n) + ": program code " + number(rec.code) + ", which no program of the suite writes");
            continue;
        }
        // The bound matters because the activity file can have more slots than the users list has
        // users; such a slot is still reported, only without a name.
        std::string who = ctx.have_users && n < ctx.users.users.size() ? " (" + ctx.users.users[n].name + ")"
                                                                       : " (no user in the users list)";
        ctx.note("activity.running", name, "slot " + number(n) + who + ": " + program + " runs there or ended without leaving");
    }
    bad.finish("slots");
}

// Looks in both numbered families for files beyond the first missing number. The member numbers
// are gathered first and judged afterwards, since the directory search need not return them in
// order.
void check_families(CheckContext& ctx) {
    for (std::string_view pattern : {kDFamilyPattern, kIFamilyPattern}) {
        // A file the pattern finds is member k when its name is the family's
        // name of k; the scan counts members from 1 up to the first gap.
        const std::string stem(pattern.substr(0, pattern.find('*')));
        // The set keeps the numbers sorted, so the findings come in rising order, and a number
        // found twice counts once.
        std::set<uint32_t> members;
        dos::FindData fd;
        for (uint16_t err = dos::find_first(ctx.path_of(pattern), 0, fd); err == dos::kOk; err = dos::find_next(fd)) {
            std::string n = lower_ascii(fd.name);
            // Measures the run of digits after the stem. A name that is digits to its end gives
            // npos, and the subtraction then leaves a huge number, so the limit of 5 drops it too.
            // The limit also keeps std::stoul from overflowing: the largest value is 99999.
            size_t digits = n.find_first_not_of("0123456789", stem.size()) - stem.size();
            if (digits == 0 || digits > 5) continue;
            unsigned k = static_cast<unsigned>(std::stoul(n.substr(stem.size(), digits)));
            // The name is built again from the number and compared, so a file that has the same
            // number in another spelling, or another ending, is not taken for the member.
            if (family_member(pattern, k) == n) members.insert(k);
        }
        // Counts up from 1 while the next number is there. With members 1, 2, 4 and 5 it stops at
        // 2, the gap is 3, and 4 and 5 are reported.
        uint32_t counted = 0;
        while (members.count(counted + 1)) ++counted;
        for (uint32_t m : members)
            if (m > counted + 1)
                ctx.finding("file-set.gap", family_member(pattern, m), "lies after the gap at " + family_member(pattern, counted + 1) +
                                                           ": the file-set scan never counts it");
    }
}

// Tells a running move from a stopped one, and for a stopped one how far it came. The existence
// test comes first because a missing record is the normal case and reports nothing.
void check_move_record(CheckContext& ctx) {
    const std::string file(kMoveRecordName);
    if (!ctx.find(file).exists) return;
    FrameState fs;
    // Read before the hold is tested, because the message about a running move names the target
    // when the record already gives one.
    maintenance::MoveRecord record = maintenance::read_move_record(fs, ctx.dir);
    // The move holds the list's state file while it runs.
    if (store::state_file_held(ctx.dir)) {
        ctx.under_way("move.under-way", file, "another run's move of the index list" +
                                                  (record.present ? " to " + record.target : std::string()) +
                                                  " is under way (it holds the state file)");
        return;
    }
    // The file exists but gives no usable record, so the move stopped while writing it. This has
    // to come before the last finding, which needs the target and the copied mark from the record.
    if (!record.present) {
        ctx.finding("move.stopped-writing", file, "a move of the index list was stopped while it wrote this record: no file has moved yet; "
                          "qdcheck --repair deletes it, or give the move again in menu M");
        return;
    }
    ctx.finding("move.stopped", file, "a move of the index list to " + record.target + " was stopped " +
                          (record.copied ? "after every file had its copy there" : "while it copied the files") +
                          "; qdcheck --repair completes it (or takes it back when the files do not fit there), or give the same "
                          "move again in menu M, which carries it on");
}

}  // namespace qd::tools
