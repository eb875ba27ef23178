// The configuration screens' readers of outside bytes: the printer strings
// of qdprt.qdx with their text form, and the word-processor list qd9.qdx.
// A stored string either has a text form of at most 80 characters that is
// valid and gives the same bytes back, or it is refused; the list gives an
// even number of entries of at most 40 characters.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "setup/config_menu.h"
#include "setup/printer.h"
#include "setup/printer_file.h"

namespace {

using fuzzsupport::check_at;
#define check(ok) check_at((ok), __LINE__)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    qd::setup::PrinterStrings strings;
    if (qd::setup::decode_printer_file(bytes, strings)) {
        for (const std::string* s : {&strings.first, &strings.second}) {
            std::string text;
            if (!qd::setup::printer_text_form(*s, text)) continue;
            check(text.size() <= qd::setup::kPrinterTextMax);
            check(qd::setup::check_printer_text(text) == qd::setup::PrinterTextCheck::kValid);
            check(qd::setup::printer_bytes(text) == *s);
        }
    }
    // Typed text: whatever passes the check converts to at most as many bytes.
    if (qd::setup::check_printer_text(bytes) == qd::setup::PrinterTextCheck::kValid)
        check(qd::setup::printer_bytes(bytes).size() <= bytes.size());
    int count = 0;
    auto entries = qd::setup::word_processor_entries(bytes, count);
    check(entries.size() % 2 == 0);
    check(count >= 0 && static_cast<size_t>(count) <= entries.size());
    check(count <= 2 * qd::setup::kWordProcessorRows);
    for (const std::string& e : entries) check(e.size() <= 40);
    return 0;
}
