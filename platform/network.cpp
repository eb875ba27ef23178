// The workstation's network software as the host provides it.
#include <unistd.h>

#include <array>

#include "platform/dos.h"
#include "platform/host_login.h"

namespace dos {

std::string network_shell_login() { return utf8_to_cp437(host_login()); }

std::string machine_name() {
    std::array<char, 256> buffer{};
    if (::gethostname(buffer.data(), buffer.size() - 1) != 0) return {};
    std::string name(buffer.data());
    // The DOS machine name holds 15 characters.
    return utf8_to_cp437(name.substr(0, 15));
}

}  // namespace dos
