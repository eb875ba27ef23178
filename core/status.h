// Status words: the 16-bit result of every store, users and file operation.
#pragma once

#include <cstdint>

namespace qd {

using Status = uint16_t;

constexpr Status kStatusOk = 0;
// File layer: 100 + DOS error for every error without a code of its own.
constexpr Status kStatusDosBase = 100;
// Given up by the user at the drive prompt after a critical error.
constexpr Status kStatusAbandoned = 101;

// Users, groups and sharing codes (reported by report_status).
constexpr Status kStatusBusy = 1;            // the index list is being changed
constexpr Status kStatusReported = 2;        // already reported; nothing more to show
constexpr Status kStatusNoMemory = 3;
constexpr Status kStatusBadUser = 4;
constexpr Status kStatusBadGroup = 5;
constexpr Status kStatusGroupExists = 7;
constexpr Status kStatusUserExists = 8;
constexpr Status kStatusTooManyGroups = 9;
constexpr Status kStatusNotFound = 11;
constexpr Status kStatusWaitBusy = 12;
constexpr Status kStatusGroupsRenewing = 13;
constexpr Status kStatusBadAdministrator = 14;
constexpr Status kStatusTakenOver = 15;      // another workstation took over the activity record

}  // namespace qd
