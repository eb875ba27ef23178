// The DOS clock (2Ah, 2Ch) and the idle point every wait goes through. On the
// virtual clock (tests) time stands still until the program idles, then jumps.
#include <time.h>

#include "platform/dos.h"
#include "platform/machine_internal.h"

namespace dos {
namespace {

constexpr uint32_t kHundredthsPerDay = 24u * 60u * 60u * 100u;

// While this is set, now() answers from the two values below, and the code here changes them only
// in reset_clock() and idle().
bool g_virtual = false;
int32_t g_virtual_day = 0;        // days since 1970-01-01
uint32_t g_virtual_hundredths = 0;

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int32_t days_from_civil(int32_t y, uint32_t m, uint32_t d) {
    // January and February count as months 10 and 11 of the year before, which puts the leap day
    // last in the counted year. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe
    // 135080; 4 * 146097 + 135080 - 719468 gives 0.
    y -= m <= 2;
    int32_t era = (y >= 0 ? y : y - 399) / 400;
    uint32_t yoe = static_cast<uint32_t>(y - era * 400);
    uint32_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    uint32_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int32_t>(doe) - 719468;
}

void civil_from_days(int32_t z, int32_t& y, uint32_t& m, uint32_t& d) {
    z += 719468;
    // Division truncates toward zero, so negative values are shifted first; doe then stays within
    // 0..146096.
    int32_t era = (z >= 0 ? z : z - 146096) / 146097;
    uint32_t doe = static_cast<uint32_t>(z - era * 146097);
    // Leap days are taken out before dividing by 365. The last term keeps day 146096, the leap day
    // closing the 400 years, in year 399 instead of 400.
    uint32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int32_t>(yoe) + era * 400;
    uint32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    uint32_t mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

struct HostNow {
    int32_t day;          // days since 1970-01-01, local
    uint32_t hundredths;  // since local midnight
};

HostNow host_now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    HostNow n;
    n.day = days_from_civil(local.tm_year + 1900, static_cast<uint32_t>(local.tm_mon + 1),
                            static_cast<uint32_t>(local.tm_mday));
    n.hundredths = static_cast<uint32_t>(((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100) +
                   static_cast<uint32_t>(ts.tv_nsec / 10000000);
    // At 23:59:60 the sum reaches 8640000, which get_time() would split into hour 24.
    if (n.hundredths >= kHundredthsPerDay) n.hundredths = kHundredthsPerDay - 1;  // leap second
    return n;
}

HostNow now() {
    if (g_virtual) return {g_virtual_day, g_virtual_hundredths};
    return host_now();
}

// Counts on a clock that setting the host's time does not move, so such a change neither stretches
// nor cuts short a wait in idle().
uint64_t monotonic_hundredths() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 100 + static_cast<uint64_t>(ts.tv_nsec / 10000000);
}

}  // namespace

namespace detail {
void reset_clock(const Settings& s) {
    g_virtual = s.virtual_clock;
    HostNow host = host_now();
    g_virtual_day = host.day;
    // Packed as years since 1980 from bit 9, month in bits 5-8, day in bits 0-4: 0x2821 is
    // 2000-01-01. Zero, a month outside 1..12 or day 0 leaves the host's day in place.
    if (s.clock_start_date) {
        int y = 1980 + (s.clock_start_date >> 9);
        uint32_t m = (s.clock_start_date >> 5) & 0x0F, d = s.clock_start_date & 0x1F;
        if (m >= 1 && m <= 12 && d >= 1) g_virtual_day = days_from_civil(y, m, d);
    }
    g_virtual_hundredths = s.clock_start_hundredths % kHundredthsPerDay;
}
}  // namespace detail

Time get_time() {
    uint32_t h = now().hundredths;
    Time t;
    t.hundredths = static_cast<uint8_t>(h % 100);
    h /= 100;
    t.second = static_cast<uint8_t>(h % 60);
    h /= 60;
    t.minute = static_cast<uint8_t>(h % 60);
    t.hour = static_cast<uint8_t>(h / 60);
    return t;
}

Date get_date() {
    int32_t day = now().day;
    int32_t y;
    uint32_t m, d;
    civil_from_days(day, y, m, d);
    Date out;
    out.year = static_cast<uint16_t>(y);
    out.month = static_cast<uint8_t>(m);
    out.day = static_cast<uint8_t>(d);
    // 1970-01-01 was a Thursday; 0 = Sunday as DOS counts.
    out.weekday = static_cast<uint8_t>(((day % 7) + 7 + 4) % 7);
    return out;
}

uint32_t hundredths_since_midnight() { return now().hundredths; }

void idle(uint16_t hundredths) {
    // A waiting key ends the call before virtual time moves.
    if (console_input_waiting()) return;
    if (g_virtual) {
        // The sum may pass midnight and carries into the day: 8639990 + 20 becomes 10 on the next
        // day.
        uint32_t t = g_virtual_hundredths + hundredths;
        g_virtual_day += static_cast<int32_t>(t / kHundredthsPerDay);
        g_virtual_hundredths = t % kHundredthsPerDay;
        return;
    }
    // A fixed end time keeps oversleeping in single steps from adding up.
    uint64_t end = monotonic_hundredths() + hundredths;
    for (;;) {
        uint64_t at = monotonic_hundredths();
        if (at >= end) return;
        // Small steps, so that a key ends the wait within 10 ms.
        timespec step{0, 10 * 1000 * 1000};
        // A signal may end the sleep early; the loop simply measures the time again.
        nanosleep(&step, nullptr);
        if (console_input_waiting()) return;
    }
}

}  // namespace dos
