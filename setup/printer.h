// Printer set-up: the two printer control strings of qdprt.qdx, edited as
// text in which a byte that cannot be shown is a backslash and three decimal
// digits (\027 for Esc, \032 for a blank, \092 for the backslash itself).
//
// qdprt.qdx: L1, L1 bytes, L2, L2 bytes; a new file is 00h 00h. It is
// written from offset 0 on and never shortened; bytes behind the second
// string are not read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qd::setup {

struct ConfigEnv;

constexpr size_t kPrinterTextMax = 80;

// The text form of a stored string; false when it would pass 80 characters.
bool printer_text_form(std::string_view bytes, std::string& text);
// The bytes of a valid text form.
std::string printer_bytes(std::string_view text);

enum class PrinterTextCheck : uint8_t { kValid, kBadCharacter, kBadEscape };
// Every character must be an ASCII letter, digit or punctuation character
// (no blank) and every backslash must be followed by three digits of 000-255.
PrinterTextCheck check_printer_text(std::string_view text);

// The printer set-up screen for the index list of `env`.
void printer_setup(ConfigEnv& env);

}  // namespace qd::setup
