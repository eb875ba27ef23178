// The store's codes are statuses of their own: none shares its value with a
// file-layer code or a status-reporter code of the same number, while the
// number (what a screen shows) stays.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "core/file_layer.h"
#include "core/status.h"
#include "store/file_set.h"
#include "store/locate.h"
#include "store/state_letter.h"

namespace {

TEST(StoreCodes, EachIsDistinctFromEveryCodeOfTheSameNumber) {
    struct Named {
        const char* name;
        qd::Status status;
        uint16_t number;
    };
    const std::vector<Named> codes = {
        {"kSwitchRenameFailed", qd::store::kSwitchRenameFailed, 1},
        {"kSwitchNotCurrent", qd::store::kSwitchNotCurrent, 3},
        {"kLocateAbandoned", qd::store::kLocateAbandoned, 2},
        {"kLocateNotFound", qd::store::kLocateNotFound, 3},
        {"kNoSearchBatch", qd::store::kNoSearchBatch, 2},
        {"kNoSearchLine", qd::store::kNoSearchLine, 100},
        {"kScanAbandoned", qd::store::kScanAbandoned, 2},
        {"kCopySameDirectory", qd::store::kCopySameDirectory, 1},
        {"kCopyReadFailed", qd::store::kCopyReadFailed, 2},
        {"kCopyWriteFailed", qd::store::kCopyWriteFailed, 3},
        {"kCopyCreateFailed", qd::store::kCopyCreateFailed, 4},
        // The codes of the same numbers they were once equal to.
        {"kOpenDenied", qd::kOpenDenied, 3},
        {"kRenameNotFound", qd::kRenameNotFound, 1},
        {"kStatusBusy", qd::kStatusBusy, 1},
        {"kStatusReported", qd::kStatusReported, 2},
        {"kStatusNoMemory", qd::kStatusNoMemory, 3},
        {"kStatusDosBase", qd::kStatusDosBase, 100},
    };
    std::set<qd::Status> seen;
    for (const Named& c : codes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qd::status_code(c.status), c.number);
        EXPECT_TRUE(seen.insert(c.status).second);
    }
}

}  // namespace
