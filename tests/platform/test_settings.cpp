// Machine settings from the settings files and the environment: good values
// taken, each source over the one before, bad ones ignored with one line on
// the error output; a malformed drive map refused where files are changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/dos.h"
#include "platform/fault.h"
#include "testkit/temp_dir.h"

namespace {

// The tests put machine settings into the process environment, or into small files in a temporary
// directory, have the dos loading functions read them, and compare the settings and messages that
// come back. The environment is the state they share, so the fixture unsets the names in this
// array before and after each test; a test that sets a further variable needs its name here too.
// SettingsFiles builds on that fixture and adds the system and user files. Two entry points are
// compared there: read_settings() collects problems and prints nothing, while load_settings()
// writes them to stderr.
const char* const kVariables[] = {
    "QDPC_DRIVES", "QDPC_MEMORY", "QDPC_DOS_VERSION", "QDPC_ADAPTER", "QDPC_FREE_C", "QDPC_FREE_D",
    "QDPC_KILL_AT_FILE_OP", "QDPC_VIRTUAL_CLOCK", "QDPC_CLOCK_START", "QDPC_CLOCK_DATE",
    "QDPC_FAIL_AT_FILE_OP", "QDPC_FAIL_ERROR", "QDPC_CRASH_AT_FILE_OP", "QDPC_SYSTEM_SETTINGS",
    "XDG_CONFIG_HOME", "NO_COLOR",
};

class SettingsFromEnvironment : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    // Some tests, such as ConfigureMakesTheSettingsCurrent, leave their variables set when they
    // finish, so this second clearing is what removes them.
    void TearDown() override { clear(); }
    static void clear() {
        // Unsetting a name that is not set is no error, so clear() can also be called in the
        // middle of a test, as the table loops below do.
        for (const char* v : kVariables) unsetenv(v);
    }
    // Loads the settings with one variable set; returns what went to stderr.
    static std::string load(const char* name, const char* value, dos::Settings& out) {
        setenv(name, value, 1);
        // GoogleTest allows one stderr capture at a time, so it is opened just before the load and
        // closed right after it.
        testing::internal::CaptureStderr();
        out = dos::load_settings();
        std::string err = testing::internal::GetCapturedStderr();
        // Unset at once, so that the next row of a table is loaded with its own variable alone.
        unsetenv(name);
        return err;
    }
};

TEST_F(SettingsFromEnvironment, DefaultsWithoutVariables) {
    dos::Settings s = dos::load_settings();
    dos::Settings d;
    // The default drive list is compared with a fresh Settings, not with C=/, because the default
    // is kept as an empty list that configure() fills in.
    EXPECT_EQ(s.drives, d.drives);
    // Memory is given in KiB and kept in paragraphs of 16 bytes, 64 to the KiB: 560 * 64 = 35840.
    EXPECT_EQ(s.memory_paragraphs, 560u * 64u);
    EXPECT_EQ(s.dos_major, 6);
    EXPECT_EQ(s.dos_minor, 22);
    EXPECT_FALSE(s.monochrome);
    EXPECT_TRUE(s.free_bytes.empty());
    EXPECT_EQ(s.kill_at_file_op, 0u);
    EXPECT_FALSE(s.virtual_clock);
}

struct Good {
    const char* name;
    const char* value;
    // A predicate, because the rows look at different fields of Settings. A row checks the field
    // it names and says nothing of the others.
    std::function<bool(const dos::Settings&)> check;
};

TEST_F(SettingsFromEnvironment, WellFormedValuesAreTaken) {
    using P = std::pair<char, std::string>;
    // Some rows fix more than the plain case: "e=/tmp/x;" shows that a small drive letter becomes
    // a capital and a closing semicolon is allowed. The clock counts hundredths of a second:
    // 23:59:58 is 86398 seconds, so 8639800, and 00:00:01.05 is 105. The date is packed the DOS
    // way, years since 1980 from bit 9, month from bit 5, then the day: 2000-02-29 gives 10240 +
    // 64 + 29 = 10333.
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
             // The drive letter comes from the end of the variable's name, and the figure is
             // larger than 32 bits can hold, so a narrower type on the way would show here.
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
        // A good value must be taken silently; a warning beside a right result still fails the
        // row.
        EXPECT_EQ(err, "") << c.name << "=" << c.value;
    }
}

TEST_F(SettingsFromEnvironment, MalformedValuesAreIgnoredWithOneLine) {
    // Several rows sit just past a limit: 641 is one over the 640 KiB accepted above, 4294967296
    // is 2^32 and 18446744073709551616 is 2^64, each one more than its unsigned type holds. 2001
    // has no 29 February, and 1979 lies before the first year a DOS date can express. A variable
    // set to an empty text counts as malformed, not as absent, and a drive letter given twice
    // spoils the whole map.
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
        // The other fields are compared as well as the one the row names, so a value that is
        // partly taken, or lands in the wrong field, is noticed.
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
        EXPECT_NE(err.find(name), std::string::npos) << err;
        // Counting line ends catches both a second message for the same value and a message
        // without its closing newline.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

TEST_F(SettingsFromEnvironment, ConfigureMakesTheSettingsCurrent) {
    setenv("QDPC_DOS_VERSION", "3.30", 1);
    setenv("QDPC_DRIVES", "C=/tmp", 1);
    // Loading only returns a Settings; settings() and dos_version() answer from it once
    // configure() has been given it.
    dos::configure(dos::load_settings());
    EXPECT_EQ(dos::settings().dos_major, 3);
    // The major version is in the low byte and the minor in the high byte, so 3.30 reads 3 + 30 *
    // 256 = 7683.
    EXPECT_EQ(dos::dos_version(), 3 | (30 << 8));
    dos::Settings empty;
    // An empty drive list becomes C=/ inside configure(). This call also leaves the process with
    // default settings, which TearDown() would not do, since it clears variables only.
    dos::configure(empty);
    EXPECT_EQ(dos::settings().drives, (std::vector<std::pair<char, std::string>>{{'C', "/"}}));
}


// ---- the settings files ------------------------------------------------------

class SettingsFiles : public SettingsFromEnvironment {
protected:
    // An empty text means that the file is not given: nothing is written and its path stays empty,
    // which read_settings() takes as no file. The path is assigned inside the call that writes the
    // file, so the two cannot differ.
    dos::SettingsFiles files(const std::string& system, const std::string& user) {
        dos::SettingsFiles f;
        if (!system.empty()) qdtest::write_file(f.system = (dir_.path() / "etc.conf").string(), system);
        if (!user.empty()) qdtest::write_file(f.user = (dir_.path() / "user.conf").string(), user);
        return f;
    }
    // Returns a reference into l, so l must outlive it. For a name that is not listed it gives a
    // static row named "(none)" with an empty value, so the caller's comparison fails with a
    // message and nothing is read out of range.
    static const dos::SettingShown& shown(const dos::LoadedSettings& l, const std::string& name) {
        for (const dos::SettingShown& s : l.shown)
            if (s.name == name) return s;
        static const dos::SettingShown none{"(none)", "", {}};
        return none;
    }
    // GoogleTest makes a new fixture object for each test, so the directory is shared by the rows
    // of one test but not between tests.
    qdtest::TempDir dir_;
};

// Each source over the one before: system file, user file, environment; a
// malformed value leaves what is below it.
TEST_F(SettingsFiles, EachSourceOverTheOneBefore) {
    using S = dos::SettingSource;
    struct Case {
        const char *system, *user, *env;   // QDPC_MEMORY in each; nullptr: not given
        const char* value;
        S source;
        unsigned line;
    };
    // In the row with 100 and 999, the user's 999 is above the 640 limit, so the system file's 100
    // applies and its place is reported, not the user file's. In the last row "x" in the
    // environment falls back to the user's 200 in the same way.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "560", S::kDefault, 0},
        {"100", nullptr, nullptr, "100", S::kSystemFile, 2},
        {nullptr, "200", nullptr, "200", S::kUserFile, 2},
        {"100", "200", nullptr, "200", S::kUserFile, 2},
        {"100", "200", "300", "300", S::kEnvironment, 0},
        {nullptr, nullptr, "300", "300", S::kEnvironment, 0},
        {"100", nullptr, "300", "300", S::kEnvironment, 0},
        {"100", "999", nullptr, "100", S::kSystemFile, 2},   // the user's is malformed
        {"100", "200", "x", "200", S::kUserFile, 2},
    };
    for (const Case& c : cases) {
        // A null value gives an empty text, which files() takes as no file. The blanks around the
        // equals sign are part of the test: the reader has to drop them.
        auto file = [](const char* v) { return v ? std::string("# memory\nQDPC_MEMORY = ") + v + "\n" : std::string(); };
        dos::SettingsFiles f = files(file(c.system), file(c.user));
        if (c.env) setenv("QDPC_MEMORY", c.env, 1);
        testing::internal::CaptureStderr();
        dos::LoadedSettings l = dos::read_settings(f);
        // This holds for the malformed rows too, since read_settings() hands its complaints back
        // in the problems list and leaves printing to others.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "reading says nothing";
        unsetenv("QDPC_MEMORY");
        std::string trace = std::string(c.system ? c.system : "-") + " " + (c.user ? c.user : "-") + " " +
                            (c.env ? c.env : "-");
        const dos::SettingShown& m = shown(l, "QDPC_MEMORY");
        EXPECT_EQ(m.value, c.value) << trace;
        EXPECT_EQ(m.place.source, c.source) << trace;
        EXPECT_EQ(m.place.line, c.line) << trace;
        // The shown text and the value in force are checked against each other: "300" must mean
        // 300 * 64 = 19200 paragraphs.
        EXPECT_EQ(l.settings.memory_paragraphs, std::stoul(c.value) * 64) << trace;
        // With an error_code, remove() does not throw, and a row that wrote no file simply has
        // nothing to remove.
        std::error_code ec;
        std::filesystem::remove(dir_.path() / "etc.conf", ec);
        std::filesystem::remove(dir_.path() / "user.conf", ec);
    }
}

// NO_COLOR set and not empty: the monochrome adapter, over the default and
// the system file; the user's own adapter (user file, environment) goes
// before it.
TEST_F(SettingsFiles, NoColorAsksForTheMonochromeAdapter) {
    struct Case {
        const char *no_color, *system, *user, *env;   // QDPC_ADAPTER in each; nullptr: not given
        const char* value;
        std::string place;
    } cases[] = {
        {"1", nullptr, nullptr, nullptr, "mono", "the environment (NO_COLOR)"},
        {"yes", "color", nullptr, nullptr, "mono", "the environment (NO_COLOR)"},
        {"1", nullptr, "color", nullptr, "color", "the user file"},
        {"1", "mono", nullptr, "color", "color", "the environment"},
        {"", nullptr, nullptr, nullptr, "color", "default"},
        {nullptr, "mono", nullptr, nullptr, "mono", "the system file"},
    };
    for (const Case& c : cases) {
        auto file = [](const char* v) { return v ? std::string("QDPC_ADAPTER=") + v + "\n" : std::string(); };
        dos::SettingsFiles f = files(file(c.system), file(c.user));
        // The test is for null, not for empty, so the row with "" really sets an empty NO_COLOR,
        // and that must leave the default adapter in place.
        if (c.no_color) setenv("NO_COLOR", c.no_color, 1);
        if (c.env) setenv("QDPC_ADAPTER", c.env, 1);
        dos::LoadedSettings l = dos::read_settings(f);
        // Clears both variables before the checks, so the next row starts without them whatever
        // this one finds.
        clear();
        std::string trace = std::string(c.no_color ? c.no_color : "(unset)") + " " + (c.system ? c.system : "-") +
                            " " + (c.user ? c.user : "-") + " " + (c.env ? c.env : "-");
        const dos::SettingShown& a = shown(l, "QDPC_ADAPTER");
        EXPECT_EQ(a.value, c.value) << trace;
        EXPECT_EQ(l.settings.monochrome, std::string(c.value) == "mono") << trace;
        // Finding the text at position 0 is a test for a prefix, needed because the place of a
        // file setting goes on with its path and line. "the environment" is also a prefix of "the
        // environment (NO_COLOR)"; the value checked above tells those two apart.
        EXPECT_EQ(dos::place_text(a.place).rfind(c.place, 0), 0u) << trace << ": " << dos::place_text(a.place);
        EXPECT_TRUE(l.problems.empty()) << trace;
        std::error_code ec;
        std::filesystem::remove(dir_.path() / "etc.conf", ec);
        std::filesystem::remove(dir_.path() / "user.conf", ec);
    }
}

// Every setting of the table from a file, shown as it applies; what is not
// a setting of the machine (the test hooks among them) is a problem with its
// line, and taken nowhere.
TEST_F(SettingsFiles, LinesOfAFileAndWhatIsShown) {
    dos::SettingsFiles f = files(
        "\n   # comment\nQDPC_DRIVES=C=/;D=/srv/data\nQDPC_DOS_VERSION=3.3\r\nQDPC_ADAPTER=mono\n"
        "QDPC_FREE_D=1234\nQDPC_VIRTUAL_CLOCK=1\nQDPC_CLOCK_START=01:02:03.04\nQDPC_CLOCK_DATE=2001-02-03\n"
        "QDPC_KILL_AT_FILE_OP=3\nQDPC_MEMROY=100\njust words\n",
        "QDPC_MEMORY=320");
    dos::LoadedSettings l = dos::read_settings(f);
    // The order is that of the settings table, not of the files: QDPC_MEMORY comes second though
    // it is in the other file. A version of 3.3 is shown as 3.30, a single minor digit being
    // tenths.
    const std::pair<const char*, const char*> want[] = {
        {"QDPC_DRIVES", "C=/;D=/srv/data"}, {"QDPC_MEMORY", "320"}, {"QDPC_DOS_VERSION", "3.30"},
        {"QDPC_ADAPTER", "mono"}, {"QDPC_FREE_D", "1234"}, {"QDPC_VIRTUAL_CLOCK", "1"},
        {"QDPC_CLOCK_START", "01:02:03.04"}, {"QDPC_CLOCK_DATE", "2001-02-03"},
    };
    // Stops the test here on a difference, because the loop indexes want by the size of l.shown
    // and a longer list would run past its end.
    ASSERT_EQ(l.shown.size(), std::size(want));
    for (size_t i = 0; i < l.shown.size(); ++i) {
        EXPECT_EQ(l.shown[i].name, want[i].first);
        EXPECT_EQ(l.shown[i].value, want[i].second) << want[i].first;
    }
    EXPECT_EQ(dos::place_text(shown(l, "QDPC_DRIVES").place), "the system file " + f.system + " line 3");
    EXPECT_EQ(dos::place_text(shown(l, "QDPC_MEMORY").place), "the user file " + f.user + " line 1");
    EXPECT_EQ(l.settings.kill_at_file_op, 0u);
    // Must stop on a wrong count, as the entries are indexed directly below.
    ASSERT_EQ(l.problems.size(), 3u);
    EXPECT_EQ(l.problems[0].text(), "the system file " + f.system +
                                        " line 10: QDPC_KILL_AT_FILE_OP=3 ignored: no setting of this machine has this name");
    EXPECT_EQ(l.problems[1].place.line, 11u);
    EXPECT_EQ(l.problems[2].text(), "the system file " + f.system + " line 12: just words ignored: expected NAME=VALUE");
    EXPECT_FALSE(l.drive_map_malformed);

    // Nothing given: the defaults, each said as such.
    dos::LoadedSettings d = dos::read_settings({});
    for (const dos::SettingShown& s : d.shown) EXPECT_EQ(dos::place_text(s.place), "default") << s.name;
    // Shown as the map that applies, although load_settings() leaves drives empty for the default.
    EXPECT_EQ(shown(d, "QDPC_DRIVES").value, "C=/");
    // This row stands in when no drive has a figure of its own; with QDPC_FREE_D given, as above,
    // the drive's own row takes its place.
    EXPECT_EQ(shown(d, "QDPC_FREE_<L>").value, "the host's figure");
    EXPECT_EQ(shown(d, "QDPC_CLOCK_DATE").value, "the host's date");
}

// A malformed drive map that would apply: refused for a program that
// changes files, with the file and line or the variable; warned, and the
// default taken, for one that reads. One under a good one is a warning only.
TEST_F(SettingsFiles, MalformedDriveMapRefusedWhereFilesAreChanged) {
    struct Case {
        const char *system, *user, *env;
        bool refused;
        std::string named;     // in the refusal
        std::string bad;       // the malformed value every program warns of
        std::string applies;   // where the map is taken from (reading)
    };
    // The position of the bad map decides. In the third row the user's bad map lies over a good
    // system one: a changing program is refused, a reading one falls back to /x. In the fifth row
    // the bad map lies under the user's good one, so both programs take /tmp and only warn. The
    // last row has an empty value, which is malformed as well.
    const Case cases[] = {
        {"QDPC_DRIVES=C:/\n", nullptr, nullptr, true, "etc.conf line 1", "C:/", ""},
        {"QDPC_MEMORY=1\nQDPC_DRIVES=C=/;C=/tmp\n", nullptr, nullptr, true, "etc.conf line 2", "C=/;C=/tmp", ""},
        {"QDPC_DRIVES=C=/x\n", "QDPC_DRIVES=relative\n", nullptr, true, "qd/machine.conf line 1", "relative", "/x"},
        {"QDPC_DRIVES=C=/x\n", nullptr, "C=x", true, "QDPC_DRIVES=C=x in the environment", "C=x", "/x"},
        {"QDPC_DRIVES=C:/\n", "QDPC_DRIVES=C=/tmp\n", nullptr, false, "", "C:/", "/tmp"},
        {nullptr, "QDPC_DRIVES=\n", "C=/tmp", false, "", "", "/tmp"},
    };
    for (const Case& c : cases) {
        // The user text is not passed here, because load_settings() takes no paths and must find
        // that file itself through XDG_CONFIG_HOME.
        dos::SettingsFiles f = files(c.system ? c.system : "", "");
        // Set even when the path is empty: naming this variable is what makes the test machine
        // look at files, and the last row has a user file without a system file.
        setenv("QDPC_SYSTEM_SETTINGS", f.system.c_str(), 1);
        setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
        if (c.user) qdtest::write_file(dir_.path() / "qd" / "machine.conf", c.user);
        if (c.env) setenv("QDPC_DRIVES", c.env, 1);
        std::string trace = std::string(c.system ? c.system : "-") + " | " + (c.user ? c.user : "-") + " | " +
                            (c.env ? c.env : "-");
        // For the row with an empty bad value this reads "QDPC_DRIVES= ignored".
        const std::string warned = "QDPC_DRIVES=" + c.bad + " ignored";

        dos::Settings changing;
        std::string why;
        testing::internal::CaptureStderr();
        // On refusal the result is false and the reason is in why, so the settings in changing are
        // looked at only when it returns true.
        bool ok = dos::load_settings_for_change(changing, why);
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ok, !c.refused) << trace;
        if (c.refused) {
            EXPECT_NE(why.find(c.named), std::string::npos) << trace << ": " << why;
            EXPECT_NE(why.find("malformed"), std::string::npos) << why;
            // The caller has the reason in why to report; printing the warning as well would tell
            // the user twice.
            EXPECT_EQ(said.find(warned), std::string::npos) << "said once, as the refusal: " << said;
        } else {
            EXPECT_EQ(changing.drives, (std::vector<std::pair<char, std::string>>{{'C', c.applies}})) << trace;
            EXPECT_NE(said.find(warned), std::string::npos) << trace << ": " << said;
        }
        testing::internal::CaptureStderr();
        // Runs on the same files and variables as the call above, so a row shows how the two kinds
        // of program differ on one input.
        dos::Settings reading = dos::load_settings();
        said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(warned), std::string::npos) << trace << ": " << said;
        if (c.applies.empty()) {
            EXPECT_TRUE(reading.drives.empty()) << trace << ": the default C=/ applies";
        } else {
            EXPECT_EQ(reading.drives, (std::vector<std::pair<char, std::string>>{{'C', c.applies}})) << trace;
        }
        clear();
        std::error_code ec;
        // The user file has the same path in each row, so one left behind would be read by the
        // next: the fourth row has no user file and would otherwise find the third row's bad map.
        std::filesystem::remove_all(dir_.path() / "qd", ec);
    }
}

// The files a machine reads: the XDG rule for the user's, and the test
// machine's, which reads none unless a test names the system file.
TEST_F(SettingsFiles, WhereTheFilesAre) {
    // A relative or empty XDG_CONFIG_HOME is treated as unset, as the XDG rule wants absolute
    // paths. With neither variable the result is an empty path, meaning no file; with a usable XDG
    // path the home directory is not needed.
    const struct {
        const char *xdg, *home, *file;
    } rule[] = {
        {"/x/conf", "/home/anna", "/x/conf/qd/machine.conf"},
        {nullptr, "/home/anna", "/home/anna/.config/qd/machine.conf"},
        {"", "/home/anna", "/home/anna/.config/qd/machine.conf"},
        {"relative", "/home/anna", "/home/anna/.config/qd/machine.conf"},
        {nullptr, nullptr, ""},
        {"/x", "", "/x/qd/machine.conf"},
    };
    // Both values are passed as arguments, so the rule is tested without touching the environment.
    for (const auto& r : rule)
        EXPECT_EQ(dos::user_settings_file(r.xdg, r.home), r.file) << (r.xdg ? r.xdg : "(unset)");

    setenv("XDG_CONFIG_HOME", "/x/conf", 1);
    dos::SettingsFiles f = dos::settings_files();
    EXPECT_EQ(f.system, "");
    EXPECT_EQ(f.user, "") << "without QDPC_SYSTEM_SETTINGS the test machine reads no file";
    setenv("QDPC_SYSTEM_SETTINGS", "/t/machine.conf", 1);
    f = dos::settings_files();
    EXPECT_EQ(f.system, "/t/machine.conf");
    EXPECT_EQ(f.user, "/x/conf/qd/machine.conf");
    // The fallback to the home directory from the table above must not happen on the test machine,
    // even with the system file named, or a developer's own settings would change test results.
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(dos::settings_files().user, "") << "never the host's ~/.config";
}

// A file that is there but cannot be read, or is no settings file, is said
// once; nothing of it applies.
TEST_F(SettingsFiles, UnreadableOrOversizedFiles) {
    dos::SettingsFiles f;
    // It exists but cannot be read as a file, which must be reported, unlike a path where nothing
    // exists.
    f.system = dir_.str();   // a directory
    f.user = (dir_.path() / "big.conf").string();
    // 14 bytes of a valid setting and 70000 of comment make 70014, over the limit of 65536. The
    // setting comes first, so the memory check below shows that nothing is taken from the part
    // within the limit.
    qdtest::write_file(f.user, "QDPC_MEMORY=1\n" + std::string(70000, '#'));
    dos::LoadedSettings l = dos::read_settings(f);
    ASSERT_EQ(l.problems.size(), 2u);
    EXPECT_NE(l.problems[0].text().find("cannot be read"), std::string::npos) << l.problems[0].text();
    EXPECT_NE(l.problems[1].text().find("64 KiB"), std::string::npos) << l.problems[1].text();
    EXPECT_EQ(l.settings.memory_paragraphs, 560u * 64u);
    f.system = (dir_.path() / "missing.conf").string();
    // Without this the oversized file would be read again and its problem reported here.
    f.user.clear();
    EXPECT_TRUE(dos::read_settings(f).problems.empty()) << "a file that is not there is no problem";
}

}  // namespace
