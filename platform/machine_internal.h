// Between the pieces of the platform only.
#pragma once

#include "platform/dos.h"

namespace dos::detail {

// configure() calls each piece's reset in this order.
void reset_drives(const Settings& s);   // drive map, current drive and directories
void reset_files(const Settings& s);    // handle table, sharing locks, durability journal
void reset_memory(const Settings& s);   // the arena
void reset_clock(const Settings& s);
void reset_interrupts();

// Sets the error that extended_error() reports next.
// `host_errno`: the host's error behind it (0: DOS itself refused).
void set_last_error(uint16_t error, int host_errno = 0);

// Raises a critical error through the installed 24h handler (or DOS's default).
// `drive` 0 = A; `error` the low byte of DI (0 write protect, 2 not ready,
// 0Ah write fault, 0Bh read fault, 0Ch general failure); `writing` sets AH bit 0.
// Returns the handler's answer: 0 ignore, 1 retry, 2 abort (already ended the
// program), 3 fail.
uint8_t raise_critical_error(uint8_t drive, uint8_t error, bool writing);

// Files flushed to the disk before renames since configure() (tests show the
// flush happens, and that scratch files are left out).
uint32_t flush_count();

}  // namespace dos::detail
