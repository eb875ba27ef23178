#include "wordlist/message_file.h"

namespace wordlist {

namespace {

// Walks text-mode lines over blocks of bytes until line n is complete.
struct LineScanner {
    explicit LineScanner(int n) : wanted(n) {}
    int wanted;
    int line = 1;            // the line the next byte belongs to
    bool pending_cr = false; // a CR whose follower is not seen yet
    bool done = false;
    std::string text;

    void take(uint8_t b) {
        if (line == wanted && text.size() < kMessageChars) text.push_back(static_cast<char>(b));
    }
    // Returns false once the wanted line is complete or the file ended (Ctrl-Z).
    bool feed(const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n && !done; ++i) {
            uint8_t b = p[i];
            if (b == 0x1A) {   // Ctrl-Z: end of the text
                finish();
                return false;
            }
            if (pending_cr) {
                pending_cr = false;
                if (b != '\n') take('\r');
            }
            if (b == '\r') {
                pending_cr = true;
            } else if (b == '\n') {
                if (line == wanted) done = true;
                ++line;
            } else {
                take(b);
            }
        }
        return !done;
    }
    void finish() {
        if (pending_cr) take('\r');
        pending_cr = false;
        done = true;
    }
};

}  // namespace

uint16_t open_message_file(MessageFile& file, std::string_view path) {
    dos::Handle h = 0;
    uint16_t status = dos::open_file(path, dos::kRead | dos::kDenyNone, h);
    if (status != 0) return status;
    file.handle = h;
    file.open = true;
    return 0;
}

void close_message_file(MessageFile& file) {
    if (file.open) dos::close_file(file.handle);
    file.open = false;
}

std::string fetch_message(MessageFile& file, int n) {
    if (!file.open || n < 1) return {};
    uint32_t position = 0;
    if (dos::seek_file(file.handle, 0, dos::kSeekSet, position) != 0) return {};
    LineScanner scan(n);
    uint8_t block[4096];
    for (;;) {
        uint16_t got = 0;
        if (dos::read_file(file.handle, block, sizeof block, got) != 0) return {};
        if (got == 0) {
            scan.finish();
            break;
        }
        if (!scan.feed(block, got)) break;
    }
    // Only bytes of line n were kept: a line the file does not reach stays empty.
    return scan.text;
}

std::string message_from_bytes(std::string_view bytes, int n) {
    if (n < 1) return {};
    LineScanner scan(n);
    if (scan.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) scan.finish();
    return scan.text;
}

}  // namespace wordlist
