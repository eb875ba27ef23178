// The file layer: status codes per operation, the bell, and the drive prompt
// after a critical error.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "core/file_layer.h"
#include "core/frame_state.h"
#include "ui/decisions.h"
#include "recording_screen.h"
#include "testkit/machine.h"

namespace {

namespace fsys = std::filesystem;

// A recording screen that runs an action when a key is asked for, e.g. to
// put the missing drive back while the prompt waits.
class ActingScreen : public qdtest::RecordingScreen {
public:
    // May stay empty; the screen then only hands out its recorded keys.
    std::function<void()> on_key;
    uint8_t next_key() override {
        // The action runs before the key is handed over, so whatever it changes is in place when
        // the prompt acts on that key and tries again. Calling an empty std::function would throw,
        // hence the check.
        if (on_key) on_key();
        return RecordingScreen::next_key();
    }
};

// Each test gets a new fixture object, and with it a fresh temporary root and frame state. The
// dos:: settings and key script are not members and outlive it, so SetUp sets them anew and
// TearDown clears the script.
class FileLayer : public ::testing::Test {
protected:
    void SetUp() override {
        qdtest::start_machine(root_);
        dos::script_keys("");
        fs_.decisions = &qd::ui::utility_decisions();   // the utility's bell and drive prompt
    }
    void TearDown() override { dos::clear_script(); }

    // Runs an operation and returns its status; `bells` receives the number of bells.
    qd::Status counted(const std::function<qd::Status()>& op, int& bells) {
        // The bell is the character '\a' on standard output, so it is counted in the captured
        // text. Only one capture can be active at a time: an operation passed in must not start
        // its own.
        testing::internal::CaptureStdout();
        qd::Status st = op();
        std::string out = testing::internal::GetCapturedStdout();
        bells = static_cast<int>(std::count(out.begin(), out.end(), '\a'));
        return st;
    }
    // Opens through DOS itself, past the file layer, so no bell rings and no status is translated.
    // The caller has to close the handle.
    dos::Handle open_direct(const char* path, uint8_t mode) {
        dos::Handle h = 0;
        EXPECT_EQ(dos::open_file(path, mode, h), dos::kOk) << path;
        return h;
    }

    qdtest::TempDir root_;
    qd::FrameState fs_;
};

// A code has meaning only together with its operation: a bad handle is 1 for close but 2 for seek,
// read and write, and a missing directory is 1 for create but 4 as the target of a rename.
TEST_F(FileLayer, StatusCodesPerOperation) {
    qdtest::TempDir other;
    dos::Settings s = qdtest::test_settings(root_);
    // A second working drive is needed so that the rename from C to D fails for crossing drives
    // and not because D is missing.
    s.drives.emplace_back('D', other.str());
    dos::configure(s);
    // Drives count from 0 here, so 2 is C, the number fl_get_current_dir gives back further down.
    dos::select_drive(2);
    dos::change_dir("C:\\");
    dos::script_keys("");
    qdtest::write_file(root_.path() / "HERE.TXT", "data");
    qdtest::write_file(root_.path() / "SUB" / "IN.TXT", "x");
    // Both handles stay open through the whole table. This one is why deleting or replacing
    // HERE.TXT gives 2, and it serves as the read-only handle for the write row; the one below is
    // the write-only handle for the read row.
    dos::Handle held = open_direct("C:\\HERE.TXT", dos::kRead | dos::kDenyNone);
    dos::Handle writer = open_direct("C:\\SUB\\IN.TXT", dos::kWrite | dos::kDenyNone);
    uint16_t attributes = 0, got = 0, time = 0, date = 0;
    uint32_t position = 0;
    char buffer[8] = {};
    dos::Handle h = 0;

    // The operation is kept as a function so that it runs only inside counted, with the capture
    // already on.
    struct Case {
        const char* what;
        std::function<qd::Status()> op;
        uint16_t code;  // the operation's code, as the screens show it
    };
    // The lambdas capture by reference and share h, got, position and buffer, so a row can see
    // what an earlier one left there. 999 stands for a handle that is not open.
    const Case cases[] = {
        {"open missing file", [&] { return qd::fl_open(fs_, "C:\\NONE.TXT", 0, h); }, 1},
        {"open bad access", [&] { return qd::fl_open(fs_, "C:\\HERE.TXT", 0x07, h); }, 4},
        {"create in missing dir", [&] { return qd::fl_create(fs_, "C:\\NODIR\\A.TXT", 0, h); }, 1},
        {"close bad handle", [&] { return qd::fl_close(fs_, 999); }, 1},
        {"attributes of missing file", [&] { return qd::fl_get_attributes(fs_, "C:\\NONE.TXT", attributes); }, 1},
        {"attributes in missing dir", [&] { return qd::fl_set_attributes(fs_, "C:\\NODIR\\A.TXT", 0); }, 1},
        {"seek bad method", [&] { return qd::fl_seek(fs_, held, 0, 0, 7, position); }, 1},
        {"seek bad handle", [&] { return qd::fl_seek(fs_, 999, 0, 0, 0, position); }, 2},
        {"read write-only handle", [&] { return qd::fl_read(fs_, writer, buffer, 4, got); }, 1},
        {"read bad handle", [&] { return qd::fl_read(fs_, 999, buffer, 4, got); }, 2},
        {"write read-only handle", [&] { return qd::fl_write(fs_, held, "ab", 2, got); }, 1},
        {"write bad handle", [&] { return qd::fl_write(fs_, 999, "ab", 2, got); }, 2},
        {"delete missing file", [&] { return qd::fl_delete(fs_, "C:\\NONE.TXT"); }, 1},
        {"delete open file", [&] { return qd::fl_delete(fs_, "C:\\HERE.TXT"); }, 2},
        {"make existing dir", [&] { return qd::fl_make_dir(fs_, "C:\\SUB"); }, 2},
        {"make dir in missing dir", [&] { return qd::fl_make_dir(fs_, "C:\\NODIR\\X"); }, 1},
        {"remove missing dir", [&] { return qd::fl_remove_dir(fs_, "C:\\NODIR"); }, 1},
        {"change to missing dir", [&] { return qd::fl_change_dir(fs_, "C:\\NODIR"); }, 1},
        {"rename missing file", [&] { return qd::fl_rename(fs_, "C:\\NONE.TXT", "C:\\B.TXT"); }, 1},
        {"rename across drives", [&] { return qd::fl_rename(fs_, "C:\\SUB\\IN.TXT", "D:\\IN.TXT"); }, 3},
        {"rename into missing dir", [&] { return qd::fl_rename(fs_, "C:\\SUB\\IN.TXT", "C:\\NODIR\\IN.TXT"); }, 4},
        {"replace from missing file", [&] { return qd::fl_replace(fs_, "C:\\NONE.TXT", "C:\\B.TXT"); }, 1},
        {"replace an open file", [&] { return qd::fl_replace(fs_, "C:\\SUB\\IN.TXT", "C:\\HERE.TXT"); }, 2},
        {"file time of bad handle", [&] { return qd::fl_get_file_time(fs_, 999, time, date); }, 1},
        {"set file time of bad handle", [&] { return qd::fl_set_file_time(fs_, 999, 0, 0); }, 1},
    };
    // Each failure must ring exactly once: a second bell would mean that two layers report the
    // same error.
    for (const Case& c : cases) {
        int bells = 0;
        EXPECT_EQ(qd::status_code(counted(c.op, bells)), c.code) << c.what;
        EXPECT_EQ(bells, 1) << c.what;
    }
    // Successes are quiet.
    const Case ok[] = {
        {"open", [&] { return qd::fl_open(fs_, "C:\\HERE.TXT", 0, h); }, 0},
        {"read", [&] { return qd::fl_read(fs_, h, buffer, 8, got); }, 0},
        {"seek", [&] { return qd::fl_seek(fs_, h, 0, 2, 0, position); }, 0},
        {"close", [&] { return qd::fl_close(fs_, h); }, 0},
        {"make dir", [&] { return qd::fl_make_dir(fs_, "C:\\NEW"); }, 0},
        {"change dir", [&] { return qd::fl_change_dir(fs_, "C:\\NEW"); }, 0},
    };
    // The order of these rows matters: open sets the h that read, seek and close use, and NEW has
    // to be made before it can be entered.
    for (const Case& c : ok) {
        int bells = 0;
        EXPECT_EQ(counted(c.op, bells), qd::kStatusOk) << c.what;
        EXPECT_EQ(bells, 0) << c.what;
    }
    // Eight bytes were asked for and the file holds four; a short read counts as success, and only
    // got tells how much of buffer is valid.
    EXPECT_EQ(got, 4);
    EXPECT_EQ(std::string(buffer, 4), "data");
    EXPECT_EQ(position, 2u);
    // 9 is a value the call must overwrite. The directory comes back without drive or leading
    // backslash.
    uint8_t drive = 9;
    std::string dir;
    EXPECT_EQ(qd::fl_get_current_dir(fs_, drive, dir), qd::kStatusOk);
    EXPECT_EQ(drive, 2);
    EXPECT_EQ(dir, "NEW");
    dos::FindData fd;
    // The pattern fits one file only, so the next search step finds nothing more. That end of the
    // search has its own status and rings the bell like a failure. fd carries the search from the
    // first call to the next.
    EXPECT_EQ(qd::fl_find_first(fs_, "C:\\SUB\\*.TXT", 0, fd), qd::kStatusOk);
    EXPECT_EQ(fd.name, "IN.TXT");
    int bells = 0;
    EXPECT_EQ(counted([&] { return qd::fl_find_next(fs_, fd); }, bells), qd::kFindNoMore);
    EXPECT_EQ(bells, 1);
    dos::DiskFree free{};
    EXPECT_TRUE(qd::fl_free_space(fs_, 0, free));
    // fl_free_space returns a bool, while counted needs a status. The lambda maps false to
    // kStatusOk, so the expectation reads the other way round: drive 26 must be refused, with one
    // bell.
    EXPECT_EQ(counted([&] { return qd::fl_free_space(fs_, 26, free) ? qd::kStatusNotFound : qd::kStatusOk; }, bells), qd::kStatusOk);
    EXPECT_EQ(bells, 1);
    dos::close_file(held);
    dos::close_file(writer);
}

// An open made by DOS itself (the busy wait's) reads its error by the same
// table; DOS's "invalid function" stays 100, never 101, which would read as
// given up at the drive prompt.
TEST(FileLayerCodes, OpenStatusOfADosError) {
    // Access denied and a sharing violation share code 3. Path not found has no code of its own in
    // the open table and becomes 103, that is 100 plus DOS's error 3, although creating a file in
    // a missing directory gives 1.
    const struct {
        uint16_t error;
        uint16_t code;
    } cases[] = {{dos::kOk, 0},           {dos::kFileNotFound, 1},  {dos::kTooManyOpenFiles, 2},
                 {dos::kAccessDenied, 3}, {dos::kSharingViolation, 3}, {dos::kInvalidAccess, 4},
                 {dos::kPathNotFound, 103}, {dos::kInvalidFunction, 100}};
    for (const auto& c : cases) EXPECT_EQ(qd::status_code(qd::fl_open_status(c.error)), c.code) << c.error;
}

// Bits 4 to 6 of the mode hold the sharing request and 0x40 is deny-none. From DOS 3 on it is
// added only where those bits are all zero: 0x02 becomes 0x42, but 0x22 stays. Below DOS 3
// everything above the access bits is dropped, so 0x22 becomes 0x02, and 0x91 becomes 0x01, losing
// its top bit as well.
TEST_F(FileLayer, OpenModeGetsDenyNoneFromDos3AndLosesSharingBelowIt) {
    struct Case { uint8_t major; uint8_t mode; uint8_t effective; };
    const Case cases[] = {
        {6, 0x00, 0x40}, {6, 0x02, 0x42}, {6, 0x22, 0x22}, {6, 0x10, 0x10}, {3, 0x01, 0x41},
        {2, 0x00, 0x00}, {2, 0x22, 0x02}, {2, 0x42, 0x02}, {2, 0x91, 0x01},
    };
    for (const Case& c : cases) {
        // The function takes only the mode and goes by the DOS version configured at the time, so
        // the machine is set up again for each row.
        dos::Settings s = qdtest::test_settings(root_);
        s.dos_major = c.major;
        s.dos_minor = 0;
        dos::configure(s);
        EXPECT_EQ(qd::fl_effective_open_mode(c.mode), c.effective) << int(c.major) << " " << int(c.mode);
    }
}

TEST_F(FileLayer, ModeZeroOpenLeavesTheFileToOthers) {
    qdtest::write_file(root_.path() / "SHARED.DAT", "0123");
    dos::Handle mine = 0, theirs = 0;
    ASSERT_EQ(qd::fl_open(fs_, "C:\\SHARED.DAT", 0, mine), qd::kStatusOk);
    // Opened as deny-none: another open that writes and shares is let in.
    EXPECT_EQ(dos::open_file("C:\\SHARED.DAT", dos::kReadWrite | dos::kDenyNone, theirs), dos::kOk);
    // Closed before the next attempt, so that the refusal below can come only from the handle
    // still held in mine.
    dos::close_file(theirs);
    // A request to keep others from reading conflicts with the open handle.
    EXPECT_NE(dos::open_file("C:\\SHARED.DAT", dos::kRead | dos::kDenyRead, theirs), dos::kOk);
    dos::close_file(mine);
}

TEST_F(FileLayer, SeekToReachesEveryOffsetOfAFileLongerThan64KB) {
    // Each byte holds its offset's sum of low and high word, so a seek that
    // drops or swaps a word reads another byte.
    std::string bytes(0x12346, '\0');
    // At offset 0x12345 the sum is 0x2345 + 1 * 7 = 0x234C, stored as 0x4C. A seek that lost the
    // high word would land on 0x2345 and read 0x45. The factor 7 likewise keeps 0x10000, which
    // holds 7, apart from offset 0, which holds 0.
    for (uint32_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i & 0xFFFF) + (i >> 16) * 7);
    qdtest::write_file(root_.path() / "LONG.DAT", bytes);
    qd::OpenFile file;
    ASSERT_EQ(qd::fl_open(fs_, "C:\\LONG.DAT", dos::kRead, file), qd::kStatusOk);
    // The farthest offset, the file's last byte, comes first and the start next, so a seek that
    // counted from the current position would fail. The following three lie on both sides of the
    // 64 KB boundary.
    for (uint32_t offset : {0x12345u, 0u, 0xFFFFu, 0x10000u, 0x10001u, 0x1FFu}) {
        ASSERT_EQ(qd::fl_seek_to(fs_, file, offset), qd::kStatusOk) << std::hex << offset;
        char got_byte = 0;
        uint16_t got = 0;
        ASSERT_EQ(qd::fl_read(fs_, file, &got_byte, 1, got), qd::kStatusOk);
        ASSERT_EQ(got, 1);
        EXPECT_EQ(got_byte, bytes[offset]) << std::hex << offset;
    }
    // Past the end is no failure, as on DOS: a read there brings nothing.
    ASSERT_EQ(qd::fl_seek_to(fs_, file, 0x20000u), qd::kStatusOk);
    char none = 0;
    // Starts at 1 so that the 0 expected below must have been written by the read.
    uint16_t got = 1;
    EXPECT_EQ(qd::fl_read(fs_, file, &none, 1, got), qd::kStatusOk);
    EXPECT_EQ(got, 0);
}

// Adds a drive A that is not ready and a screen that records the prompt. Its SetUp replaces the
// base one without calling it, so it repeats the steps it needs; TearDown is inherited.
class DrivePrompt : public FileLayer {
protected:
    void SetUp() override {
        dos::Settings s = qdtest::test_settings(root_);
        floppy_ = root_.path() / "floppy";  // not there yet: the drive is not ready
        s.drives.emplace_back('A', floppy_.string());
        dos::configure(s);
        dos::select_drive(2);
        dos::change_dir("C:\\");
        dos::script_keys("");
        // The prompt depends on this handler: it notes the critical error in fs_, where the layer
        // and the tests find it. The test that removes it shows DOS asking instead.
        dos::set_criterr_handler(qd::make_criterr_handler(fs_));
        fs_.decisions = &qd::ui::utility_decisions();
        // With console mode off the prompt goes to the screen set here. The console test turns
        // both settings round.
        fs_.console_mode = false;
        fs_.screen = &screen_;
        // The three closing blanks are deliberate input: the prompt is expected with a single one,
        // on the screen and on the console.
        fs_.file_layer.drive_prompt = "Check the drive   ";
    }
    void insert_disk() {
        // Writing the file also creates the missing host directory, and that is what makes drive A
        // ready.
        qdtest::write_file(floppy_ / "DISK.TXT", "on the disk");
    }
    fsys::path floppy_;
    ActingScreen screen_;
};

TEST_F(DrivePrompt, EnterRetriesUntilTheDriveAnswers) {
    int asked = 0;
    screen_.on_key = [&] {
        // The keys are asked for in the order 'x', Enter, Enter. The first Enter retries against a
        // drive that is still missing; at the third request the disk goes in before the key is
        // returned, so that retry succeeds.
        if (++asked == 3) insert_disk();  // the second Enter finds the disk
    };
    screen_.keys = {'x', 13, 13};
    dos::Handle h = 0;
    int bells = 0;
    EXPECT_EQ(counted([&] { return qd::fl_open(fs_, "A:\\DISK.TXT", 0, h); }, bells), qd::kStatusOk);
    EXPECT_EQ(bells, 2);  // one per failed attempt
    EXPECT_NE(fs_.file_layer.criterr_word, 0);  // the handler saw a critical error ...
    EXPECT_EQ(fs_.file_layer.criterr_word & 0xFF, 0);  // ... on drive A
    const std::vector<std::string> one_prompt = {
        "clear 0", "show 0 0 3 [Check the drive ]", "flush",
    };
    // Two rounds are expected. The first holds two "key" entries without a new "show" between
    // them, because an ignored key does not redraw the prompt. Each round ends by clearing the
    // screen and putting the cursor home before the retry.
    std::vector<std::string> expected = one_prompt;
    expected.insert(expected.end(), {"key", "key", "clear 0", "cursor 0 0"});  // 'x' is ignored
    expected.insert(expected.end(), one_prompt.begin(), one_prompt.end());
    expected.insert(expected.end(), {"key", "clear 0", "cursor 0 0"});
    EXPECT_EQ(screen_.calls, expected);
    char buffer[16] = {};
    uint16_t got = 0;
    // The handle must come from the successful retry: it reads the 11 bytes on the disk although
    // 16 were asked for.
    EXPECT_EQ(qd::fl_read(fs_, h, buffer, sizeof buffer, got), qd::kStatusOk);
    EXPECT_EQ(std::string(buffer, got), "on the disk");
    // The flag marks a prompt that was given up, so it is clear after a success, while
    // criterr_word still holds the last error.
    EXPECT_FALSE(fs_.file_layer.criterr_flag);
    qd::fl_close(fs_, h);
}

TEST_F(DrivePrompt, EscCtrlEAndKey210GiveUp) {
    for (uint8_t key : {uint8_t(27), uint8_t(5), uint8_t(210)}) {
        // Emptied for each key, so that the count of six below covers a single prompt: clear,
        // show, flush, key, clear, cursor.
        screen_.calls.clear();
        screen_.keys = {key};
        dos::Handle h = 0;
        // Giving up yields its own status in place of the operation's code, so a caller can tell a
        // user's refusal from an ordinary failure to create.
        EXPECT_EQ(qd::fl_create(fs_, "A:\\NEW.TXT", 0, h), qd::kStatusAbandoned) << int(key);
        EXPECT_TRUE(fs_.file_layer.criterr_flag);
        EXPECT_EQ(screen_.calls.back(), "cursor 0 0");
        EXPECT_EQ(screen_.calls.size(), 6u);
    }
}

TEST_F(DrivePrompt, ConsoleModeAsksOnTheConsoleAndGivesUpAtTheEndOfInput) {
    fs_.console_mode = true;
    fs_.screen = nullptr;
    dos::script_keys("\r");  // typed before the prompt: discarded, not taken as the answer
    dos::FindData fd;
    testing::internal::CaptureStdout();
    qd::Status st = qd::fl_find_first(fs_, "A:\\*.*", 0, fd);
    std::string out = testing::internal::GetCapturedStdout();
    // Once the early Enter is discarded there is no input left, and that counts as giving up;
    // otherwise the prompt would wait or repeat forever.
    EXPECT_EQ(st, qd::kStatusAbandoned);
    size_t first = out.find("Check the drive \r\n");
    EXPECT_NE(first, std::string::npos) << out;
    // A second prompt would show that the Enter typed beforehand had been taken as a request to
    // retry.
    EXPECT_EQ(out.find("Check the drive", first + 1), std::string::npos) << "asked twice: " << out;
}

TEST_F(DrivePrompt, WithoutTheHandlerDosAsksAndTheLayerDoesNot) {
    dos::set_criterr_handler(nullptr);
    // Answers DOS's own question with Fail, so the call returns an error instead of waiting.
    dos::script_keys("f");
    dos::Handle h = 0;
    testing::internal::CaptureStdout();
    qd::Status st = qd::fl_open(fs_, "A:\\DISK.TXT", 0, h);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(st, qd::kStatusOk);
    // The status must be an ordinary failure: kStatusAbandoned and the flag belong to the layer's
    // prompt, which was never shown.
    EXPECT_NE(st, qd::kStatusAbandoned);
    EXPECT_FALSE(fs_.file_layer.criterr_flag);
    EXPECT_TRUE(screen_.calls.empty());
    EXPECT_NE(out.find("Abort, Retry, Fail?"), std::string::npos) << out;
}

}  // namespace
