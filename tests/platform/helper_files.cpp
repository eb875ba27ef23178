// A second process for the file tests: starts the machine from its
// environment (QDPC_ settings) and runs one file service per input line,
// answering with the DOS results:
//   open PATH MODE    -> "ERR EXT HANDLE"  (MODE in hex)
//   create PATH       -> "ERR EXT HANDLE"
//   write H TEXT      -> "ERR WRITTEN"     (TEXT: rest of the line; "#N" = N bytes of 'x')
//   close H           -> "ERR"
//   delete PATH       -> "ERR EXT"
//   rename FROM TO    -> "ERR EXT"
//   free              -> "BYTES"           (free bytes of drive C)
// A critical error met on the way is answered Fail and appended to the reply
// as " criterr AX DI" (hex).
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/dos.h"

int main() {
    dos::configure(dos::load_settings());
    char criterr[32] = "";
    dos::set_criterr_handler([&criterr](uint16_t ax, uint16_t di) -> uint8_t {
        std::snprintf(criterr, sizeof criterr, " criterr %04x %04x", ax, di);
        return 3;
    });
    std::string line;
    while (std::getline(std::cin, line)) {
        criterr[0] = 0;
        std::istringstream in(line);
        std::string cmd;
        in >> cmd;
        if (cmd == "open" || cmd == "create") {
            std::string path, mode = "0";
            in >> path >> mode;
            dos::Handle h = 0;
            uint16_t e = cmd == "open"
                             ? dos::open_file(path, static_cast<uint8_t>(std::strtoul(mode.c_str(), nullptr, 16)), h)
                             : dos::create_file(path, 0, h);
            std::printf("%u %u %u", e, e ? dos::extended_error() : 0u, h);
        } else if (cmd == "write") {
            unsigned h = 0;
            in >> h;
            std::string text;
            std::getline(in >> std::ws, text);
            if (!text.empty() && text[0] == '#') text = std::string(std::strtoul(text.c_str() + 1, nullptr, 10), 'x');
            uint16_t written = 0;
            uint16_t e = dos::write_file(static_cast<dos::Handle>(h), text.data(),
                                         static_cast<uint16_t>(text.size()), written);
            std::printf("%u %u", e, written);
        } else if (cmd == "close") {
            unsigned h = 0;
            in >> h;
            std::printf("%u", dos::close_file(static_cast<dos::Handle>(h)));
        } else if (cmd == "delete") {
            std::string path;
            in >> path;
            uint16_t e = dos::delete_file(path);
            std::printf("%u %u", e, e ? dos::extended_error() : 0u);
        } else if (cmd == "rename") {
            std::string from, to;
            in >> from >> to;
            uint16_t e = dos::rename_file(from, to);
            std::printf("%u %u", e, e ? dos::extended_error() : 0u);
        } else if (cmd == "free") {
            std::printf("%llu", static_cast<unsigned long long>(dos::free_bytes(3)));
        } else {
            std::printf("?");
        }
        std::printf("%s\n", criterr);
        std::fflush(stdout);
    }
    return 0;
}
