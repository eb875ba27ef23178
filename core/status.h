// Status words: the 16-bit result of every store, users and file operation.
//
// A status is a value of its own type, not a number: it is made from a named
// constant (or, for a DOS error without a code of its own, by
// status_from_dos) and compared with named constants. Its number is what the
// screens show ("Unknown error #") and what is stored; status_code gives it.
//
// The number alone does not tell what happened: the file layer's open gives
// 1 for a missing file where the status reporter's 1 is a list being changed.
// So a status also carries the family of codes it belongs to (the module or
// the file layer's operation that names it), above the number: two codes of
// different families are different statuses even where their numbers agree,
// and only the number is ever shown or stored.
#pragma once

#include <cstdint>
#include <iosfwd>

namespace qd {

enum class Status : uint32_t {};

// The families of codes. General holds the users, groups and sharing codes
// of the status reporter and every 100 + DOS error.
enum class StatusFamily : uint16_t {
    kGeneral = 0,
    kCreate, kOpen, kClose, kAttributes, kSeek, kRead, kWrite, kDelete, kDirectory, kCurrentDir, kFind,
    kRename, kReplace, kFileTime,
    kCommandLine, kStateSwitch, kLocate, kSearchBatch, kScan, kCopy, kDirectoryList, kStateQuery,
};

// A code of a family: its number as the screens show it.
constexpr Status family_code(StatusFamily family, uint16_t number) {
    return static_cast<Status>((static_cast<uint32_t>(family) << 16) | number);
}

constexpr Status kStatusOk = Status{0};
// File layer: 100 + DOS error for every error without a code of its own.
constexpr Status kStatusDosBase = Status{100};
// Given up by the user at the drive prompt after a critical error.
constexpr Status kStatusAbandoned = Status{101};

// Users, groups and sharing codes (reported by report_status).
constexpr Status kStatusBusy = Status{1};            // the index list is being changed
constexpr Status kStatusReported = Status{2};        // already reported; nothing more to show
constexpr Status kStatusNoMemory = Status{3};
constexpr Status kStatusBadUser = Status{4};
constexpr Status kStatusBadGroup = Status{5};
constexpr Status kStatusGroupExists = Status{7};
constexpr Status kStatusUserExists = Status{8};
constexpr Status kStatusTooManyGroups = Status{9};
constexpr Status kStatusNotFound = Status{11};
constexpr Status kStatusWaitBusy = Status{12};
constexpr Status kStatusGroupsRenewing = Status{13};
constexpr Status kStatusBadAdministrator = Status{14};
constexpr Status kStatusTakenOver = Status{15};      // another workstation took over the activity record

// The number of a status, as shown and stored.
constexpr uint16_t status_code(Status s) { return static_cast<uint16_t>(static_cast<uint32_t>(s) & 0xFFFFu); }

// The family a status belongs to.
constexpr StatusFamily status_family(Status s) { return static_cast<StatusFamily>(static_cast<uint32_t>(s) >> 16); }

// The general status with the same number: what the status reporter shows
// for it (its table is by number, whoever gave the code).
constexpr Status as_reported(Status s) { return static_cast<Status>(status_code(s)); }

// A general status above 100: a DOS error (or the user's giving up).
constexpr bool is_dos_status(Status s) {
    return status_family(s) == StatusFamily::kGeneral && status_code(s) > 100;
}

// The status of a DOS error without a code of its own: 100 + the error.
constexpr Status status_from_dos(uint16_t error) {
    return static_cast<Status>(static_cast<uint16_t>(status_code(kStatusDosBase) + error));
}

// The DOS error of a status made by status_from_dos.
constexpr uint16_t dos_error_of(Status s) { return static_cast<uint16_t>(status_code(s) - status_code(kStatusDosBase)); }

// Written as its number (for test reports).
std::ostream& operator<<(std::ostream& out, Status s);

}  // namespace qd
