// The control-record reader and writer over a real qd1.qdx of any content:
// the read takes exactly the bytes the file holds (at most 200) and calls a
// shorter file an error, the write puts back the record's 200 bytes and
// leaves everything past them alone.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz_support.h"
#include "core/frame_state.h"
#include "core/messages.h"
#include "platform/dos.h"
#include "store/control_record.h"

namespace {

std::string g_dir;

using fuzzsupport::slurp;

using fuzzsupport::check_at;
#define check(ok) check_at((ok), __LINE__)

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_dir = fuzzsupport::start_machine_on_temp_dir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qd::store;
    if (size > 4096) return 0;
    std::string host = g_dir + "/qd1.qdx";
    std::string input(reinterpret_cast<const char*>(data), size);
    std::ofstream(host, std::ios::binary | std::ios::trunc) << input;

    qd::FrameState fs;
    fs.console_mode = true;
    ControlRecord rec;
    rec.bytes.fill(0xC5);
    // A file shorter than the record is a read error; what it holds still lands.
    check(read_control_record(fs, "c:\\", rec) ==
          (size >= kControlRecordSize ? qd::store::RecordResult::kOk : qd::store::RecordResult::kReadFailed));
    for (size_t i = 0; i < kControlRecordSize; ++i)
        check(rec.bytes[i] == (i < size ? data[i] : 0xC5));
    uint32_t sum = 0;
    for (size_t i = 0; i < kNamedWordCount; ++i) sum += cr_get_index(rec, i);
    for (size_t k = 0; k <= kSpecialCharCount + 1; ++k) sum += cr_special_char(rec, k);
    (void)sum;

    Switches sw;
    qd::store::RecordResult st = peek_switches(fs, "c:\\", sw);
    check(st == qd::store::RecordResult::kOk || (size < 78 && st == qd::store::RecordResult::kFailed));

    check(write_control_record(fs, "c:\\", rec) == qd::store::RecordResult::kOk);
    std::string after = slurp(host);
    check(after.size() == std::max<size_t>(size, kControlRecordSize));
    check(std::equal(rec.bytes.begin(), rec.bytes.end(), after.begin(),
                     [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }));
    check(after.compare(kControlRecordSize, std::string::npos,
                        size > kControlRecordSize ? input.substr(kControlRecordSize) : "") == 0);
    return 0;
}
