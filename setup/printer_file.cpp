/*
 * Turns the two printer control strings into the bytes of their file and back.
 */
#include "setup/printer_file.h"

#include <cstdint>

namespace qd::setup {

bool encode_printer_file(const PrinterStrings& s, std::string& bytes) {
    if (s.first.size() > 255 || s.second.size() > 255) return false;
    bytes.clear();
    bytes += static_cast<char>(s.first.size());
    bytes += s.first;
    bytes += static_cast<char>(s.second.size());
    bytes += s.second;
    return true;
}

bool decode_printer_file(std::string_view b, PrinterStrings& out) {
    size_t pos = 0;
    std::string parts[2];
    for (std::string& part : parts) {
        if (pos >= b.size()) return false;
        size_t n = static_cast<uint8_t>(b[pos]);
        // pos is below the size here, so the subtraction cannot wrap below zero.
        if (n > b.size() - pos - 1) return false;
        part.assign(b.substr(pos + 1, n));
        pos += 1 + n;
    }
    // Set only once both parts are whole: a failure leaves out as it was.
    out.first = std::move(parts[0]);
    out.second = std::move(parts[1]);
    return true;
}

}  // namespace qd::setup
