// The DOS clock: the virtual clock only moves when the program idles.
#include <gtest/gtest.h>

#include <time.h>

#include "platform/dos.h"
#include "testkit/machine.h"

namespace {

// Packs a date the DOS way: years since 1980 from bit 9 up, month in bits 5 to 8, day in bits 0 to
// 4. 15 June 2001 gives 21 * 512 + 6 * 32 + 15 = 10959. Seven bits of year reach 2107, and nothing
// checks the range.
uint16_t packed(int y, int m, int d) { return static_cast<uint16_t>(((y - 1980) << 9) | (m << 5) | d); }

// Hundredths of a second since midnight: 13:45:30.25 gives 49530 * 100 + 25 = 4953025.
uint32_t at(int h, int m, int s, int c) { return static_cast<uint32_t>(((h * 60 + m) * 60 + s) * 100 + c); }

class Clock : public ::testing::Test {
protected:
    void start(uint16_t date, uint32_t hundredths) {
        dos::Settings s = qdtest::test_settings(root_);
        s.clock_start_date = date;
        s.clock_start_hundredths = hundredths;
        dos::configure(s);
        // The key script outlives a single test, and a key left in it would cut the next idle
        // short.
        dos::clear_script();
        dos::script_keys("");  // no host input: nothing is waiting
    }
    qdtest::TempDir root_;
};

TEST_F(Clock, VirtualTimeStandsStillUntilTheProgramIdles) {
    start(packed(2001, 6, 15), at(13, 45, 30, 25));
    dos::Time t = dos::get_time();
    EXPECT_EQ(t.hour, 13);
    EXPECT_EQ(t.minute, 45);
    EXPECT_EQ(t.second, 30);
    EXPECT_EQ(t.hundredths, 25);
    EXPECT_EQ(dos::hundredths_since_midnight(), at(13, 45, 30, 25));
    // Idle counts in hundredths: 30.25 s plus 1.75 s is exactly 32.00 s, so the carry into the
    // seconds is checked too.
    dos::idle(175);
    EXPECT_EQ(dos::hundredths_since_midnight(), at(13, 45, 32, 0));
    dos::Date d = dos::get_date();
    EXPECT_EQ(d.year, 2001);
    EXPECT_EQ(d.month, 6);
    EXPECT_EQ(d.day, 15);
    EXPECT_EQ(d.weekday, 5);  // a Friday
}

struct MidnightCase {
    int y, m, d;           // the day before
    int ny, nm, nd, wday;  // the day after
};

// Clock already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class Midnight : public Clock, public ::testing::WithParamInterface<MidnightCase> {};

TEST_P(Midnight, IdlePastMidnightAdvancesTheDate) {
    const MidnightCase& c = GetParam();
    start(packed(c.y, c.m, c.d), at(23, 59, 59, 50));
    // One second from 23:59:59.50 leaves half a second in the new day, hence the 50 below.
    dos::idle(100);
    EXPECT_EQ(dos::hundredths_since_midnight(), 50u);
    dos::Date d = dos::get_date();
    EXPECT_EQ(d.year, c.ny);
    EXPECT_EQ(d.month, c.nm);
    EXPECT_EQ(d.day, c.nd);
    EXPECT_EQ(d.weekday, c.wday);
}

// Covers the turn of a year, a leap day in a century year divisible by 400, a common year, a
// century year without a leap day, and the first date the packed form can hold. Weekdays count
// from Sunday as 0.
INSTANTIATE_TEST_SUITE_P(Days, Midnight,
                         ::testing::Values(MidnightCase{1999, 12, 31, 2000, 1, 1, 6},
                                           MidnightCase{2000, 2, 28, 2000, 2, 29, 2},
                                           MidnightCase{2023, 2, 28, 2023, 3, 1, 3},
                                           MidnightCase{2100, 2, 28, 2100, 3, 1, 1},
                                           MidnightCase{1980, 1, 1, 1980, 1, 2, 3}));

TEST_F(Clock, ASixtySecondBusyWaitEndsAtOnce) {
    start(packed(2010, 3, 1), at(23, 59, 30, 0));
    uint32_t begin = dos::hundredths_since_midnight();
    int rounds = 0;
    uint32_t waited = 0;
    // The loop counts what it asked for and not what the clock shows, so it ends after 6000 / 500
    // = 12 rounds even if the clock stands still.
    while (waited < 6000) {
        dos::idle(500);
        waited += 500;
        ++rounds;
    }
    EXPECT_EQ(rounds, 12);
    // Sixty seconds later, thirty of them past midnight.
    EXPECT_EQ(dos::hundredths_since_midnight(), (begin + 6000) % (24u * 3600u * 100u));
    EXPECT_EQ(dos::get_date().day, 2);
}

TEST_F(Clock, AWaitingKeyEndsTheIdleAtOnce) {
    start(packed(2010, 3, 1), at(8, 0, 0, 0));
    dos::script_keys("k");
    dos::idle(6000);
    // The waiting key made idle return without moving the clock or taking the key, which the next
    // read still gets. With the script then empty, the second idle runs its full minute.
    EXPECT_EQ(dos::hundredths_since_midnight(), at(8, 0, 0, 0));
    EXPECT_EQ(dos::console_read(), 'k');
    dos::idle(6000);
    EXPECT_EQ(dos::hundredths_since_midnight(), at(8, 1, 0, 0));
}

TEST(RealClock, FollowsTheHostsLocalTime) {
    qdtest::TempDir root;
    dos::Settings s = qdtest::test_settings(root);
    s.virtual_clock = false;
    dos::configure(s);
    dos::clear_script();
    dos::script_keys("");
    time_t before = time(nullptr);
    dos::Date d = dos::get_date();
    uint32_t h = dos::hundredths_since_midnight();
    tm local{};
    localtime_r(&before, &local);
    // The date and the time are fetched by separate calls, so midnight falling between them would
    // make the comparisons meaningless.
    if (local.tm_hour == 23 && local.tm_min == 59) GTEST_SKIP() << "too close to midnight";
    EXPECT_EQ(d.year, local.tm_year + 1900);
    EXPECT_EQ(d.month, local.tm_mon + 1);
    EXPECT_EQ(d.day, local.tm_mday);
    EXPECT_EQ(d.weekday, local.tm_wday);
    uint32_t host = static_cast<uint32_t>(((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100);
    // The slack is added to h because host - 100 would wrap around in unsigned arithmetic during
    // the first second of the day.
    EXPECT_GE(h + 100, host);
    // The host time is cut to whole seconds and was taken first, so h may be ahead by up to 99
    // hundredths plus the time the calls took.
    EXPECT_LE(h, host + 300);
}

TEST(RealClock, IdleGivesTheTimeAwayWhenNoKeyIsWaiting) {
    qdtest::TempDir root;
    dos::Settings s = qdtest::test_settings(root);
    s.virtual_clock = false;
    dos::configure(s);
    dos::clear_script();
    dos::script_keys("");
    timespec a{}, b{};
    // The monotonic clock is not moved when the host's time of day is set, so the difference is
    // real elapsed time.
    clock_gettime(CLOCK_MONOTONIC, &a);
    dos::idle(20);
    clock_gettime(CLOCK_MONOTONIC, &b);
    // The nanosecond part may be negative, which the signed sum puts right: from 1.9 s to 2.1 s is
    // 1 - 0.8 = 0.2.
    double seconds = double(b.tv_sec - a.tv_sec) + double(b.tv_nsec - a.tv_nsec) / 1e9;
    // Twenty hundredths are 0.2 s, less a little for rounding. There is no upper bound, since a
    // busy host may wake the process late.
    EXPECT_GE(seconds, 0.19);
}

}  // namespace
