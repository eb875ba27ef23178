// A result that says what happened: the operation that failed, the file it
// failed on and why, carried from the module that met the failure to the
// program that tells it. The status inside is the number the screens show
// (and the code callers compare); the rest is the context a front end puts
// into words: the DOS path of the file (and its host path where the front
// end names host files), the DOS extended error and, where the host gave
// one, the host's errno, so that access denied by the host is not taken for
// a sharing violation, nor a missing file for a damaged one.
//
// Made and returned as a value; an ok result carries nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/status.h"

namespace qd {

// What was being done.
enum class Operation : uint8_t {
    kNone,
    // The file layer's calls.
    kCreate, kOpen, kClose, kRead, kWrite, kSeek, kCopyData, kDelete, kRename, kReplace, kAttributes,
    kMakeDir, kRemoveDir, kChangeDir, kCurrentDir, kFind, kFileTime, kFreeSpace,
    // The store's steps that fail without a failed call of their own.
    kReadFormat,      // a file was read whole but its bytes are not what its format says
    kStateQuery,      // the state letter was looked at
    kStateSwitch,     // the state letter was switched
    kBusyWait,        // a shared file was waited for
};

// Why, in the terms a front end tells the user.
enum class Cause : uint8_t {
    kNone,
    kNotFound,          // the file is not there
    kPathNotFound,      // its directory is not there
    kHostRefused,       // the host refused access (permissions, a read-only file system)
    kSharingViolation,  // another program or handle holds it in a conflicting mode
    kDiskFull,
    kDamaged,           // it is there and was read, but its bytes are not sound
    kDriveNotReady,
    kWriteProtected,
    kGivenUp,           // the user gave up at the drive prompt
    kNoMemory,
    kTooManyFiles,
    kBusy,              // the index list is being changed by another program
    kLetterSwitching,   // another run switched the state letter while it was looked at
    kOwnRemovalPending, // this list's own stopped removal waits to be completed
    kOwnActivityRecord, // this user's own activity record is there (left over or running)
    kOther,             // a DOS error with no words of its own
};

// The cause of a DOS extended error and the host errno behind it.
Cause cause_of(uint16_t dos_error, int host_errno);

class Result {
public:
    Result() = default;
    static Result ok() { return Result(); }
    // A failure with its status, what was done, on which file (DOS path), and why.
    static Result failure(Status status, Operation operation, std::string_view file, uint16_t dos_error,
                          int host_errno);
    // A failure the store found itself (a damaged file, a busy list ...).
    static Result failure(Status status, Operation operation, std::string_view file, Cause cause);

    bool is_ok() const { return status_ == kStatusOk; }
    Status status() const { return status_; }
    Operation operation() const { return operation_; }
    const std::string& file() const { return file_; }
    const std::string& host_file() const { return host_file_; }
    uint16_t dos_error() const { return dos_error_; }
    int host_errno() const { return host_errno_; }
    Cause cause() const { return cause_; }

    // The same failure with another status (the code a module gives for it)
    // or another cause, keeping the rest.
    Result with_status(Status status) const;
    Result with_cause(Cause cause) const;
    Result with_file(std::string_view file) const;
    Result with_host_file(std::string_view host) const;

    // In English, for the command-line tools: the file (host path where it
    // is known, else the DOS path), the operation and the cause, e.g.
    // "C:\LIST\QD13.QDX: open: access denied by the host (Permission denied)".
    std::string to_string() const;

private:
    Status status_ = kStatusOk;
    Operation operation_ = Operation::kNone;
    Cause cause_ = Cause::kNone;
    uint16_t dos_error_ = 0;
    int host_errno_ = 0;
    std::string file_;
    std::string host_file_;
};

// The cause of a failed DOS call in words, with the host's own words where
// the host gave an error: "access denied by the host (Permission denied)".
std::string cause_words(uint16_t dos_error, int host_errno);

// Words for an operation ("open", "write" ...) and a cause ("file not found",
// "access denied by the host" ...).
std::string_view operation_name(Operation operation);
std::string_view cause_text(Cause cause);

}  // namespace qd
