// The directory table's operations, each with its file error on screen row 1.
#include "maintenance/directory_table.h"

#include "core/dos_path.h"
#include "core/file_layer.h"
#include "core/file_names.h"
#include "core/messages.h"
#include "store/file_register.h"
#include "store/file_set.h"
#include "ui/messages.h"

namespace qd::maintenance {

namespace {

// A file of the operations by its full DOS name ("c:\\qd\\qd4.qdx"), as the
// reports give it, however its directory was given (empty, relative, "x:").
std::string full_name(std::string_view file) {
    const size_t cut = file.find_last_of("\\:");
    const size_t name_at = cut == std::string_view::npos ? 0 : cut + 1;
    std::string dir;
    if (!store::canonical_directory(file.substr(0, name_at), dir)) return std::string(file);
    return lower_ascii(dir) + std::string(file.substr(name_at));
}

void report(FrameState& fs, const std::string& name) {
    ui::report_file_error(fs, kFileMissingOrDamaged, kReportKeepsRow24, kReportOnRow1, kReportGoesOn, full_name(name));
}

}  // namespace

Status list_entries(FrameState& fs, std::string_view dir, EntryList& list) {
    list.paths.clear();
    list.labels.clear();
    list.file_name = file_in_as_given(dir, kDirectoryTableName);
    Status st = fl_open(fs, list.file_name, dos::kReadWrite, list.file);
    if (st != kStatusOk) {
        ui::report_file_error(fs, kFileMissingOrDamaged, kReportEndsProgram, kReportOnRow1, kReportWaitsForKey,
                          full_name(list.file_name));
        return st;   // reached only where ending the program is not possible
    }
    st = store::list_labelled_entries(fs, list.file, list.paths, list.labels);
    if (st != kStatusOk) {
        ui::report_file_error(fs, kFileMissingOrDamaged, kReportKeepsRow24, kReportOnRow1, kReportWaitsForKey,
                          full_name(list.file_name));
        list.paths.clear();
        list.labels.clear();
        return st;
    }
    return list.paths.empty() ? kNothingToList : kStatusOk;
}

void close_entry_list(FrameState& fs, EntryList& list) {
    list.file.close();
    list.paths.clear();
    list.labels.clear();
}

bool show_entry(FrameState& fs, EntryList& list, size_t& index, bool forward, store::DirectoryEntry& out) {
    if (!list.file.is_open() || list.paths.empty()) return false;
    // An index left over from a longer list is pulled back to the last entry: with 3 entries, 7
    // becomes 2.
    if (index > list.last()) index = list.last();
    // The count of tries ends the walk when every listed entry is blanked. With 3 entries and
    // index 2, going forward reads 2, 0, 1 and stops with index back at 2.
    for (size_t tried = 0; tried < list.paths.size(); ++tried) {
        std::string path;
        if (store::read_counted(fs, list.file, list.paths[index], path) != kStatusOk) return false;
        // The offsets date from the listing but the path is read anew each time, so an entry
        // blanked since then is skipped without listing again.
        if (!store::blanked_path(path)) {
            if (store::read_counted(fs, list.file, list.labels[index], out.label) != kStatusOk) return false;
            // Path and offset are handed out only after both reads have succeeded.
            out.path = path;
            out.offset = list.paths[index];
            return true;
        }
        if (forward) index = index >= list.last() ? 0 : index + 1;
        else index = index == 0 ? list.last() : index - 1;
    }
    return false;
}

uint16_t find_entry(FrameState& fs, std::string_view dir, std::string_view path, std::string& label,
                    uint32_t from, uint32_t limit) {
    const std::string name = file_in_as_given(dir, kDirectoryTableName);
    OpenFile h;
    if (fl_open(fs, name, dos::kReadWrite, h) != kStatusOk) {
        report(fs, name);
        return store::kNoEntry;
    }
    uint16_t found = store::kNoEntry;
    Status st = store::find_directory_entry(fs, h, store::path_key(path), from, limit, found, label);
    h.close();
    if (st != kStatusOk)
        ui::report_file_error(fs, kFileMissingOrDamaged, kReportEndsProgram, kReportOnRow1, kReportWaitsForKey,
                          full_name(name));
    return found;
}

// Fails silently, so the caller must choose a substitute; repoint_directory takes 10000h. The
// handle closes itself on return.
bool table_size(FrameState& fs, std::string_view dir, uint32_t& size) {
    OpenFile h;
    if (fl_open(fs, file_in_as_given(dir, kDirectoryTableName), dos::kRead, h) != kStatusOk) return false;
    return fl_seek(fs, h, 0, 0, dos::kSeekEnd, size) == kStatusOk;
}

Status append_entry(FrameState& fs, std::string_view dir, uint16_t fodxtrec, std::string_view path,
                    std::string_view label, uint16_t& offset) {
    const std::string name = file_in_as_given(dir, kDirectoryTableName);
    std::string entry;
    if (!store::encode_directory_entry(path, label, entry)) return kStatusReported;
    OpenFile h;
    Status st = fl_open(fs, name, dos::kReadWrite, h);
    if (st != kStatusOk) {
        report(fs, name);
        return st;
    }
    uint16_t at = 0;
    st = store::append_encoded_entry(fs, h, fodxtrec, entry, at);
    // The close has a status of its own, and an entry counts as appended only if both succeed. The
    // earlier failure is kept, since it is the one that explains the other.
    Status closed = h.close();
    if (st == kStatusOk) st = closed;
    if (st != kStatusOk) {
        report(fs, name);
        return st;
    }
    // Set on full success only; after a failure the caller's variable keeps its old value.
    offset = at;
    return kStatusOk;
}

Status blank_entry(FrameState& fs, std::string_view dir, uint16_t offset) {
    const std::string name = file_in_as_given(dir, kDirectoryTableName);
    OpenFile h;
    Status st = fl_open(fs, name, dos::kReadWrite, h);
    if (st != kStatusOk) {
        report(fs, name);
        return st;
    }
    st = store::blank_entry_at(fs, h, offset);
    Status closed = h.close();
    // A close that fails after a good write still makes the blanking fail.
    if (st == kStatusOk) st = closed;
    if (st != kStatusOk) report(fs, name);
    return st;
}

Status repoint_files(FrameState& fs, std::string_view dir, uint16_t to, uint16_t from) {
    // The walk reads every record the file holds, whatever fil_exist counts.
    const std::string name = file_in(dir, kFileRegisterName);
    store::OpenRegister reg;
    Status st = store::open_register(fs, dir, dos::kReadWrite, 0, reg);
    if (st != kStatusOk) {
        report(fs, name);
        return st;
    }
    st = store::repoint_records(fs, reg, to, from);
    Status closed = store::close_register(fs, reg);
    if (st == kStatusOk) st = closed;
    if (st != kStatusOk) report(fs, name);
    return st;
}

// With an old entry at 40 and the new one appended at 200, records holding 40 are set to 200, then
// 40 is blanked. Each step opens and closes its own file. new_offset is already set when a later
// step fails, so the status must be checked first.
Status replace_entry(FrameState& fs, std::string_view dir, uint16_t fodxtrec, uint16_t old_offset,
                     std::string_view path, std::string_view label, uint16_t& new_offset) {
    Status st = append_entry(fs, dir, fodxtrec, path, label, new_offset);
    if (st != kStatusOk) return st;
    st = repoint_files(fs, dir, new_offset, old_offset);
    if (st != kStatusOk) return st;
    return blank_entry(fs, dir, old_offset);
}

Status rewrite_drive_letters(FrameState& fs, std::string_view dir, char letter) {
    std::string failed;
    // More than one file takes part in the rewrite, so the store hands back the name of the one
    // that failed for the report.
    Status st = store::rewrite_drive_letters(fs, dir, letter, failed);
    if (st != kStatusOk) report(fs, failed);
    return st;
}

}  // namespace qd::maintenance
