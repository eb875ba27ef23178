// Indexes a text of N lines as table 1 and prints the line count; a text of
// more than 512 lines does not come back.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/dos.h"
#include "ui/ui_state.h"

int main(int argc, char** argv) {
    int lines = argc > 1 ? std::atoi(argv[1]) : 0;
    dos::configure(dos::Settings{});
    std::string text;
    for (int i = 1; i <= lines; i++) text += "line\r\n";
    text += '\x1a';
    auto ui = std::make_unique<qd::ui::UiState>();
    int count = qd::ui::index_text(*ui, 1, reinterpret_cast<const uint8_t*>(text.data()),
                               static_cast<uint32_t>(text.size()));
    std::printf("%d lines\n", count);
    return 0;
}
