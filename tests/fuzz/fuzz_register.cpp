// The file register reader over a real qd3.qdx of any content: the first two
// input bytes are fil_exist, the rest is the register. The present-file table
// holds only numbers of records the file holds whole, ascending; the name
// window never shows more than 13 characters; a removal mark changes one
// byte of a record that exists and never the file's length.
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
#include "maintenance/present_files.h"
#include "platform/dos.h"
#include "platform/video.h"
#include "ui/ui_state.h"

namespace {

std::string g_dir;

using fuzzsupport::slurp;

using fuzzsupport::check_at;
#define check(ok) check_at((ok), __LINE__)

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_dir = fuzzsupport::start_machine_on_temp_dir();
    dos::set_video_output(dos::VideoOutput::kHeadless);
    // The file-error reports of damaged registers go to the console.
    if (!std::freopen("/dev/null", "w", stdout)) return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qd::maintenance;
    if (size < 2 || size > 8192) return 0;
    uint16_t fil_exist = static_cast<uint16_t>(data[0] | (data[1] << 8));
    std::string host = g_dir + "/qd3.qdx";
    std::string reg(reinterpret_cast<const char*>(data) + 2, size - 2);
    std::ofstream(host, std::ios::binary | std::ios::trunc) << reg;
    uint32_t whole = static_cast<uint32_t>(reg.size() / kRecordBytes);

    qd::FrameState fs;
    fs.console_mode = true;
    qd::ui::UiState ui;
    PresentFiles pf;
    uint16_t free_before = dos::largest_free_block();
    qd::Status st = build_present_files(fs, ui, "C:\\", fil_exist, pf);
    check(st != qd::kStatusOk || fil_exist <= whole);
    if (st == qd::kStatusOk) {
        uint32_t n = pf.table.count();
        check(n <= fil_exist);
        uint32_t prev = 0;
        for (uint32_t p = 1; p <= n; ++p) {
            uint32_t k = pf.table.get(p);
            check(k > prev && k <= fil_exist);
            check(static_cast<uint8_t>(reg[(k - 1) * kRecordBytes]) != 0);
            prev = k;
        }
        for (uint32_t k = 1; k <= fil_exist; k += 97) {
            if (!pf.window.holds(static_cast<uint16_t>(k)))
                load_name_window(fs, "C:\\", static_cast<uint16_t>(k), pf.window);
            check(pf.window.name(static_cast<uint16_t>(k)).size() <= kNameMax);
        }
        release_present_files(pf);
    }
    check(dos::largest_free_block() == free_before);

    uint16_t k = static_cast<uint16_t>(size > 3 ? data[2] | (data[3] << 8) : 1);
    bool opened = false;
    st = qd::store::mark_removed(fs, "C:\\", fil_exist, k, opened);
    std::string after = slurp(host);
    check(after.size() == reg.size());
    for (size_t i = 0; i < reg.size(); ++i)
        check(after[i] == reg[i] || (st == qd::kStatusOk && i == (k - 1u) * kRecordBytes && after[i] == 0));
    check(st != qd::kStatusOk || (k >= 1 && k <= fil_exist && k <= whole));
    return 0;
}
