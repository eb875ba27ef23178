// The activity file over any bytes, as a real qd13.qdx: registration reads
// the slot's record (short or missing records too), writes exactly its own
// 4 bytes and leaves every other byte as it was; the scan of other users'
// records never reads past the file.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz_support.h"
#include "core/frame_state.h"
#include "platform/dos.h"
#include "store/activity.h"

namespace {

std::string g_dir;

using fuzzsupport::slurp;

using fuzzsupport::check_at;
#define CHECK(x) check_at((x), __LINE__)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (g_dir.empty()) {
        char tmpl[] = "/tmp/fuzz-activity-XXXXXX";
        g_dir = mkdtemp(tmpl);
        std::ofstream(g_dir + "/qds.bat") << "qdsearch c:\\ c:\\\r\n";
        dos::Settings s;
        s.drives = {{'C', g_dir}};
        s.virtual_clock = true;
        dos::configure(s);
        dos::script_keys("");
    }
    if (size < 1) return 0;
    // The first byte picks the slot; the rest is the file.
    uint16_t slot = data[0];
    std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    std::ofstream(g_dir + "/qd13.qdx", std::ios::binary | std::ios::trunc) << bytes;

    qd::FrameState fs;
    qd::store::ActivityState as;
    as.own_slot = slot;
    // A record cut short by the end of the file reads with its missing bytes as 0.
    std::string padded = bytes;
    padded.resize(std::max(bytes.size(), static_cast<size_t>(slot) * 4 + 4), '\0');
    qd::store::ActivityRecord old;
    check_at(qd::store::activity_record_at(padded, slot, old), __LINE__);
    as.remembered = old;
    qd::store::ActivityPeers peers;
    peers.network_mode = true;
    peers.own_user = "someone";
    peers.slot_user = [](uint16_t, std::string& name) {
        name = "other";
        return true;
    };
    // Another user's record refuses; otherwise the record is written.
    qd::Status st = qd::store::register_activity(fs, "C:\\", as, peers, 'u', true);
    std::string after = slurp(g_dir + "/qd13.qdx");
    if (st == qd::kStatusBusy) {
        CHECK(after == bytes);
        return 0;
    }
    CHECK(st == qd::kStatusOk);
    size_t at = static_cast<size_t>(slot) * 4;
    CHECK(after.size() == std::max(bytes.size(), at + 4));
    for (size_t i = 0; i < after.size(); ++i) {
        if (i >= at && i < at + 4) continue;
        CHECK(i < bytes.size() ? after[i] == bytes[i] : after[i] == '\0');
    }
    qd::store::ActivityRecord now;
    CHECK(qd::store::activity_record_at(after, slot, now));
    CHECK(now.code == qd::store::kCodeUtility);
    CHECK(now.counter == static_cast<uint16_t>(old.counter + 1));
    return 0;
}
