// Machine settings from the environment: good values taken, bad ones ignored
// with one line on the error output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/dos.h"
#include "platform/fault.h"

namespace {

// Checks how dos::load_settings turns environment variables into a Settings value, and that
// dos::configure makes such a value current. The environment is shared by the whole process, so
// these variables are removed before and after each test; a name missing from this list could
// carry a value in from the shell or over to the next test. The two tables go through load(),
// which sets one variable, captures the error output and hands back both results. Good values must
// change their field silently, and bad ones must leave the defaults and yield one line.
const char* const kVariables[] = {
    "QDPC_DRIVES", "QDPC_MEMORY", "QDPC_DOS_VERSION", "QDPC_ADAPTER", "QDPC_FREE_C", "QDPC_FREE_D",
    "QDPC_KILL_AT_FILE_OP", "QDPC_VIRTUAL_CLOCK", "QDPC_CLOCK_START", "QDPC_CLOCK_DATE",
    "QDPC_FAIL_AT_FILE_OP", "QDPC_FAIL_ERROR", "QDPC_CRASH_AT_FILE_OP",
};

class SettingsFromEnvironment : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        for (const char* v : kVariables) unsetenv(v);
    }
    // Loads the settings with one variable set; returns what went to stderr.
    static std::string load(const char* name, const char* value, dos::Settings& out) {
        // The last argument replaces a value already set.
        setenv(name, value, 1);
        // The capture covers the load alone, so a message from elsewhere cannot be taken for one
        // about the variable.
        testing::internal::CaptureStderr();
        out = dos::load_settings();
        std::string err = testing::internal::GetCapturedStderr();
        unsetenv(name);
        return err;
    }
};

TEST_F(SettingsFromEnvironment, DefaultsWithoutVariables) {
    dos::Settings s = dos::load_settings();
    dos::Settings d;
    EXPECT_EQ(s.drives, d.drives);
    // Written out as numbers rather than compared with d, so a changed default shows up here: 560K
    // at 64 paragraphs each is 35840.
    EXPECT_EQ(s.memory_paragraphs, 560u * 64u);
    EXPECT_EQ(s.dos_major, 6);
    EXPECT_EQ(s.dos_minor, 22);
    EXPECT_FALSE(s.monochrome);
    EXPECT_TRUE(s.free_bytes.empty());
    EXPECT_EQ(s.kill_at_file_op, 0u);
    EXPECT_FALSE(s.virtual_clock);
}

// The check is a function because each variable ends up in a different field, and some in two.
struct Good {
    const char* name;
    const char* value;
    std::function<bool(const dos::Settings&)> check;
};

TEST_F(SettingsFromEnvironment, WellFormedValuesAreTaken) {
    using P = std::pair<char, std::string>;
    // The values also fix the lenient side of the syntax: a lower-case drive letter is folded to
    // upper case, and a semicolon after the last drive is allowed. Memory is given in K and stored
    // in paragraphs, so 100 becomes 6400. Clock times become hundredths of a second: 23:59:58 is
    // 86398 seconds, stored as 8639800, and 00:00:01.05 is 105. Dates are packed with the year
    // since 1980 from bit 9, the month from bit 5 and the day below: 2000-02-29 gives 10240 + 64 +
    // 29 = 10333.
    const Good cases[] = {
        {"QDPC_DRIVES", "C=/;D=/srv/data",
         [](const dos::Settings& s) { return s.drives == std::vector<P>{{'C', "/"}, {'D', "/srv/data"}}; }},
        {"QDPC_DRIVES", "e=/tmp/x;",
         [](const dos::Settings& s) { return s.drives == std::vector<P>{{'E', "/tmp/x"}}; }},
        {"QDPC_MEMORY", "100", [](const dos::Settings& s) { return s.memory_paragraphs == 6400; }},
        {"QDPC_MEMORY", "640", [](const dos::Settings& s) { return s.memory_paragraphs == 40960; }},
        {"QDPC_DOS_VERSION", "3.30", [](const dos::Settings& s) { return s.dos_major == 3 && s.dos_minor == 30; }},
        {"QDPC_DOS_VERSION", "2.11", [](const dos::Settings& s) { return s.dos_major == 2 && s.dos_minor == 11; }},
        {"QDPC_DOS_VERSION", "5.0", [](const dos::Settings& s) { return s.dos_major == 5 && s.dos_minor == 0; }},
        {"QDPC_ADAPTER", "mono", [](const dos::Settings& s) { return s.monochrome; }},
        {"QDPC_ADAPTER", "color", [](const dos::Settings& s) { return !s.monochrome; }},
        {"QDPC_FREE_D", "123456789012",
         [](const dos::Settings& s) {
             // The drive letter comes from the end of the variable's name, and the amount needs
             // more than 32 bits.
             return s.free_bytes == std::vector<std::pair<char, uint64_t>>{{'D', 123456789012ull}};
         }},
        {"QDPC_KILL_AT_FILE_OP", "7", [](const dos::Settings& s) { return s.kill_at_file_op == 7; }},
        {"QDPC_FAIL_AT_FILE_OP", "3", [](const dos::Settings& s) { return s.fail_at_file_op == 3; }},
        {"QDPC_FAIL_ERROR", "not-ready", [](const dos::Settings& s) { return s.fail_error == dos::kFaultNotReady; }},
        {"QDPC_FAIL_ERROR", "sharing", [](const dos::Settings& s) { return s.fail_error == dos::kFaultSharing; }},
        {"QDPC_FAIL_ERROR", "disk-full", [](const dos::Settings& s) { return s.fail_error == dos::kFaultDiskFull; }},
        {"QDPC_CRASH_AT_FILE_OP", "12", [](const dos::Settings& s) { return s.crash_at_file_op == 12; }},
        {"QDPC_VIRTUAL_CLOCK", "1", [](const dos::Settings& s) { return s.virtual_clock; }},
        {"QDPC_CLOCK_START", "23:59:58",
         [](const dos::Settings& s) { return s.clock_start_hundredths == 8639800; }},
        {"QDPC_CLOCK_START", "00:00:01.05", [](const dos::Settings& s) { return s.clock_start_hundredths == 105; }},
        {"QDPC_CLOCK_DATE", "2000-02-29",
         [](const dos::Settings& s) { return s.clock_start_date == ((20 << 9) | (2 << 5) | 29); }},
    };
    for (const Good& c : cases) {
        dos::Settings s;
        std::string err = load(c.name, c.value, s);
        EXPECT_TRUE(c.check(s)) << c.name << "=" << c.value;
        // Accepting a value must not print anything.
        EXPECT_EQ(err, "") << c.name << "=" << c.value;
    }
}

TEST_F(SettingsFromEnvironment, MalformedValuesAreIgnoredWithOneLine) {
    // Several cases sit just past a limit: 641K of memory, 4294967296 for a 32-bit counter and
    // 18446744073709551616 for a 64-bit size. 2001-02-29 has the right form but is no real day,
    // and 1979-12-31 comes before the first year a DOS date can hold. A variable set to an empty
    // string counts as malformed, not as unset, and naming the same drive twice rejects the whole
    // map.
    const std::pair<const char*, const char*> cases[] = {
        {"QDPC_DRIVES", "C:/"}, {"QDPC_DRIVES", "C=relative"}, {"QDPC_DRIVES", "C=/;C=/tmp"},
        {"QDPC_DRIVES", "1=/"}, {"QDPC_DRIVES", ""}, {"QDPC_DRIVES", "C="},
        {"QDPC_MEMORY", "641"}, {"QDPC_MEMORY", "-1"}, {"QDPC_MEMORY", "12K"}, {"QDPC_MEMORY", ""},
        {"QDPC_MEMORY", "99999999999999999999999"},
        {"QDPC_DOS_VERSION", "6"}, {"QDPC_DOS_VERSION", "1.0"}, {"QDPC_DOS_VERSION", "6.222"},
        {"QDPC_DOS_VERSION", "x.y"}, {"QDPC_DOS_VERSION", "300.0"},
        {"QDPC_ADAPTER", "cga"}, {"QDPC_FREE_C", "lots"}, {"QDPC_FREE_C", "18446744073709551616"},
        {"QDPC_KILL_AT_FILE_OP", "4294967296"}, {"QDPC_VIRTUAL_CLOCK", "yes"},
        {"QDPC_FAIL_AT_FILE_OP", "x"}, {"QDPC_FAIL_ERROR", "full"}, {"QDPC_CRASH_AT_FILE_OP", "-2"},
        {"QDPC_CLOCK_START", "24:00:00"}, {"QDPC_CLOCK_START", "1:2:3"},
        {"QDPC_CLOCK_DATE", "2001-02-29"}, {"QDPC_CLOCK_DATE", "1979-12-31"},
    };
    const dos::Settings d;
    for (const auto& [name, value] : cases) {
        dos::Settings s;
        std::string err = load(name, value, s);
        // All the fields are compared for each case, so a bad value cannot slip into a field other
        // than its own, nor be half taken, as the 6 of "6.222" might be.
        EXPECT_EQ(s.drives, d.drives) << name << "=" << value;
        EXPECT_EQ(s.memory_paragraphs, d.memory_paragraphs) << name << "=" << value;
        EXPECT_EQ(s.dos_major, d.dos_major) << name << "=" << value;
        EXPECT_EQ(s.dos_minor, d.dos_minor) << name << "=" << value;
        EXPECT_EQ(s.monochrome, d.monochrome) << name << "=" << value;
        EXPECT_TRUE(s.free_bytes.empty()) << name << "=" << value;
        EXPECT_EQ(s.kill_at_file_op, d.kill_at_file_op) << name << "=" << value;
        EXPECT_EQ(s.fail_at_file_op, d.fail_at_file_op) << name << "=" << value;
        EXPECT_EQ(s.fail_error, d.fail_error) << name << "=" << value;
        EXPECT_EQ(s.crash_at_file_op, d.crash_at_file_op) << name << "=" << value;
        EXPECT_EQ(s.virtual_clock, d.virtual_clock) << name << "=" << value;
        EXPECT_EQ(s.clock_start_hundredths, d.clock_start_hundredths) << name << "=" << value;
        EXPECT_EQ(s.clock_start_date, d.clock_start_date) << name << "=" << value;
        // The line has to name the variable, so the user can tell which one was ignored.
        EXPECT_NE(err.find(name), std::string::npos) << err;
        // Counting line ends catches a second message as well as a missing one.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

TEST_F(SettingsFromEnvironment, ConfigureMakesTheSettingsCurrent) {
    // Set directly instead of through load(), as two variables are needed at once; TearDown
    // removes them.
    setenv("QDPC_DOS_VERSION", "3.30", 1);
    setenv("QDPC_DRIVES", "C=/tmp", 1);
    dos::configure(dos::load_settings());
    EXPECT_EQ(dos::settings().dos_major, 3);
    // The major version is in the low byte and the minor in the high one: 3 + 30 * 256 = 7683.
    EXPECT_EQ(dos::dos_version(), 3 | (30 << 8));
    dos::Settings empty;
    // The variables are still set at this point, yet C goes back from /tmp to the host root:
    // configure follows its argument, not the environment.
    dos::configure(empty);
    EXPECT_EQ(dos::settings().drives, (std::vector<std::pair<char, std::string>>{{'C', "/"}}));
}

}  // namespace
