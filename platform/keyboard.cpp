// The host keyboard as DOS console input: PC keys decoded from what the host
// terminal sends, or raw bytes in terminal mode.
#include "platform/keyboard.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <string_view>

#include "platform/host_terminal.h"
#include "platform/key_decode.h"
#include "platform/video.h"

namespace dos {
namespace {

// Scan codes of the extended keys (the byte after the 0).
enum : uint8_t {
    kF1 = 0x3B, kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kLeft = 0x4B, kRight = 0x4D,
    kEnd = 0x4F, kDown = 0x50, kPgDn = 0x51, kIns = 0x52, kDel = 0x53, kShiftTab = 0x0F,
};

void extended(std::vector<int>& out, uint8_t scan) {
    out.push_back(0);
    out.push_back(scan);
}

// The scan code of a cursor key by the letter ending its sequence; 0 if none.
uint8_t cursor_letter(char c) {
    switch (c) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    case 'P': return kF1;
    case 'Q': return kF1 + 1;
    case 'R': return kF1 + 2;
    case 'S': return kF1 + 3;
    default: return 0;
    }
}

// The scan code of an "Esc [ n ~" key; 0 if none.
uint8_t tilde_key(int n) {
    switch (n) {
    case 1: case 7: return kHome;
    case 2: return kIns;
    case 3: return kDel;
    case 4: case 8: return kEnd;
    case 5: return kPgUp;
    case 6: return kPgDn;
    case 11: case 12: case 13: case 14: case 15: return static_cast<uint8_t>(kF1 + n - 11);
    case 17: case 18: case 19: case 20: case 21: return static_cast<uint8_t>(kF1 + 5 + n - 17);
    default: return 0;
    }
}

// One character of UTF-8 at the front as code page 437. Returns the bytes
// used, 0 when cut off and more may come.
size_t decode_utf8(std::string_view p, bool flush, std::vector<int>& out) {
    unsigned char b = static_cast<unsigned char>(p[0]);
    size_t len = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (len == 0) {  // not UTF-8: the byte as sent
        out.push_back(b);
        return 1;
    }
    for (size_t k = 1; k < len; ++k) {
        if (k >= p.size()) {
            if (!flush) return 0;
            out.push_back(b);
            return 1;
        }
        if ((static_cast<unsigned char>(p[k]) & 0xC0) != 0x80) {
            out.push_back(b);
            return 1;
        }
    }
    std::string cp = utf8_to_cp437(p.substr(0, len));
    out.push_back(cp.empty() ? '?' : static_cast<unsigned char>(cp[0]));
    return len;
}

// One key of an escape sequence at the front (p[0] is Esc). Returns the bytes
// used, 0 when cut off and more may come.
size_t decode_escape(std::string_view p, bool flush, std::vector<int>& out) {
    auto as_typed = [&]() -> size_t {
        out.push_back(27);
        return 1;
    };
    if (p.size() < 2) return flush ? as_typed() : 0;
    if (p[1] == 'O') {
        if (p.size() < 3) return flush ? as_typed() : 0;
        if (p[2] == 'M') out.push_back(13);  // Enter of the keypad
        else if (uint8_t scan = cursor_letter(p[2])) extended(out, scan);
        return 3;
    }
    if (p[1] != '[') return as_typed();  // Esc followed by a key: both count
    if (p.size() >= 3 && p[2] == '[') {   // F1-F5 of the Linux console
        if (p.size() < 4) return flush ? as_typed() : 0;
        if (p[3] >= 'A' && p[3] <= 'E') extended(out, static_cast<uint8_t>(kF1 + p[3] - 'A'));
        return 4;
    }
    size_t i = 2;
    int first = 0;
    bool in_first = true;
    while (i < p.size() && p[i] >= 0x30 && p[i] <= 0x3F) {
        if (p[i] >= '0' && p[i] <= '9' && in_first) first = first * 10 + (p[i] - '0');
        else in_first = false;
        if (first > 1000) first = 1000;
        ++i;
    }
    while (i < p.size() && p[i] >= 0x20 && p[i] <= 0x2F) ++i;
    if (i >= p.size()) return flush ? as_typed() : 0;
    char final = p[i];
    if (final < 0x40 || final > 0x7E) return as_typed();
    // Modified keys (Esc [ 1 ; 5 A) count as the plain key.
    if (final == '~') {
        if (uint8_t scan = tilde_key(first)) extended(out, scan);
    } else if (final == 'Z') {
        extended(out, kShiftTab);
    } else if (uint8_t scan = cursor_letter(final)) {
        extended(out, scan);
    }
    return i + 1;  // unknown sequences are dropped whole
}

size_t decode_one(std::string_view p, KeyboardMode mode, bool flush, std::vector<int>& out) {
    unsigned char b = static_cast<unsigned char>(p[0]);
    if (b == 3) {
        out.push_back(kBreakMark);
        return 1;
    }
    if (b >= 0x80) return decode_utf8(p, flush, out);
    if (mode == KeyboardMode::kTerminal) {
        out.push_back(b);
        return 1;
    }
    if (b == 0x1B) return decode_escape(p, flush, out);
    out.push_back(b == 0x7F ? 8 : b);
    return 1;
}

uint64_t now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

KeyboardMode g_mode = KeyboardMode::kPc;
bool g_mode_applied = false;
KeyboardMode g_applied_mode = KeyboardMode::kPc;
uint16_t g_escape_delay = 5;

void apply_mode() {
    if (!host::input_is_terminal()) return;
    if (g_mode_applied && g_applied_mode == g_mode) return;
    host::set_key_mode(g_mode == KeyboardMode::kTerminal);
    g_mode_applied = true;
    g_applied_mode = g_mode;
}

class HostKeyboard : public KeySource {
public:
    int read() override {
        for (;;) {
            video_refresh();
            if (int b; take(b)) return b;
            if (ended_) return -1;
            apply_mode();
            if (raw_.empty()) {
                fill(-1);
            } else {
                uint64_t waited = now_ms() - since_;
                uint64_t delay = g_escape_delay * 10u;
                if (waited >= delay || fill(static_cast<int>(delay - waited)) == Fill::kTimeout) decode(true);
            }
        }
    }

    bool waiting() override {
        video_refresh();
        for (;;) {
            if (!ready_.empty()) {
                if (ready_.front() != kBreakMark) return true;
                ready_.pop_front();
                raise_break();
                continue;
            }
            // At the end of input the read that follows reports it.
            if (ended_) return true;
            apply_mode();
            if (fill(0) == Fill::kGot) continue;
            if (raw_.empty()) return false;
            if (now_ms() - since_ < g_escape_delay * 10u) return true;  // the rest of a key is on its way
            decode(true);
        }
    }

    void reset() {
        raw_.clear();
        ready_.clear();
    }

private:
    enum class Fill { kGot, kTimeout, kEnded, kInterrupted };

    bool take(int& b) {
        while (!ready_.empty()) {
            b = ready_.front();
            ready_.pop_front();
            if (b != kBreakMark) return true;
            raise_break();
        }
        return false;
    }

    // Reads what the host has, waiting up to `timeout_ms` (-1: until something comes).
    Fill fill(int timeout_ms) {
        pollfd p[2] = {{host::input_fd(), POLLIN, 0}, {host::wake_fd(), POLLIN, 0}};
        int r = ::poll(p, p[1].fd >= 0 ? 2 : 1, timeout_ms);
        if (r < 0) return errno == EINTR ? Fill::kInterrupted : end();
        if (r == 0) return Fill::kTimeout;
        if (p[0].revents == 0) {   // the display has to redraw
            host::drain_wake();
            return Fill::kInterrupted;
        }
        char buffer[256];
        ssize_t n = ::read(host::input_fd(), buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return Fill::kInterrupted;
        if (n <= 0) return end();
        if (raw_.empty()) since_ = now_ms();
        raw_.append(buffer, static_cast<size_t>(n));
        decode(false);
        return Fill::kGot;
    }

    Fill end() {
        ended_ = true;
        decode(true);
        return Fill::kEnded;
    }

    void decode(bool flush) {
        std::vector<int> out;
        decode_keys(raw_, g_mode, flush, out);
        ready_.insert(ready_.end(), out.begin(), out.end());
        if (!raw_.empty()) since_ = now_ms();
    }

    std::string raw_;
    std::deque<int> ready_;
    bool ended_ = false;
    uint64_t since_ = 0;
};

HostKeyboard g_keyboard;

}  // namespace

void decode_keys(std::string& pending, KeyboardMode mode, bool flush, std::vector<int>& out) {
    size_t at = 0;
    while (at < pending.size()) {
        size_t used = decode_one(std::string_view(pending).substr(at), mode, flush, out);
        if (used == 0) break;
        at += used;
    }
    pending.erase(0, at);
}

void keyboard_mode(KeyboardMode mode) {
    g_mode = mode;
    host::set_terminal_mode(mode == KeyboardMode::kTerminal);
    // The profile's strings drive the terminal from here on, not the renderer.
    if (mode == KeyboardMode::kTerminal) video_stop();
    if (mode == KeyboardMode::kTerminal || g_mode_applied) apply_mode();
}

KeyboardMode keyboard_mode() { return g_mode; }

KeySource* host_keyboard() { return &g_keyboard; }

void set_escape_delay(uint16_t hundredths) { g_escape_delay = hundredths; }

void keyboard_reset() { g_keyboard.reset(); }

}  // namespace dos
