// The fault loops: an operation run with its n-th file call failing, for
// each fault and n = 1, 2, 3 ..., and run with a power cut at its n-th call,
// until a run goes through untouched - so every call the operation makes has
// met the fault once. A loop that stops before that has not tried the calls
// after its last run: reaching the cap fails the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "platform/fault.h"

namespace qdtest {

inline constexpr uint8_t kEveryFault[] = {dos::kFaultDiskFull, dos::kFaultNotReady, dos::kFaultSharing};

inline const char* fault_name(uint8_t f) {
    return f == dos::kFaultDiskFull ? "disk-full" : f == dos::kFaultNotReady ? "not-ready" : "sharing";
}

// Runs `run(n)` for n = 1, 2, 3 ...; `run` sets the fault or the cut at call
// n, runs the operation, checks what it left and answers whether the
// operation was stopped (the fault fired, the cut came). The loop ends at
// the first run that went through, and at the first failed check; it fails
// the test when run `cap` was still stopped. Returns the runs that were
// stopped.
inline uint32_t each_call_until_through(uint32_t cap, const std::function<bool(uint32_t n)>& run) {
    for (uint32_t n = 1; n <= cap; ++n) {
        const bool stopped = run(n);
        if (!stopped) return n - 1;
        if (::testing::Test::HasFailure()) return n;
    }
    ADD_FAILURE() << "the operation was still stopped at call " << cap
                  << ": the loop ends before it ran through, its later calls untried";
    return cap;
}

}  // namespace qdtest
