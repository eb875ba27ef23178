// The host's system log: one line a call, facility user, tagged with the
// program's name and its process number, sent to the local syslog socket
// (/dev/log, which journald and the syslog daemons serve) as the C
// library's syslog() sends it. The trail of changes to the index lists goes
// here; the log is read with journalctl -t PROGRAM or in /var/log/syslog.
//
// Nothing is shown and nothing fails when the log cannot be reached (no
// daemon, a full socket buffer): a change is never undone or refused because
// it could not be logged. The test machine logs only where the test names
// a socket of its own (QDPC_SYSTEM_LOG), so that no test writes to the
// host's log.
#pragma once

#include <string_view>

namespace dos {

enum class LogLevel : unsigned char { kError = 3, kWarning = 4, kNotice = 5, kInfo = 6 };

// Sends `message` (UTF-8; a line break or another control byte in it is
// sent as its #ooo octal escape, as rsyslog shows one) with `program` as its
// tag. True when the socket took it.
bool system_log(std::string_view program, LogLevel level, std::string_view message);

}  // namespace dos
