// The free-space test: whether the files of a directory fit on a drive.
#pragma once

#include <cstdint>
#include <string_view>

namespace qd {
struct FrameState;
}

namespace qd::maintenance {

struct SpaceCount {
    uint32_t free_clusters = 0;
    uint32_t cluster_bytes = 0;
    uint32_t needed_clusters = 0;   // counted until it reached the free clusters
    uint32_t files = 0;
};

// Every ordinary file of `directory` takes (size div cluster size) + 1
// clusters of `drive` (0 the current drive, 1 = A). The files fit when they
// need fewer clusters than are free; a directory without files, or a drive
// that cannot tell its free space, does not fit. Counted in 32 bits, so a
// large disk never looks full.
bool files_fit(FrameState& fs, uint8_t drive, std::string_view directory, SpaceCount* count = nullptr);

}  // namespace qd::maintenance
