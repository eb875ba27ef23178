// A second program holding a file open, for the sharing tests: starts the
// machine from its environment (QDPC_ settings) and answers one command per
// input line:
//   hold PATH MODE   -> "ERR"   (MODE in hex; the handle stays open)
//   release          -> "ERR"   (closes the file held last)
// It ends at the end of its input.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos.h"

int main() {
    dos::configure(dos::load_settings());
    std::vector<dos::Handle> held;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string cmd, path, mode;
        in >> cmd >> path >> mode;
        uint16_t e = 1;
        if (cmd == "hold") {
            dos::Handle h = 0;
            e = dos::open_file(path, static_cast<uint8_t>(std::strtoul(mode.c_str(), nullptr, 16)), h);
            if (e == 0) held.push_back(h);
        } else if (cmd == "release" && !held.empty()) {
            e = dos::close_file(held.back());
            held.pop_back();
        }
        std::printf("%u\n", e);
        std::fflush(stdout);
    }
    return 0;
}
