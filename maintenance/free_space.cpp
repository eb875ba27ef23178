/*
 * Compares the free clusters of a drive with those the files of a directory would take, walking
 * the directory and stopping as soon as the answer is no.
 */
#include "maintenance/free_space.h"

#include <string>

#include "core/dos_path.h"
#include "core/file_layer.h"
#include "core/frame_state.h"
#include "platform/dos.h"

namespace qd::maintenance {

bool files_fit(FrameState& fs, uint8_t drive, std::string_view directory, SpaceCount* count) {
    SpaceCount local;
    SpaceCount& c = count ? *count : local;
    c = SpaceCount{};
    dos::DiskFree df;
    if (!fl_free_space(fs, drive, df)) return false;
    c.free_clusters = df.available_clusters;
    c.cluster_bytes = static_cast<uint32_t>(df.sectors_per_cluster) * df.bytes_per_sector;
    if (c.cluster_bytes == 0) return false;

    // An empty directory is the current one; any other is closed with '\'.
    std::string pattern = directory.empty() ? std::string() : with_backslash(directory);
    pattern += "*.*";
    dos::FindData fd;
    if (fl_find_first(fs, pattern, 0, fd) != kStatusOk) return false;
    do {
        c.files++;
        // With clusters of 2048 bytes a file of 4096 counts as 3 and an empty one as 1.
        c.needed_clusters += fd.size / c.cluster_bytes + 1;
        // The answer is settled here, so `files` and `needed_clusters` then cover only the files
        // seen so far.
        if (c.needed_clusters >= c.free_clusters) break;
    } while (fl_find_next(fs, fd) == kStatusOk);
    return c.needed_clusters < c.free_clusters;
}

}  // namespace qd::maintenance
