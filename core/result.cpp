/*
 * Turns a DOS extended error and the host's errno into a cause, keeps them together in a value,
 * and puts them into English on request. A failure made from error numbers gets its cause at once;
 * one made from a cause leaves both numbers at zero. The with_ methods return changed copies, so a
 * caller can adapt a failure on its way up without altering the one it received. The reason part
 * of both kinds of text comes from words_of.
 */
#include "core/result.h"

#include <cerrno>
#include <cstring>

#include "platform/dos.h"

namespace qd {

// The DOS error decides first; host_errno counts only for access denied and for codes without a
// case here. So kFileNotFound with EACCES still gives kNotFound, while kAccessDenied with EROFS
// gives kWriteProtected.
Cause cause_of(uint16_t dos_error, int host_errno) {
    switch (dos_error) {
    case dos::kOk: return Cause::kNone;
    case dos::kFileNotFound: return Cause::kNotFound;
    case dos::kPathNotFound: return Cause::kPathNotFound;
    case dos::kTooManyOpenFiles: return Cause::kTooManyFiles;
    case dos::kNotEnoughMemory: return Cause::kNoMemory;
    case dos::kSharingViolation:
    case dos::kLockViolation: return Cause::kSharingViolation;
    case dos::kDiskFull: return Cause::kDiskFull;
    case dos::kNotReady: return Cause::kDriveNotReady;
    case dos::kWriteProtect: return Cause::kWriteProtected;
    case dos::kAccessDenied:
        // DOS says "access denied" for what the host refused and for what
        // DOS refused itself (a handle of the wrong access, a directory in
        // the way); only the first is the host's.
        if (host_errno == EACCES || host_errno == EPERM) return Cause::kHostRefused;
        if (host_errno == EROFS) return Cause::kWriteProtected;
        if (host_errno == ENOSPC || host_errno == EDQUOT) return Cause::kDiskFull;
        return Cause::kOther;
    default:
        // A full disk or an exhausted quota is recognised from the host even when the DOS error
        // has no case above.
        if (host_errno == ENOSPC || host_errno == EDQUOT) return Cause::kDiskFull;
        return Cause::kOther;
    }
}

Result Result::failure(Status status, Operation operation, std::string_view file, uint16_t dos_error,
                       int host_errno) {
    Result r;
    r.status_ = status;
    r.operation_ = operation;
    r.file_ = std::string(file);
    r.dos_error_ = dos_error;
    r.host_errno_ = host_errno;
    // Giving up outranks the error numbers, which are still stored. The comparison includes the
    // status family, so a 101 from another family does not count as giving up.
    r.cause_ = status == kStatusAbandoned ? Cause::kGivenUp : cause_of(dos_error, host_errno);
    return r;
}

Result Result::failure(Status status, Operation operation, std::string_view file, Cause cause) {
    Result r;
    r.status_ = status;
    r.operation_ = operation;
    r.file_ = std::string(file);
    r.cause_ = cause;
    return r;
}

// The cause is not worked out again: changing the status to kStatusAbandoned here leaves the
// earlier cause in place.
Result Result::with_status(Status status) const {
    Result r = *this;
    r.status_ = status;
    return r;
}

Result Result::with_cause(Cause cause) const {
    Result r = *this;
    r.cause_ = cause;
    return r;
}

Result Result::with_file(std::string_view file) const {
    Result r = *this;
    r.file_ = std::string(file);
    return r;
}

// to_string prints this path unconverted instead of file_, so it must already be in the encoding
// of the output, UTF-8 as for a converted DOS path.
Result Result::with_host_file(std::string_view host) const {
    Result r = *this;
    r.host_file_ = std::string(host);
    return r;
}

std::string_view operation_name(Operation operation) {
    switch (operation) {
    case Operation::kNone: return "";
    case Operation::kCreate: return "create";
    case Operation::kOpen: return "open";
    case Operation::kClose: return "close";
    case Operation::kRead: return "read";
    case Operation::kWrite: return "write";
    case Operation::kSeek: return "seek";
    case Operation::kCopyData: return "copy";
    case Operation::kDelete: return "delete";
    case Operation::kRename: return "rename";
    case Operation::kReplace: return "replace";
    case Operation::kAttributes: return "attributes";
    case Operation::kMakeDir: return "make directory";
    case Operation::kRemoveDir: return "remove directory";
    case Operation::kChangeDir: return "change directory";
    case Operation::kCurrentDir: return "current directory";
    case Operation::kFind: return "search";
    case Operation::kFileTime: return "file time";
    case Operation::kFreeSpace: return "free space";
    case Operation::kReadFormat: return "read";
    case Operation::kStateQuery: return "state";
    case Operation::kStateSwitch: return "state switch";
    case Operation::kBusyWait: return "wait";
    }
    // Reached only by a value outside the enumeration. With no default above, a compiler can warn
    // when a new enumerator lacks its words.
    return "";
}

std::string_view cause_text(Cause cause) {
    switch (cause) {
    case Cause::kNone: return "";
    case Cause::kNotFound: return "file not found";
    case Cause::kPathNotFound: return "directory not found";
    case Cause::kHostRefused: return "access denied by the host";
    case Cause::kSharingViolation: return "held open by another program (sharing violation)";
    case Cause::kDiskFull: return "disk full";
    case Cause::kDamaged: return "damaged";
    case Cause::kDriveNotReady: return "drive not ready";
    case Cause::kWriteProtected: return "write-protected (read-only file system)";
    case Cause::kGivenUp: return "given up after a disk error";
    case Cause::kNoMemory: return "not enough memory";
    case Cause::kTooManyFiles: return "too many open files";
    case Cause::kBusy: return "the index list is being changed by another program";
    case Cause::kLetterSwitching: return "another program is switching the state of the index list";
    case Cause::kOwnRemovalPending: return "a removal of this index list was stopped and waits to be completed";
    case Cause::kOwnActivityRecord: return "this user's activity record is there";
    // The empty text makes words_of fall back to the DOS error's name or number.
    case Cause::kOther: return "";
    }
    return "";
}

namespace {

// Takes the first wording available: the cause's text, the DOS error's name, its number, and last
// the status number. With kOther, a DOS error of 0 that has no name and status 7, the result is
// "error 7".
std::string words_of(Cause cause, uint16_t dos_error, int host_errno, Status status) {
    std::string why(cause_text(cause));
    if (why.empty()) {
        std::string_view name = dos::error_name(dos_error);
        why = !name.empty() ? std::string(name)
              : dos_error != 0 ? "DOS error " + std::to_string(dos_error)
                               : "error " + std::to_string(status_code(status));
    }
    // For a missing file or directory the host's words would merely repeat the cause, so they are
    // left out.
    if (host_errno != 0 && cause != Cause::kNotFound && cause != Cause::kPathNotFound)
        why += " (" + std::string(std::strerror(host_errno)) + ")";
    return why;
}

}  // namespace

// The status passed on matters only when dos_error is 0; any other error is worded before words_of
// gets to it.
std::string cause_words(uint16_t dos_error, int host_errno) {
    return words_of(cause_of(dos_error, host_errno), dos_error, host_errno, status_from_dos(dos_error));
}

std::string Result::to_string() const {
    if (is_ok()) return "done";
    std::string text = host_file_.empty() ? dos::cp437_to_utf8(file_) : host_file_;
    std::string_view op = operation_name(operation_);
    // The separator depends on what is already there: a full disk on a write without a file name
    // reads "write: disk full", and without an operation either, just the reason remains.
    if (!op.empty()) text += (text.empty() ? "" : ": ") + std::string(op);
    const std::string why = words_of(cause_, dos_error_, host_errno_, status_);
    return text.empty() ? why : text + ": " + why;
}

}  // namespace qd
