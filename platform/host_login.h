// The login of the person the process runs for (its effective user), as the
// host knows it: what the workstation's network software reports as the user
// name, and what set-up tools name as an index list's administrator. It comes
// from the user database, not from the environment, so it cannot be claimed
// by setting a variable.
#pragma once

#include <string>

namespace dos {

// The login name in UTF-8; empty when the effective user has no entry.
std::string host_login();

}  // namespace dos
