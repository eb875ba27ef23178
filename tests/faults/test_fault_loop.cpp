// The fault loop itself: it ends at the first run that goes through or at
// the first failed check, and fails the test when its cap is reached with
// the operation still stopped.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "testkit/fault_loop.h"

namespace {

TEST(FaultLoop, EndsAtTheFirstRunThatGoesThrough) {
    std::vector<uint32_t> calls;
    uint32_t stopped = qdtest::each_call_until_through(400, [&](uint32_t n) {
        calls.push_back(n);
        return n < 7;   // the operation makes 6 calls: the 7th run meets no fault
    });
    EXPECT_EQ(stopped, 6u);
    EXPECT_EQ(calls, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7}));
}

TEST(FaultLoop, FailsWhenTheCapComesBeforeTheOperationWentThrough) {
    uint32_t runs = 0;
    EXPECT_NONFATAL_FAILURE(qdtest::each_call_until_through(5, [&](uint32_t) { return ++runs, true; }),
                            "still stopped at call 5");
    EXPECT_EQ(runs, 5u);
    // A run that goes through at the cap is whole.
    uint32_t stopped = qdtest::each_call_until_through(5, [](uint32_t n) { return n < 5; });
    EXPECT_EQ(stopped, 4u);
}

// In a child, where the failed check counts as the test's own: the loop
// stops at run 3 and the child ends with the number of runs.
TEST(FaultLoop, EndsAtTheFirstFailedCheck) {
    EXPECT_EXIT(
        {
            int runs = 0;
            qdtest::each_call_until_through(400, [&](uint32_t n) {
                ++runs;
                EXPECT_NE(n, 3u) << "left half a file";
                return true;
            });
            std::_Exit(runs);
        },
        ::testing::ExitedWithCode(3), "");
}

}  // namespace
