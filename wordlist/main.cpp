#include <string>
#include <vector>

#include "platform/dos.h"
#include "wordlist/qdlist.h"

int main(int argc, char** argv) {
    dos::configure(dos::load_settings());
    std::vector<std::string> args(argv + 1, argv + argc);
    wordlist::Output out;
    int code = wordlist::run_qdlist(args, out);
    out.flush();
    dos::terminate(static_cast<uint8_t>(code));
}
