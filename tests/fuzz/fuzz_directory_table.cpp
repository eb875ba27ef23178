// The directory-table reader over a real qd4.qdx of any content: the listing
// gives only offsets of entries whose label is not empty, each label right
// behind its path; a shown entry is a listed one whose path is not blanked;
// the search gives an entry start whose path has the key; the drive-letter
// rewrite changes at most the first character of each path and never makes
// the table longer. The first input byte chooses the search key's length.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "core/frame_state.h"
#include "core/messages.h"
#include "maintenance/directory_table.h"
#include "store/directory_table.h"
#include "platform/dos.h"
#include "platform/video.h"

namespace {

std::string g_dir;

using fuzzsupport::slurp;

using fuzzsupport::check_at;
#define check(ok) check_at((ok), __LINE__)

// Entry starts in file order, as the table's walk sees them.
std::vector<size_t> starts(const std::string& t) {
    std::vector<size_t> s;
    for (size_t pos = 0; pos < t.size();) {
        size_t p = static_cast<uint8_t>(t[pos]);
        if (pos + 1 + p >= t.size()) break;
        size_t m = static_cast<uint8_t>(t[pos + 1 + p]);
        if (pos + 2 + p + m > t.size()) break;
        s.push_back(pos);
        pos += 2 + p + m;
    }
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_dir = fuzzsupport::start_machine_on_temp_dir();
    dos::set_video_output(dos::VideoOutput::kHeadless);
    if (!std::freopen("/dev/null", "w", stdout)) return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qd::maintenance;
    using qd::store::DirectoryEntry;
    using qd::store::kNoEntry;
    using qd::store::path_key;
    if (size < 1 || size > 70000) return 0;
    size_t key_length = std::min<size_t>(data[0], size - 1);
    std::string key(reinterpret_cast<const char*>(data) + 1, key_length);
    std::string t(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string host = g_dir + "/qd4.qdx";
    std::ofstream(host, std::ios::binary | std::ios::trunc) << t;
    std::vector<size_t> entry_starts = starts(t);
    auto is_start = [&](size_t at) {
        for (size_t s : entry_starts)
            if (s == at) return true;
        return false;
    };

    qd::FrameState fs;
    EntryList list;
    qd::Status st = list_entries(fs, "C:\\", list);
    check(st == qd::kStatusOk || st == kNothingToList);
    check(list.paths.size() == list.labels.size());
    for (size_t k = 0; k < list.paths.size(); ++k) {
        size_t at = list.paths[k];
        check(is_start(at));
        check(list.labels[k] == at + 1 + static_cast<uint8_t>(t[at]));
        check(static_cast<uint8_t>(t[list.labels[k]]) != 0);
        check(k == 0 || list.paths[k] > list.paths[k - 1]);
    }
    for (int dir = 0; dir < 2 && !list.paths.empty(); ++dir) {
        size_t i = list.last();
        DirectoryEntry e;
        if (show_entry(fs, list, i, dir == 1, e)) {
            check(i <= list.last() && e.offset == list.paths[i]);
            check(e.path == t.substr(e.offset + 1, e.path.size()) && e.path.size() == static_cast<uint8_t>(t[e.offset]));
            check(e.path.size() < 1 || e.path[0] != ' ' || (e.path.size() > 1 && e.path[1] != ' '));
        }
    }
    close_entry_list(fs, list);

    std::string label;
    uint16_t found = find_entry(fs, "C:\\", key, label);
    if (found != kNoEntry) {
        check(is_start(found));
        check(path_key(t.substr(found + 1, static_cast<uint8_t>(t[found]))) == path_key(key));
        check(label.size() <= 255);
    }

    if (rewrite_drive_letters(fs, "C:\\", 'E') == qd::kStatusOk) {
        std::string after = slurp(host);
        check(after.size() <= t.size());
        for (size_t i = 0; i < after.size(); ++i) check(after[i] == t[i] || (after[i] == 'E' && t[i] != ' '));
    } else {
        check(slurp(host) == t);
    }
    check(!std::filesystem::exists(g_dir + "/qd4tmp.qdx"));
    return 0;
}
