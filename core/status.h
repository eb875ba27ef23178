// Status words: the 16-bit result of every store, users and file operation.
//
// A status is a value of its own type, not a number: it is made from a named
// constant (or, for a DOS error without a code of its own, by
// status_from_dos) and compared with named constants. Its number is what the
// screens show ("Unknown error #") and what is stored; status_code gives it.
#pragma once

#include <cstdint>
#include <iosfwd>

namespace qd {

enum class Status : uint16_t {};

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
constexpr uint16_t status_code(Status s) { return static_cast<uint16_t>(s); }

// The status of a DOS error without a code of its own: 100 + the error.
constexpr Status status_from_dos(uint16_t error) { return static_cast<Status>(status_code(kStatusDosBase) + error); }

// The DOS error of a status made by status_from_dos.
constexpr uint16_t dos_error_of(Status s) { return static_cast<uint16_t>(status_code(s) - status_code(kStatusDosBase)); }

// Written as its number (for test reports).
std::ostream& operator<<(std::ostream& out, Status s);

}  // namespace qd
