// Interrupt vectors 23h (Ctrl-Break) and 24h (critical error), with DOS's
// own handlers when none is installed, and program termination (4Ch).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos.h"
#include "platform/machine_internal.h"

namespace dos {
namespace {

CriterrHandler g_criterr;
BreakHandler g_break;
std::vector<std::function<void()>> g_exit_hooks;

// AH of the 24h call: bit 0 writing, bits 1-2 disk area (3 = data),
// bits 3-5 fail, retry and ignore allowed (DOS 3 and later).
constexpr uint8_t kAreaData = 0x06;
constexpr uint8_t kAllowAll = 0x38;

const char* criterr_text(uint8_t error) {
    switch (error) {
    case 0x00: return "Write protect error";
    case 0x01: return "Unknown unit error";
    case 0x02: return "Not ready";
    case 0x03: return "Unknown command error";
    case 0x04: return "Data error";
    case 0x05: return "Bad request structure length";
    case 0x06: return "Seek error";
    case 0x07: return "Unknown media type";
    case 0x08: return "Sector not found";
    case 0x09: return "Printer out of paper";
    case 0x0A: return "Write fault";
    case 0x0B: return "Read fault";
    default: return "General failure";
    }
}

// DOS's own dialogue on the console. Abort ends the program here.
uint8_t default_criterr(uint16_t ax, uint16_t di) {
    std::string line = "\r\n";
    line += criterr_text(static_cast<uint8_t>(di & 0xFF));
    line += (ax & 0x0100) ? " writing drive " : " reading drive ";
    line += static_cast<char>('A' + (ax & 0xFF) % 26);
    line += "\r\n";
    console_write(line);
    for (;;) {
        console_write("Abort, Retry, Fail?");
        int key = console_read();
        if (key < 0) {  // no more input: nobody can answer, so the call fails
            console_write("\r\n");
            return 3;
        }
        console_put(static_cast<char>(key));
        console_write("\r\n");
        switch (key) {
        case 'a': case 'A': terminate(1);
        case 'r': case 'R': return 1;
        case 'f': case 'F': return 3;
        default: break;
        }
    }
}

// DOS's own Ctrl-Break action: echo ^C and end the program.
[[noreturn]] void default_break() {
    console_write("^C\r\n");
    terminate(1);
}

}  // namespace

CriterrHandler get_criterr_handler() { return g_criterr; }
void set_criterr_handler(CriterrHandler h) { g_criterr = std::move(h); }
BreakHandler get_break_handler() { return g_break; }
void set_break_handler(BreakHandler h) { g_break = std::move(h); }

void raise_break() {
    if (g_break) {
        BreakHandler h = g_break;  // the handler may replace itself
        h();
        return;
    }
    default_break();
}

void add_exit_hook(std::function<void()> hook) {
    if (hook) g_exit_hooks.push_back(std::move(hook));
}

void terminate(uint8_t code) {
    // Taken out first, so that a hook which itself ends the program does not
    // run the hooks again.
    std::vector<std::function<void()>> hooks;
    hooks.swap(g_exit_hooks);
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) (*it)();
    std::fflush(nullptr);
    // As DOS ends a program: the handles close with the process; no static
    // destructors run in the middle of whatever operation ended it.
    std::_Exit(code);
}

namespace detail {

void reset_interrupts() {
    g_criterr = nullptr;
    g_break = nullptr;
    g_exit_hooks.clear();
}

uint8_t raise_critical_error(uint8_t drive, uint8_t error, bool writing) {
    uint16_t ah = static_cast<uint16_t>((writing ? 0x01 : 0x00) | kAreaData | kAllowAll);
    uint16_t ax = static_cast<uint16_t>((ah << 8) | drive);
    uint16_t di = error;
    uint8_t answer;
    if (g_criterr) {
        CriterrHandler h = g_criterr;
        answer = h(ax, di);
    } else {
        answer = default_criterr(ax, di);
    }
    if (answer == 2) terminate(1);  // Abort: the program ends, as under DOS
    if (answer > 3) answer = 3;     // an answer DOS does not know fails the call
    return answer;
}

}  // namespace detail
}  // namespace dos
