// The file layer: every file and directory operation of the utility goes
// through here. DOS errors become small per-operation status codes (0 ok,
// codes per operation, 100 + DOS error otherwise, 101 given up after a
// critical error); a failure is told to the program (qdutil sounds the
// bell, Decisions::failed_call); after a critical error (with
// the utility's handler installed) the program decides whether to try again
// (Decisions::retry_drive: qdutil's drive prompt on row 0, where Enter tries
// again and Esc / Ctrl-E / key 210 give up).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/status.h"
#include "platform/dos.h"

namespace qd {

struct FrameState;

// The last call of the layer that failed, as the result that tells it.
struct FailedCall {
    Operation operation = Operation::kNone;
    std::string path;           // the DOS path it was given ("" for a handle's call)
    uint16_t dos_error = 0;     // the extended error
    int host_errno = 0;         // the host's error behind it, 0 when DOS refused itself
};

struct FileLayer {
    FailedCall last_failure;
    // The DOS path each handle the layer opened or created was given, so a
    // failure through the handle names its file.
    std::map<dos::Handle, std::string> handle_paths;
    bool criterr_flag = false;
    uint16_t criterr_word = 0;
    // The drive prompt's text (start-up fills it from the screen texts).
    // Line 146 of the screen texts once they are loaded (start-up sets it);
    // until then the utility's handler is not installed and DOS asks itself.
    std::string drive_prompt = "Drive not ready: Enter tries again, Esc gives up";
};

// The utility's critical-error handler (interrupt 24h): records the word,
// sets the flag, answers Fail.
dos::CriterrHandler make_criterr_handler(FrameState& fs);

// The mode an open is made with: deny-none added when the mode has no
// sharing bits; below DOS 3 only the access bits are kept.
uint8_t fl_effective_open_mode(uint8_t mode);

// Each operation's own small codes (its code table); every other DOS error
// is status_from_dos(error), the user's giving up kStatusAbandoned.
constexpr Status kCreatePathNotFound = family_code(StatusFamily::kCreate, 1);
constexpr Status kCreateTooManyFiles = family_code(StatusFamily::kCreate, 2);
constexpr Status kCreateDenied = family_code(StatusFamily::kCreate, 3);          // also a sharing conflict
constexpr Status kOpenNotFound = family_code(StatusFamily::kOpen, 1);
constexpr Status kOpenTooManyFiles = family_code(StatusFamily::kOpen, 2);
constexpr Status kOpenDenied = family_code(StatusFamily::kOpen, 3);            // also a sharing conflict
constexpr Status kOpenBadMode = family_code(StatusFamily::kOpen, 4);
constexpr Status kCloseBadHandle = family_code(StatusFamily::kClose, 1);
constexpr Status kAttributesNotFound = family_code(StatusFamily::kAttributes, 1);    // the file or its path
constexpr Status kAttributesDenied = family_code(StatusFamily::kAttributes, 2);
constexpr Status kSeekBadMethod = family_code(StatusFamily::kSeek, 1);
constexpr Status kSeekBadHandle = family_code(StatusFamily::kSeek, 2);
constexpr Status kReadDenied = family_code(StatusFamily::kRead, 1);
constexpr Status kReadBadHandle = family_code(StatusFamily::kRead, 2);
constexpr Status kWriteDenied = family_code(StatusFamily::kWrite, 1);
constexpr Status kWriteBadHandle = family_code(StatusFamily::kWrite, 2);
constexpr Status kDeleteNotFound = family_code(StatusFamily::kDelete, 1);
constexpr Status kDeleteDenied = family_code(StatusFamily::kDelete, 2);          // also a sharing conflict
constexpr Status kDirPathNotFound = family_code(StatusFamily::kDirectory, 1);       // make, remove and change a directory
constexpr Status kDirDenied = family_code(StatusFamily::kDirectory, 2);             // make and remove a directory
constexpr Status kCurrentDirBadDrive = family_code(StatusFamily::kCurrentDir, 1);
constexpr Status kFindNoMore = family_code(StatusFamily::kFind, 1);            // find first and find next
constexpr Status kFindNotFound = family_code(StatusFamily::kFind, 2);          // find first
constexpr Status kRenameNotFound = family_code(StatusFamily::kRename, 1);
constexpr Status kRenameDenied = family_code(StatusFamily::kRename, 2);          // also a sharing conflict
constexpr Status kRenameOtherDrive = family_code(StatusFamily::kRename, 3);
constexpr Status kRenamePathNotFound = family_code(StatusFamily::kRename, 4);
constexpr Status kReplaceNotFound = family_code(StatusFamily::kReplace, 1);       // the file or its path
constexpr Status kReplaceDenied = family_code(StatusFamily::kReplace, 2);         // also a sharing conflict
constexpr Status kFileTimeBadHandle = family_code(StatusFamily::kFileTime, 1);

// The result of a status the layer just gave: ok for 0, else the failed
// call it came from (its operation, path, DOS extended error and host errno)
// with this status. For a status of the layer's last failed call only.
Result fl_result(const FrameState& fs, Status status);
// As above, naming `file` where the call was made through a handle.
Result fl_result(const FrameState& fs, Status status, std::string_view file);

// The result of a failed DOS call made without the layer (the busy waits
// open by DOS itself): its extended error and host errno as they are now.
Result dos_call_result(Status status, Operation operation, std::string_view file);
// Notes such a call as the layer's last failed one.
void fl_note_failure(FrameState& fs, Operation operation, std::string_view path);
// The last failed call as a result with its own status (the layer's code of
// it is not kept); ok when nothing failed since the note was cleared.
Result fl_last_failure(const FrameState& fs, Status status);
// The DOS path a handle opened without the layer was given (the busy waits'),
// so its failures name it.
void fl_name_handle(FrameState& fs, dos::Handle h, std::string_view path);
// Forgets the last failed call, before a step whose failure is to be told.
void fl_clear_failure(FrameState& fs);

// The open's status of a DOS error, by its code table (for an open made by
// DOS itself, without the layer's bell and drive prompt).
Status fl_open_status(uint16_t error);

Status fl_create(FrameState& fs, std::string_view path, uint16_t attributes, dos::Handle& h);
Status fl_open(FrameState& fs, std::string_view path, uint8_t mode, dos::Handle& h);
Status fl_close(FrameState& fs, dos::Handle h);
Status fl_get_attributes(FrameState& fs, std::string_view path, uint16_t& attributes);
Status fl_set_attributes(FrameState& fs, std::string_view path, uint16_t attributes);
// Position as high word and low word, as DOS takes it.
Status fl_seek(FrameState& fs, dos::Handle h, uint16_t high, uint16_t low, uint8_t method, uint32_t& position);
Status fl_read(FrameState& fs, dos::Handle h, void* buffer, uint16_t count, uint16_t& got);
// A short count (a full disk) is no error of the call, as on DOS, but it is
// noted as the layer's last failure: a write of that file, disk full.
Status fl_write(FrameState& fs, dos::Handle h, const void* buffer, uint16_t count, uint16_t& written);
// Reads and the writes of what was read, in one call (dos::copy_file_data):
// on a failure got == written means a read failed, else a write.
Status fl_copy_data(FrameState& fs, dos::Handle from, dos::Handle to, void* buffer, uint16_t size, uint16_t pieces,
                    uint32_t& got, uint32_t& written);
Status fl_delete(FrameState& fs, std::string_view path);
Status fl_make_dir(FrameState& fs, std::string_view path);
Status fl_remove_dir(FrameState& fs, std::string_view path);
Status fl_change_dir(FrameState& fs, std::string_view path);
// Current directory of the current drive; `drive` receives 0 = A.
Status fl_get_current_dir(FrameState& fs, uint8_t& drive, std::string& dir);
Status fl_find_first(FrameState& fs, std::string_view pattern, uint16_t attributes, dos::FindData& fd);
Status fl_find_next(FrameState& fs, dos::FindData& fd);
Status fl_rename(FrameState& fs, std::string_view from, std::string_view to);
// Replaces `to` by `from` in one step (see dos::replace_file).
Status fl_replace(FrameState& fs, std::string_view from, std::string_view to);
Status fl_get_file_time(FrameState& fs, dos::Handle h, uint16_t& time, uint16_t& date);
Status fl_set_file_time(FrameState& fs, dos::Handle h, uint16_t time, uint16_t date);
// Free space of a drive (0 = default): false when the drive is invalid.
bool fl_free_space(FrameState& fs, uint8_t drive, dos::DiskFree& out);

// ---- files that close themselves ---------------------------------------------

// A handle the file layer opened or created, closed through the file layer
// when the OpenFile goes out of scope, so no return path can leave it open.
// close() closes it earlier and gives the close's status, for a writer whose
// close is part of the write; a file moved from is empty and closes nothing.
class OpenFile {
public:
    OpenFile() = default;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    OpenFile(OpenFile&& other) noexcept;
    OpenFile& operator=(OpenFile&& other) noexcept;
    ~OpenFile();

    bool is_open() const { return fs_ != nullptr; }
    dos::Handle handle() const { return handle_; }
    // 0 when nothing is open.
    Status close();
    // Takes over a handle opened without the file layer (the busy wait opens
    // by DOS itself), to be closed through the file layer; a file open
    // before is closed first.
    void adopt(FrameState& fs, dos::Handle h);

private:
    FrameState* fs_ = nullptr;
    dos::Handle handle_ = 0;
};

// As above; a file that was open in `file` is closed first. On a failure
// `file` holds nothing.
Status fl_create(FrameState& fs, std::string_view path, uint16_t attributes, OpenFile& file);
Status fl_open(FrameState& fs, std::string_view path, uint8_t mode, OpenFile& file);
// An OpenFile closes itself (or by close()): a second close by hand would
// close a handle that may belong to another file by then.
Status fl_close(FrameState& fs, const OpenFile& file) = delete;
Status fl_seek(FrameState& fs, const OpenFile& file, uint16_t high, uint16_t low, uint8_t method,
               uint32_t& position);
// To a byte offset from the start of the file, given to DOS as its high and
// low word: the one way to seek to a record or entry, which may lie past 64 KB.
Status fl_seek_to(FrameState& fs, const OpenFile& file, uint32_t offset);
Status fl_read(FrameState& fs, const OpenFile& file, void* buffer, uint16_t count, uint16_t& got);
Status fl_write(FrameState& fs, const OpenFile& file, const void* buffer, uint16_t count, uint16_t& written);
Status fl_copy_data(FrameState& fs, const OpenFile& from, const OpenFile& to, void* buffer, uint16_t size,
                    uint16_t pieces, uint32_t& got, uint32_t& written);
Status fl_get_file_time(FrameState& fs, const OpenFile& file, uint16_t& time, uint16_t& date);
Status fl_set_file_time(FrameState& fs, const OpenFile& file, uint16_t time, uint16_t date);

}  // namespace qd
