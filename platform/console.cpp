// The CON device: code page 437 bytes to and from the host's UTF-8 terminal,
// input from the installed key source with an optional scripted queue first.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <string>

#include "platform/dos.h"

namespace dos {
namespace {

// Unicode of every code page 437 byte as a glyph (0x00 shows as a blank).
constexpr char32_t kGlyphs[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The upper half of the code page by Unicode value (greek small beta is the
// usual stand-in for sharp s and is accepted for it).
int cp437_byte_of(char32_t c) {
    for (int b = 0x80; b <= 0xFF; ++b)
        if (kGlyphs[b] == c) return b;
    if (c == 0x03B2) return 0xE1;
    return -1;
}

class StdinSource : public KeySource {
public:
    int read() override {
        if (pending_ >= 0) {
            int b = pending_;
            pending_ = -1;
            return b;
        }
        if (ended_) return -1;
        unsigned char byte;
        for (;;) {
            ssize_t n = ::read(STDIN_FILENO, &byte, 1);
            if (n == 1) return byte;
            if (n < 0 && errno == EINTR) continue;
            ended_ = true;
            return -1;
        }
    }
    // True only for a byte that is really there: the end of input is not a
    // key, so that a wait for "a key or the time" still waits its time.
    bool waiting() override {
        if (pending_ >= 0) return true;
        if (ended_) return false;
        pollfd p{STDIN_FILENO, POLLIN, 0};
        int r;
        do r = ::poll(&p, 1, 0);
        while (r < 0 && errno == EINTR);
        if (r <= 0 || (p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return false;
        unsigned char byte;
        ssize_t n;
        do n = ::read(STDIN_FILENO, &byte, 1);
        while (n < 0 && errno == EINTR);
        if (n == 1) {
            pending_ = byte;
            return true;
        }
        ended_ = true;
        return false;
    }

private:
    int pending_ = -1;  // a byte read ahead by waiting()
    bool ended_ = false;
};

StdinSource g_stdin;
KeySource* g_source = nullptr;
std::deque<unsigned char> g_script;
bool g_scripted = false;  // a script was given: without a set source, its end is the end of input

}  // namespace

char32_t cp437_glyph(uint8_t byte) { return kGlyphs[byte]; }

std::string cp437_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        unsigned char b = static_cast<unsigned char>(ch);
        if (b < 0x80) out += ch;  // ASCII and the control bytes pass unchanged
        else append_utf8(out, kGlyphs[b]);
    }
    return out;
}

std::string cp437_to_terminal(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        unsigned char b = static_cast<unsigned char>(ch);
        if (b >= 0x20 && b < 0x7F) out += ch;
        else append_utf8(out, kGlyphs[b]);
    }
    return out;
}

std::string utf8_to_cp437(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        size_t len = b >= 0xF0 && b < 0xF8 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
        char32_t c = len == 4 ? (b & 0x07) : len == 3 ? (b & 0x0F) : (b & 0x1F);
        bool ok = len != 0 && i + len <= text.size();
        for (size_t k = 1; ok && k < len; ++k) {
            unsigned char cont = static_cast<unsigned char>(text[i + k]);
            if ((cont & 0xC0) != 0x80) ok = false;
            else c = (c << 6) | (cont & 0x3F);
        }
        if (!ok) {  // a stray or cut-off sequence: one '?' for its first byte
            out += '?';
            ++i;
            continue;
        }
        int mapped = cp437_byte_of(c);
        out += mapped >= 0 ? static_cast<char>(mapped) : '?';
        i += len;
    }
    return out;
}

bool utf8_to_cp437_exact(std::string_view text, std::string& out) {
    out = utf8_to_cp437(text);
    // Every mapped character comes back as it went in; a '?' that stands
    // for something else does not.
    return cp437_to_utf8(out) == text;
}

namespace {
std::function<void(std::string_view)> g_console_sink;
}  // namespace

void set_console_output(std::function<void(std::string_view bytes)> sink) { g_console_sink = std::move(sink); }

void console_write(std::string_view bytes) {
    if (g_console_sink) {
        g_console_sink(bytes);
        return;
    }
    std::string text = cp437_to_utf8(bytes);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void console_put(char c) { console_write(std::string_view(&c, 1)); }

int console_read() {
    if (!g_script.empty()) {
        int b = g_script.front();
        g_script.pop_front();
        return b;
    }
    if (g_source) return g_source->read();
    if (g_scripted) return -1;
    return g_stdin.read();
}

bool console_input_waiting() {
    if (!g_script.empty()) return true;
    if (g_source) return g_source->waiting();
    if (g_scripted) return false;
    return g_stdin.waiting();
}

void set_key_source(KeySource* source) { g_source = source; }
KeySource* key_source() { return g_source ? g_source : &g_stdin; }

void script_keys(std::string_view bytes) {
    for (char c : bytes) g_script.push_back(static_cast<unsigned char>(c));
    g_scripted = true;
}

void clear_script() {
    g_script.clear();
    g_scripted = false;
}

}  // namespace dos
