// File sharing: the second open of a file against the first one's access and
// sharing mode, between two handles of this process and between processes;
// delete and rename of an open file; locks of a killed process.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "child_process.h"
#include "platform/dos.h"
#include "testkit/machine.h"

namespace {

using qdtest::ChildProcess;
using qdtest::TempDir;

// Checks file sharing by holding SHARED.DAT open in one mode and trying a second open, a delete or
// a rename against it. The holder is either this process or a helper started on the same host
// directory, which takes text commands and answers with numbers. Both table tests walk the 12 by
// 12 pairs of modes and take the expected outcome from second_succeeds. A handle left open would
// spoil the next round, so each one is closed before the following mode is tried. In the mode
// bits, the high hex digit is the sharing mode and the low one the access.
struct Mode {
    const char* name;
    uint8_t bits;
};

// Order of rows and columns in kSecondOpens.
const Mode kModes[12] = {
    {"deny-all read", 0x10},    {"deny-all write", 0x11},   {"deny-all read/write", 0x12},
    {"deny-write read", 0x20},  {"deny-write write", 0x21}, {"deny-write read/write", 0x22},
    {"deny-read read", 0x30},   {"deny-read write", 0x31},  {"deny-read read/write", 0x32},
    {"deny-none read", 0x40},   {"deny-none write", 0x41},  {"deny-none read/write", 0x42},
};

// Row: the mode of the open that holds the file; column: the mode of the
// second open; 'Y' where the second open succeeds.
const char* const kSecondOpens[12] = {
    "NNN NNN NNN NNN",  // deny-all read
    "NNN NNN NNN NNN",  // deny-all write
    "NNN NNN NNN NNN",  // deny-all read/write
    "NNN YNN NNN YNN",  // deny-write read
    "NNN NNN YNN YNN",  // deny-write write
    "NNN NNN NNN YNN",  // deny-write read/write
    "NNN NYN NNN NYN",  // deny-read read
    "NNN NNN NYN NYN",  // deny-read write
    "NNN NNN NNN NYN",  // deny-read read/write
    "NNN YYY NNN YYY",  // deny-none read
    "NNN NNN YYY YYY",  // deny-none write
    "NNN NNN NNN YYY",  // deny-none read/write
};

// Drops the spaces that group the table, so a column number indexes the row directly. For first 3
// and second 9, the row "NNN YNN NNN YNN" becomes "NNNYNNNNNYNN", whose character 9 is 'Y': a
// deny-write read lets a deny-none read in. at() throws if a row is too short instead of reading
// past it.
bool second_succeeds(int first, int second) {
    std::string row;
    for (const char* c = kSecondOpens[first]; *c; ++c)
        if (*c != ' ') row += *c;
    return row.at(static_cast<size_t>(second)) == 'Y';
}

class SharingTest : public ::testing::Test {
protected:
    void SetUp() override {
        qdtest::start_machine(root_);
        qdtest::write_file(root_.path() / "SHARED.DAT", "data");
    }

    // The helper process, on the same drive map.
    bool start_child(ChildProcess& child) {
        // The child gets the same root as its C drive, so both processes meet on the same host
        // file; with another root no conflict could arise.
        return child.start({qdtest::binary_path("tests/platform/platform_helper_files")},
                           {"QDPC_DRIVES=C=" + root_.str()});
    }

    // Reading stops at the first thing that is not a number, so an unexpected reply gives a
    // shorter list, which the callers detect by its size.
    static std::vector<unsigned> numbers(const std::string& reply) {
        std::istringstream in(reply);
        std::vector<unsigned> v;
        unsigned n;
        while (in >> n) v.push_back(n);
        return v;
    }

    // Opens in the child; its handle, or 0 on failure.
    static unsigned child_open(ChildProcess& child, const std::string& path, uint8_t mode) {
        char cmd[300];
        // The mode travels in hex: deny-all read/write is sent as 12.
        std::snprintf(cmd, sizeof cmd, "open %s %x", path.c_str(), mode);
        auto v = numbers(child.ask(cmd));
        // A full reply has three numbers: the result, the extended error and the handle. A
        // malformed reply also comes back as 0, so callers expecting success check for a value
        // other than 0.
        return v.size() == 3 && v[0] == 0 ? v[2] : 0;
    }

    TempDir root_;
};

TEST_F(SharingTest, TwoHandlesOfOneProcessFollowTheTable) {
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j) {
            SCOPED_TRACE(std::string(kModes[i].name) + " then " + kModes[j].name);
            dos::Handle a = 0, b = 0;
            ASSERT_EQ(dos::open_file("SHARED.DAT", kModes[i].bits, a), dos::kOk);
            // The second name differs in case, so the conflict has to be found by the file and not
            // by the spelling.
            uint16_t e = dos::open_file("shared.dat", kModes[j].bits, b);
            if (second_succeeds(i, j)) {
                EXPECT_EQ(e, dos::kOk);
                EXPECT_EQ(dos::close_file(b), dos::kOk);
            } else {
                // The call returns plain access denied; only the extended error tells a sharing
                // conflict from other refusals.
                EXPECT_EQ(e, dos::kAccessDenied);
                EXPECT_EQ(dos::extended_error(), dos::kSharingViolation);
            }
            EXPECT_EQ(dos::close_file(a), dos::kOk);
        }
}

TEST_F(SharingTest, TwoProcessesFollowTheTable) {
    ChildProcess child;
    ASSERT_TRUE(start_child(child));
    for (int i = 0; i < 12; ++i) {
        // The child opens once per row and keeps the file while this process tries all the
        // columns.
        unsigned held = child_open(child, "C:\\SHARED.DAT", kModes[i].bits);
        ASSERT_NE(held, 0u) << kModes[i].name;
        for (int j = 0; j < 12; ++j) {
            SCOPED_TRACE(std::string("other process holds ") + kModes[i].name + ", this opens " +
                         kModes[j].name);
            dos::Handle b = 0;
            uint16_t e = dos::open_file("C:\\SHARED.DAT", kModes[j].bits, b);
            if (second_succeeds(i, j)) {
                EXPECT_EQ(e, dos::kOk);
                dos::close_file(b);
            } else {
                EXPECT_EQ(e, dos::kAccessDenied);
                EXPECT_EQ(dos::extended_error(), dos::kSharingViolation);
            }
        }
        // The reply is awaited, so the file is free before the next row's mode is opened.
        EXPECT_EQ(child.ask("close " + std::to_string(held)), "0");
    }
}

TEST_F(SharingTest, CompatibilityModeAsDosTreatsIt) {
    dos::Handle a = 0, b = 0;
    // One process: compatibility opens coexist, a sharing mode does not join them.
    ASSERT_EQ(dos::open_file("SHARED.DAT", dos::kRead, a), dos::kOk);
    // Read and read/write coexist here, as neither open states a sharing mode.
    EXPECT_EQ(dos::open_file("SHARED.DAT", dos::kReadWrite, b), dos::kOk);
    dos::Handle c = 0;
    // Deny-none is the most permissive sharing mode, and even that is refused beside compatibility
    // opens.
    EXPECT_EQ(dos::open_file("SHARED.DAT", dos::kRead | dos::kDenyNone, c), dos::kAccessDenied);
    EXPECT_EQ(dos::extended_error(), dos::kSharingViolation);
    dos::close_file(a);
    dos::close_file(b);

    // Another process: a compatibility open excludes it like deny-all.
    ChildProcess child;
    ASSERT_TRUE(start_child(child));
    unsigned held = child_open(child, "SHARED.DAT", dos::kRead);
    ASSERT_NE(held, 0u);
    // The same kind of open that was welcome within one process is refused across two.
    EXPECT_EQ(dos::open_file("SHARED.DAT", dos::kRead, a), dos::kAccessDenied);
    EXPECT_EQ(dos::open_file("SHARED.DAT", dos::kRead | dos::kDenyNone, a), dos::kAccessDenied);
    EXPECT_EQ(child.ask("close " + std::to_string(held)), "0");

    // A created file is held in compatibility mode.
    EXPECT_EQ(dos::create_file("NEW.DAT", 0, a), dos::kOk);
    // Here the roles are reversed: this process holds the new file, and the child is the one
    // turned away.
    EXPECT_EQ(child_open(child, "NEW.DAT", dos::kRead | dos::kDenyNone), 0u);
    dos::close_file(a);

    // A read-only file read in compatibility mode is shared as deny-write.
    ASSERT_EQ(dos::set_attributes("SHARED.DAT", dos::kAttrReadOnly), dos::kOk);
    // The same compatibility read that shut this process out above now lets readers in, because
    // the file has been marked read-only.
    held = child_open(child, "SHARED.DAT", dos::kRead);
    ASSERT_NE(held, 0u);
    EXPECT_EQ(dos::open_file("SHARED.DAT", dos::kRead, a), dos::kOk);
    EXPECT_EQ(dos::open_file("SHARED.DAT", dos::kRead | dos::kDenyWrite, b), dos::kOk);
    // Deny-all still fails, as it does against a deny-write holder in the table.
    EXPECT_EQ(dos::open_file("SHARED.DAT", dos::kRead | dos::kDenyAll, c), dos::kAccessDenied);
    dos::close_file(a);
    dos::close_file(b);
    EXPECT_EQ(child.ask("close " + std::to_string(held)), "0");
}

TEST_F(SharingTest, OpenFileCannotBeDeletedOrRenamed) {
    qdtest::write_file(root_.path() / "NEW.DAT", "new");
    // The change to attempt, with the code it returns: delete and rename answer access denied,
    // replace_file the sharing violation itself. The extended error is the same for all.
    struct Change {
        const char* name;
        std::function<uint16_t()> run;
        uint16_t refused;
    };
    const Change changes[] = {
        {"delete", [] { return dos::delete_file("SHARED.DAT"); }, dos::kAccessDenied},
        {"rename", [] { return dos::rename_file("SHARED.DAT", "OTHER.DAT"); }, dos::kAccessDenied},
        {"replace it", [] { return dos::replace_file("NEW.DAT", "SHARED.DAT"); },
         dos::kSharingViolation},
        {"replace by it", [] { return dos::replace_file("SHARED.DAT", "NEW.DAT"); },
         dos::kSharingViolation},
    };
    ChildProcess child;
    ASSERT_TRUE(start_child(child));
    // Every change is tried against a holder in this process and one in the child, with deny-none,
    // so even the most generous sharing mode protects the name.
    for (bool other_process : {false, true})
        for (const Change& c : changes) {
            SCOPED_TRACE(std::string(c.name) + (other_process ? " (other process)" : " (this process)"));
            dos::Handle h = 0;
            unsigned held = 0;
            if (other_process) {
                held = child_open(child, "SHARED.DAT", dos::kRead | dos::kDenyNone);
                ASSERT_NE(held, 0u);
            } else {
                ASSERT_EQ(dos::open_file("SHARED.DAT", dos::kRead | dos::kDenyNone, h), dos::kOk);
            }
            EXPECT_EQ(c.run(), c.refused);
            EXPECT_EQ(dos::extended_error(), dos::kSharingViolation);
            // A refused change must leave both files as they were; the later rounds depend on them
            // too.
            EXPECT_EQ(qdtest::read_file(root_.path() / "SHARED.DAT"), "data");
            EXPECT_TRUE(std::filesystem::exists(root_.path() / "NEW.DAT"));
            if (other_process) EXPECT_EQ(child.ask("close " + std::to_string(held)), "0");
            else dos::close_file(h);
        }
    // Closed, the file can go.
    EXPECT_EQ(dos::delete_file("SHARED.DAT"), dos::kOk);
    // With the last handle closed, the same delete succeeds, so it was the open that blocked it.
    EXPECT_FALSE(std::filesystem::exists(root_.path() / "SHARED.DAT"));
}

TEST_F(SharingTest, KilledProcessLeavesNoLock) {
    ChildProcess child;
    ASSERT_TRUE(start_child(child));
    ASSERT_NE(child_open(child, "SHARED.DAT", dos::kReadWrite | dos::kDenyAll), 0u);
    dos::Handle h = 0;
    // Shows that the lock is in force before the kill; without this, the open that succeeds later
    // would prove nothing.
    ASSERT_EQ(dos::open_file("SHARED.DAT", dos::kRead | dos::kDenyNone, h), dos::kAccessDenied);
    child.kill_hard();
    // Waits for the child's end, so the next open does not race with a process still going away.
    // The status confirms that it died from a signal and had no chance to close the file itself.
    int status = child.finish();
    ASSERT_TRUE(WIFSIGNALED(status));
    // Deny-all read/write is refused by every holder in the table, so its success shows that
    // nothing remains.
    EXPECT_EQ(dos::open_file("SHARED.DAT", dos::kReadWrite | dos::kDenyAll, h), dos::kOk);
    dos::close_file(h);
    EXPECT_EQ(dos::delete_file("SHARED.DAT"), dos::kOk);
}

// Four processes compete for a deny-all open over 25 rounds. With one winner per round, neither
// two opens slipping in together nor all of them refusing each other would pass.
TEST_F(SharingTest, RacingOpensAdmitOne) {
    ChildProcess children[4];
    for (auto& c : children) ASSERT_TRUE(start_child(c));
    for (int round = 0; round < 25; ++round) {
        // send() does not wait for an answer, which lets the requests overlap; ask() would run
        // them one after another.
        for (auto& c : children) c.send("open SHARED.DAT 12");  // all at once
        int admitted = 0;
        unsigned held = 0;
        ChildProcess* holder = nullptr;
        for (auto& c : children) {
            // One reply is read from each child, winner or not, so none is left over to be
            // mistaken for an answer in the next round.
            auto v = numbers(c.read_line());
            ASSERT_EQ(v.size(), 3u);
            if (v[0] == 0) {
                ++admitted;
                held = v[2];
                holder = &c;
            } else {
                EXPECT_EQ(v[1], dos::kSharingViolation);
            }
        }
        // ASSERT, because with nobody admitted holder would still be null in the next line.
        ASSERT_EQ(admitted, 1) << "round " << round;
        EXPECT_EQ(holder->ask("close " + std::to_string(held)), "0");
    }
}

TEST_F(SharingTest, DosTwoHasNoSharing) {
    dos::Settings s = qdtest::test_settings(root_);
    // Version 2.10 is configured on the same root, so the file written in SetUp is still there.
    s.dos_major = 2;
    s.dos_minor = 10;
    dos::configure(s);
    dos::Handle a = 0, b = 0;
    ASSERT_EQ(dos::open_file("SHARED.DAT", dos::kReadWrite | dos::kDenyAll, a), dos::kOk);
    // This pair is refused at the default version, as the table shows for deny-all.
    EXPECT_EQ(dos::open_file("SHARED.DAT", dos::kReadWrite | dos::kDenyAll, b), dos::kOk);
    dos::Handle c = 0;
    EXPECT_EQ(dos::open_file("SHARED.DAT", 0x70, c), dos::kOk);  // sharing bits are not looked at
    dos::close_file(c);
    // Deleting works with both handles still open, unlike in the tests above; they are closed
    // afterwards.
    EXPECT_EQ(dos::delete_file("SHARED.DAT"), dos::kOk);
    dos::close_file(a);
    dos::close_file(b);
}

}  // namespace
