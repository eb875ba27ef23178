// The file layer: DOS calls with per-operation status codes, the bell on
// failure and the drive prompt after a critical error.
#include "core/file_layer.h"

#include <initializer_list>
#include <utility>

#include "core/frame_state.h"

namespace qd {
namespace {

// One row of an operation's code table: DOS error -> status.
struct Code {
    uint16_t dos_error;
    Status status;
};

// Turns a DOS error into the status of one operation. The operation's own rows are searched first,
// so fl_seek can give invalid function a meaning of its own before the general rule below sees it.
Status map_error(uint16_t error, std::initializer_list<Code> codes) {
    if (error == dos::kOk) return kStatusOk;
    for (const Code& c : codes)
        if (c.dos_error == error) return c.status;
    // 100 + 1 would read as "given up by the user"; invalid function stays 100.
    if (error == dos::kInvalidFunction) return kStatusDosBase;
    // An error without a row is still reported, as a general status made from its DOS number, so a
    // table needs only the errors its callers tell apart.
    return status_from_dos(error);
}

std::string path_of(const FrameState& fs, dos::Handle h) {
    auto it = fs.file_layer.handle_paths.find(h);
    return it == fs.file_layer.handle_paths.end() ? std::string() : it->second;
}

// The steps every operation takes: clear the flag, call, map, note the
// failure, bell, and after a critical error ask whether to try again.
template <typename Call>
Status run(FrameState& fs, Operation operation, std::string_view path, std::initializer_list<Code> codes, Call call) {
    for (;;) {
        fs.file_layer.criterr_flag = false;
        Status status = map_error(call(), codes);
        if (status != kStatusOk) fl_note_failure(fs, operation, path);
        if (status != kStatusOk) decisions_of(fs).failed_call(fs);
        if (!fs.file_layer.criterr_flag) return status;
        if (!decisions_of(fs).retry_drive(fs, fs.file_layer.drive_prompt)) return kStatusAbandoned;
    }
}

}  // namespace

// The handler runs inside the failing DOS call, so it only notes the error and leaves bell and
// prompt to run() after the call has returned. It keeps a pointer into `fs`, which must stay in
// place as long as the handler is installed.
dos::CriterrHandler make_criterr_handler(FrameState& fs) {
    FileLayer* layer = &fs.file_layer;
    return [layer](uint16_t ax, uint16_t) -> uint8_t {
        layer->criterr_word = ax;
        layer->criterr_flag = true;
        return 3;  // fail the call; the layer asks the user
    };
}

Result fl_result(const FrameState& fs, Status status) {
    if (status == kStatusOk) return Result::ok();
    const FailedCall& f = fs.file_layer.last_failure;
    return Result::failure(status, f.operation, f.path, f.dos_error, f.host_errno);
}

Result fl_result(const FrameState& fs, Status status, std::string_view file) {
    Result r = fl_result(fs, status);
    return r.file().empty() && !r.is_ok() ? r.with_file(file) : r;
}

Result dos_call_result(Status status, Operation operation, std::string_view file) {
    if (status == kStatusOk) return Result::ok();
    return Result::failure(status, operation, file, dos::extended_error(), dos::last_host_error());
}

void fl_note_failure(FrameState& fs, Operation operation, std::string_view path) {
    FailedCall& f = fs.file_layer.last_failure;
    f.operation = operation;
    f.path = std::string(path);
    f.dos_error = dos::extended_error();
    f.host_errno = dos::last_host_error();
}

Result fl_last_failure(const FrameState& fs, Status status) {
    const FailedCall& f = fs.file_layer.last_failure;
    if (f.operation == Operation::kNone) return Result::ok();
    return Result::failure(status, f.operation, f.path, f.dos_error, f.host_errno);
}

void fl_clear_failure(FrameState& fs) { fs.file_layer.last_failure = FailedCall{}; }

uint8_t fl_effective_open_mode(uint8_t mode) {
    // Bits 4 to 7 hold the sharing mode and the inherit bit. A caller that sets none of them gets
    // deny-none, so other programs can keep the file open; a mode with any of them set is left
    // alone.
    if ((mode & 0xF0) == 0) mode |= dos::kDenyNone;
    // DOS before version 3 knows no sharing modes, so only the three access bits stay. This must
    // follow the line above, as it also takes away the bits just added: mode 2 ends as 2 again.
    if (dos::settings().dos_major < 3) mode &= 0x07;
    return mode;
}

// A sharing conflict counts as "access denied" wherever the table has that code.

Status fl_create(FrameState& fs, std::string_view path, uint16_t attributes, dos::Handle& h) {
    Status st = run(fs, Operation::kCreate, path,
                    {{dos::kPathNotFound, kCreatePathNotFound}, {dos::kTooManyOpenFiles, kCreateTooManyFiles},
                     {dos::kAccessDenied, kCreateDenied}, {dos::kSharingViolation, kCreateDenied}},
                    [&] { return dos::create_file(path, attributes, h); });
    if (st == kStatusOk) fl_name_handle(fs, h, path);
    return st;
}

// At namespace scope the list's array lives as long as the program, so two functions can share it;
// a braced list written inside a call lasts only until that call is finished.
constexpr std::initializer_list<Code> kOpenCodes = {
    {dos::kFileNotFound, kOpenNotFound}, {dos::kTooManyOpenFiles, kOpenTooManyFiles},
    {dos::kAccessDenied, kOpenDenied},   {dos::kSharingViolation, kOpenDenied},
    {dos::kInvalidAccess, kOpenBadMode}};

// Gives an error obtained outside fl_open the same status fl_open would give, without bell or
// prompt.
Status fl_open_status(uint16_t error) { return map_error(error, kOpenCodes); }

Status fl_open(FrameState& fs, std::string_view path, uint8_t mode, dos::Handle& h) {
    uint8_t effective = fl_effective_open_mode(mode);
    Status st = run(fs, Operation::kOpen, path, kOpenCodes, [&] { return dos::open_file(path, effective, h); });
    if (st == kStatusOk) fl_name_handle(fs, h, path);
    return st;
}

Status fl_close(FrameState& fs, dos::Handle h) {
    Status st = run(fs, Operation::kClose, path_of(fs, h), {{dos::kInvalidHandle, kCloseBadHandle}},
                    [&] { return dos::close_file(h); });
    fs.file_layer.handle_paths.erase(h);
    return st;
}

void fl_name_handle(FrameState& fs, dos::Handle h, std::string_view path) {
    fs.file_layer.handle_paths[h] = std::string(path);
}

Status fl_get_attributes(FrameState& fs, std::string_view path, uint16_t& attributes) {
    return run(fs, Operation::kAttributes, path, {{dos::kFileNotFound, kAttributesNotFound}, {dos::kPathNotFound, kAttributesNotFound},
                    {dos::kAccessDenied, kAttributesDenied}},
               [&] { return dos::get_attributes(path, attributes); });
}

Status fl_set_attributes(FrameState& fs, std::string_view path, uint16_t attributes) {
    return run(fs, Operation::kAttributes, path, {{dos::kFileNotFound, kAttributesNotFound}, {dos::kPathNotFound, kAttributesNotFound},
                    {dos::kAccessDenied, kAttributesDenied}},
               [&] { return dos::set_attributes(path, attributes); });
}

Status fl_seek(FrameState& fs, dos::Handle h, uint16_t high, uint16_t low, uint8_t method,
               uint32_t& position) {
    // CX:DX as DOS takes it: a signed 32-bit offset.
    int32_t offset = static_cast<int32_t>((static_cast<uint32_t>(high) << 16) | low);
    return run(fs, Operation::kSeek, path_of(fs, h), {{dos::kInvalidFunction, kSeekBadMethod}, {dos::kInvalidHandle, kSeekBadHandle}},
               [&] { return dos::seek_file(h, offset, method, position); });
}

Status fl_read(FrameState& fs, dos::Handle h, void* buffer, uint16_t count, uint16_t& got) {
    got = 0;
    return run(fs, Operation::kRead, path_of(fs, h), {{dos::kAccessDenied, kReadDenied}, {dos::kInvalidHandle, kReadBadHandle}},
               [&] { return dos::read_file(h, buffer, count, got); });
}

Status fl_write(FrameState& fs, dos::Handle h, const void* buffer, uint16_t count, uint16_t& written) {
    written = 0;
    const std::string path = path_of(fs, h);
    Status st = run(fs, Operation::kWrite, path, {{dos::kAccessDenied, kWriteDenied}, {dos::kInvalidHandle, kWriteBadHandle}},
               [&] { return dos::write_file(h, buffer, count, written); });
    if (st == kStatusOk && written < count) {
        FailedCall& f = fs.file_layer.last_failure;
        f = FailedCall{Operation::kWrite, path, dos::kDiskFull, 0};
    }
    return st;
}

Status fl_copy_data(FrameState& fs, dos::Handle from, dos::Handle to, void* buffer, uint16_t size, uint16_t pieces,
                    uint32_t& got, uint32_t& written) {
    return run(fs, Operation::kCopyData, path_of(fs, to), {}, [&] { return dos::copy_file_data(from, to, buffer, size, pieces, got, written); });
}

Status fl_delete(FrameState& fs, std::string_view path) {
    return run(fs, Operation::kDelete, path, {{dos::kFileNotFound, kDeleteNotFound}, {dos::kAccessDenied, kDeleteDenied},
                    {dos::kSharingViolation, kDeleteDenied}},
               [&] { return dos::delete_file(path); });
}

Status fl_make_dir(FrameState& fs, std::string_view path) {
    return run(fs, Operation::kMakeDir, path, {{dos::kPathNotFound, kDirPathNotFound}, {dos::kAccessDenied, kDirDenied}},
               [&] { return dos::make_dir(path); });
}

Status fl_remove_dir(FrameState& fs, std::string_view path) {
    return run(fs, Operation::kRemoveDir, path, {{dos::kPathNotFound, kDirPathNotFound}, {dos::kAccessDenied, kDirDenied}},
               [&] { return dos::remove_dir(path); });
}

Status fl_change_dir(FrameState& fs, std::string_view path) {
    return run(fs, Operation::kChangeDir, path, {{dos::kPathNotFound, kDirPathNotFound}}, [&] { return dos::change_dir(path); });
}

Status fl_get_current_dir(FrameState& fs, uint8_t& drive, std::string& dir) {
    return run(fs, Operation::kCurrentDir, {}, {{dos::kInvalidDrive, kCurrentDirBadDrive}}, [&] {
        drive = dos::current_drive();
        return dos::get_current_dir(static_cast<uint8_t>(drive + 1), dir);
    });
}

Status fl_find_first(FrameState& fs, std::string_view pattern, uint16_t attributes, dos::FindData& fd) {
    return run(fs, Operation::kFind, pattern, {{dos::kNoMoreFiles, kFindNoMore}, {dos::kFileNotFound, kFindNotFound}},
               [&] { return dos::find_first(pattern, attributes, fd); });
}

Status fl_find_next(FrameState& fs, dos::FindData& fd) {
    return run(fs, Operation::kFind, {}, {{dos::kNoMoreFiles, kFindNoMore}}, [&] { return dos::find_next(fd); });
}

Status fl_rename(FrameState& fs, std::string_view from, std::string_view to) {
    return run(fs, Operation::kRename, from, {{dos::kFileNotFound, kRenameNotFound}, {dos::kAccessDenied, kRenameDenied},
                    {dos::kSharingViolation, kRenameDenied}, {dos::kNotSameDevice, kRenameOtherDrive},
                    {dos::kPathNotFound, kRenamePathNotFound}},
               [&] { return dos::rename_file(from, to); });
}

Status fl_replace(FrameState& fs, std::string_view from, std::string_view to) {
    return run(fs, Operation::kReplace, to, {{dos::kFileNotFound, kReplaceNotFound}, {dos::kPathNotFound, kReplaceNotFound},
                    {dos::kAccessDenied, kReplaceDenied}, {dos::kSharingViolation, kReplaceDenied}},
               [&] { return dos::replace_file(from, to); });
}

Status fl_get_file_time(FrameState& fs, dos::Handle h, uint16_t& time, uint16_t& date) {
    return run(fs, Operation::kFileTime, path_of(fs, h), {{dos::kInvalidHandle, kFileTimeBadHandle}}, [&] { return dos::get_file_time(h, time, date); });
}

Status fl_set_file_time(FrameState& fs, dos::Handle h, uint16_t time, uint16_t date) {
    return run(fs, Operation::kFileTime, path_of(fs, h), {{dos::kInvalidHandle, kFileTimeBadHandle}}, [&] { return dos::set_file_time(h, time, date); });
}

OpenFile::OpenFile(OpenFile&& other) noexcept
    : fs_(std::exchange(other.fs_, nullptr)), handle_(std::exchange(other.handle_, 0)) {}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
    if (this != &other) {
        // The file held so far is closed before the new one is taken over, or its handle would be
        // lost; the status of that close is dropped.
        close();
        fs_ = std::exchange(other.fs_, nullptr);
        handle_ = std::exchange(other.handle_, 0);
    }
    return *this;
}

OpenFile::~OpenFile() { close(); }

Status OpenFile::close() {
    // fs_ marks whether a file is held. The handle cannot, because 0 is a valid DOS handle.
    if (fs_ == nullptr) return kStatusOk;
    // Both members are emptied before the close is tried, so a failed close is not repeated by the
    // destructor and a second close() returns kStatusOk. As fl_close uses the FrameState, even
    // from the destructor, that must outlive the OpenFile.
    FrameState& fs = *std::exchange(fs_, nullptr);
    return fl_close(fs, std::exchange(handle_, 0));
}

// Takes over the duty to close `h`. It must not be the handle already held, since that one is
// closed first.
void OpenFile::adopt(FrameState& fs, dos::Handle h) {
    close();
    fs_ = &fs;
    handle_ = h;
}

Status fl_create(FrameState& fs, std::string_view path, uint16_t attributes, OpenFile& file) {
    // Closing first lets the same object create the same path again without meeting its own open
    // handle. If the create fails, `file` stays empty.
    file.close();
    dos::Handle h = 0;
    Status st = fl_create(fs, path, attributes, h);
    if (st == kStatusOk) file.adopt(fs, h);
    return st;
}

Status fl_open(FrameState& fs, std::string_view path, uint8_t mode, OpenFile& file) {
    // As in fl_create, the earlier file is gone even when the new open fails.
    file.close();
    dos::Handle h = 0;
    Status st = fl_open(fs, path, mode, h);
    if (st == kStatusOk) file.adopt(fs, h);
    return st;
}

Status fl_seek(FrameState& fs, const OpenFile& file, uint16_t high, uint16_t low, uint8_t method,
               uint32_t& position) {
    return fl_seek(fs, file.handle(), high, low, method, position);
}

Status fl_seek_to(FrameState& fs, const OpenFile& file, uint32_t offset) {
    uint32_t position = 0;
    return fl_seek(fs, file, static_cast<uint16_t>(offset >> 16), static_cast<uint16_t>(offset & 0xFFFF),
                   dos::kSeekSet, position);
}

Status fl_read(FrameState& fs, const OpenFile& file, void* buffer, uint16_t count, uint16_t& got) {
    return fl_read(fs, file.handle(), buffer, count, got);
}

Status fl_write(FrameState& fs, const OpenFile& file, const void* buffer, uint16_t count, uint16_t& written) {
    return fl_write(fs, file.handle(), buffer, count, written);
}

Status fl_copy_data(FrameState& fs, const OpenFile& from, const OpenFile& to, void* buffer, uint16_t size,
                    uint16_t pieces, uint32_t& got, uint32_t& written) {
    return fl_copy_data(fs, from.handle(), to.handle(), buffer, size, pieces, got, written);
}

Status fl_get_file_time(FrameState& fs, const OpenFile& file, uint16_t& time, uint16_t& date) {
    return fl_get_file_time(fs, file.handle(), time, date);
}

Status fl_set_file_time(FrameState& fs, const OpenFile& file, uint16_t time, uint16_t date) {
    return fl_set_file_time(fs, file.handle(), time, date);
}

bool fl_free_space(FrameState& fs, uint8_t drive, dos::DiskFree& out) {
    bool valid = false;
    Status status = run(fs, Operation::kFreeSpace, {}, {}, [&]() -> uint16_t {
        valid = dos::get_free_space(drive, out);
        return valid ? dos::kOk : dos::kInvalidDrive;
    });
    return status == kStatusOk && valid;
}

}  // namespace qd
