// The printer control strings qdprt.qdx: two strings of any bytes, each a
// length byte (0..255) and the bytes; a new file is the two bytes 00h 00h.
// Bytes behind the second string are not read.
#pragma once

#include <string>
#include <string_view>

namespace qd::setup {


struct PrinterStrings {
    std::string first, second;
};

// False when a string is longer than 255 bytes (nothing produced).
bool encode_printer_file(const PrinterStrings& strings, std::string& bytes);
// False when the bytes end inside a string or before the second length byte.
bool decode_printer_file(std::string_view bytes, PrinterStrings& out);

}  // namespace qd::setup
