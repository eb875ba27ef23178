// The fault-injecting mode: which call fails, how, and only once; and the
// crash journal: after a simulated power cut the files hold what the disk
// would, so whatever a rename committed is there and nothing after it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/dos.h"
#include "platform/fault.h"
#include "testkit/machine.h"
#include "testkit/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using qdtest::read_file;
using qdtest::write_file;

class FaultTest : public ::testing::Test {
protected:
    qdtest::TempDir root;
    uint16_t last_ax = 0, last_di = 0;
    int criterr_calls = 0;
    uint8_t answer = 3;  // Fail

    void start(uint32_t fail_at, uint8_t fault, bool journal = false) {
        dos::Settings s = qdtest::test_settings(root);
        s.fail_at_file_op = fail_at;
        s.fail_error = fault;
        s.crash_journal = journal;
        dos::configure(s);
        dos::select_drive(2);
        dos::change_dir("C:\\");
        dos::set_criterr_handler([this](uint16_t ax, uint16_t di) -> uint8_t {
            ++criterr_calls;
            last_ax = ax;
            last_di = di;
            return answer;
        });
    }
    fs::path at(const char* name) const { return root.path() / name; }

    uint16_t write_whole(const char* name, const std::string& bytes, uint16_t* written = nullptr) {
        dos::Handle h;
        if (uint16_t e = dos::create_file(name, 0, h)) return e;
        uint16_t n = 0;
        uint16_t e = dos::write_file(h, bytes.data(), static_cast<uint16_t>(bytes.size()), n);
        dos::close_file(h);
        if (written) *written = n;
        return e;
    }
};

TEST_F(FaultTest, EachFaultFailsItsCallsTheWayDosDoes) {
    struct Case {
        const char* name;
        uint8_t fault;
        std::function<uint16_t()> call;
        uint16_t result, extended;
        bool critical;
        std::function<bool()> after;   // what is on the disk
    };
    const std::string ten = "0123456789";
    Case cases[] = {
        {"open on a lost drive", dos::kFaultNotReady,
         [] { dos::Handle h; return dos::open_file("C:\\OLD.TXT", dos::kRead, h); }, dos::kFailOnInt24, dos::kFailOnInt24,
         true, [] { return true; }},
        {"delete on a lost drive", dos::kFaultNotReady, [] { return dos::delete_file("C:\\OLD.TXT"); },
         dos::kFailOnInt24, dos::kFailOnInt24, true, [this] { return fs::exists(at("OLD.TXT")); }},
        {"open of a held file", dos::kFaultSharing,
         [] { dos::Handle h; return dos::open_file("C:\\OLD.TXT", dos::kReadWrite | dos::kDenyWrite, h); },
         dos::kAccessDenied, dos::kSharingViolation, false, [] { return true; }},
        {"delete of a held file", dos::kFaultSharing, [] { return dos::delete_file("C:\\OLD.TXT"); },
         dos::kAccessDenied, dos::kSharingViolation, false, [this] { return fs::exists(at("OLD.TXT")); }},
        {"rename of a held file", dos::kFaultSharing, [] { return dos::rename_file("C:\\OLD.TXT", "C:\\MOVED.TXT"); },
         dos::kAccessDenied, dos::kSharingViolation, false,
         [this] { return fs::exists(at("OLD.TXT")) && !fs::exists(at("MOVED.TXT")); }},
        {"replace over a held file", dos::kFaultSharing, [] { return dos::replace_file("C:\\NEW.TXT", "C:\\OLD.TXT"); },
         dos::kSharingViolation, dos::kSharingViolation, false,
         [this] { return read_file(at("OLD.TXT")) == "old"; }},
        {"directory on a full disk", dos::kFaultDiskFull, [] { return dos::make_dir("C:\\SUB"); }, dos::kAccessDenied,
         dos::kAccessDenied, false, [this] { return !fs::exists(at("SUB")); }},
        {"write on a full disk", dos::kFaultDiskFull,
         [&] {
             dos::Handle h;
             dos::open_file("C:\\OLD.TXT", dos::kReadWrite, h);
             uint16_t n = 0;
             uint16_t e = dos::write_file(h, ten.data(), 10, n);
             dos::close_file(h);
             return e == dos::kOk && n == 5 ? static_cast<uint16_t>(dos::kOk) : static_cast<uint16_t>(0xFFFF);
         },
         dos::kOk, 0, false, [this] { return read_file(at("OLD.TXT")) == "01234"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root.path() / "SUB");
        fs::remove(at("MOVED.TXT"));
        write_file(at("OLD.TXT"), "old");
        write_file(at("NEW.TXT"), "new");
        criterr_calls = 0;
        start(1, c.fault);
        EXPECT_EQ(c.call(), c.result);
        EXPECT_TRUE(dos::fault_counts().fired);
        if (c.result != dos::kOk) {
            EXPECT_EQ(dos::extended_error(), c.extended);
        }
        EXPECT_EQ(criterr_calls, c.critical ? 1 : 0);
        if (c.critical) {
            EXPECT_EQ(last_ax & 0xFF, 2);      // drive C:
            EXPECT_EQ(last_di & 0xFF, 0x02);   // not ready
        }
        EXPECT_TRUE(c.after());
        // Once only: the same call now goes through.
        if (c.result != dos::kOk) {
            EXPECT_EQ(c.call(), dos::kOk);
        }
    }
}

// Only calls the fault can meet are counted; the n-th of them fails.
TEST_F(FaultTest, TheNthCountedCallFails) {
    start(3, dos::kFaultDiskFull);
    const std::string bytes = "abcdefgh";
    dos::Handle h;
    ASSERT_EQ(dos::create_file("C:\\F.TXT", 0, h), dos::kOk);
    uint16_t got[4] = {};
    for (uint16_t& n : got) {
        char buf[8];
        uint16_t r;
        uint32_t pos;
        dos::seek_file(h, 0, dos::kSeekSet, pos);  // reads and seeks are not counted
        dos::read_file(h, buf, 8, r);
        dos::seek_file(h, 0, dos::kSeekEnd, pos);
        ASSERT_EQ(dos::write_file(h, bytes.data(), 8, n), dos::kOk);
    }
    dos::close_file(h);
    EXPECT_EQ(got[0], 8);
    EXPECT_EQ(got[1], 8);
    EXPECT_EQ(got[2], 4);
    EXPECT_EQ(got[3], 8);
    EXPECT_EQ(read_file(at("F.TXT")), "abcdefghabcdefghabcdabcdefgh");
    EXPECT_EQ(dos::fault_counts().counted, 3u);
}

// The copy call meets the fault points of the read and the write it stands
// for: with each fault at each call, it ends as the two calls end, and the
// calls counted are the same.
TEST_F(FaultTest, CopyDataMeetsTheFaultsOfItsReadAndWrite) {
    std::string bytes(150000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13);
    struct Run {
        std::vector<uint16_t> results;   // error, got, written of each call
        std::string target;
        dos::FaultCounts counts;
        int criterr_calls = 0;
    };
    auto run = [&](bool copy, uint32_t fail_at, uint8_t fault) {
        write_file(at("SRC.DAT"), bytes);
        std::error_code ec;
        fs::remove(at("DST.DAT"), ec);
        criterr_calls = 0;
        start(fail_at, fault);
        Run r;
        dos::Handle from = 0, to = 0;
        r.results.push_back(dos::open_file("C:\\SRC.DAT", dos::kRead | dos::kDenyNone, from));
        r.results.push_back(dos::create_file("C:\\DST.DAT", 0, to));
        std::string buffer(64000, '\0');
        // The copy call of five pieces, or the loop it stands for: what
        // they end with, and the bytes read and written.
        uint32_t all_got = 0, all_written = 0;
        uint16_t e = 0;
        if (copy && from && to) e = dos::copy_file_data(from, to, buffer.data(), 64000, 5, all_got, all_written);
        for (int i = 0; !copy && i < 5 && from && to; ++i) {
            uint16_t got = 0, written = 0;
            e = dos::read_file(from, buffer.data(), 64000, got);
            if (e == dos::kOk && got) e = dos::write_file(to, buffer.data(), got, written);
            all_got += got;
            all_written += written;
            if (e != dos::kOk || got < 64000 || written < got) break;
        }
        r.results.insert(r.results.end(), {e, static_cast<uint16_t>(all_got >> 8), static_cast<uint16_t>(all_written >> 8),
                                           static_cast<uint16_t>(all_got & 0xFF), static_cast<uint16_t>(all_written & 0xFF)});
        if (from) dos::close_file(from);
        if (to) dos::close_file(to);
        r.target = read_file(at("DST.DAT"));
        r.counts = dos::fault_counts();
        r.criterr_calls = criterr_calls;
        return r;
    };
    for (uint8_t fault : {dos::kFaultDiskFull, dos::kFaultNotReady}) {
        for (uint32_t n = 1;; ++n) {
            SCOPED_TRACE("fault " + std::to_string(fault) + " at call " + std::to_string(n));
            Run a = run(true, n, fault), b = run(false, n, fault);
            EXPECT_EQ(a.results, b.results);
            EXPECT_EQ(a.target, b.target);
            EXPECT_EQ(a.counts.counted, b.counts.counted);
            EXPECT_EQ(a.counts.calls, b.counts.calls);
            EXPECT_EQ(a.counts.fired, b.counts.fired);
            EXPECT_EQ(a.criterr_calls, b.criterr_calls);
            if (!b.counts.fired) break;
            ASSERT_LT(n, 20u);
        }
    }
}

// Retry on a lost drive runs the call again, and it goes through.
TEST_F(FaultTest, RetryOnALostDriveGoesThrough) {
    answer = 1;
    start(2, dos::kFaultNotReady);
    uint16_t written = 0;
    EXPECT_EQ(write_whole("C:\\R.TXT", "data", &written), dos::kOk);  // create 1, write 2 (retried)
    EXPECT_EQ(written, 4);
    EXPECT_EQ(criterr_calls, 1);
    EXPECT_EQ(read_file(at("R.TXT")), "data");
}

// A power cut: data written since the last rename and directory entries
// not synced are gone; a replace committed what was written before it.
TEST_F(FaultTest, CrashKeepsWhatTheLastRenameCommitted) {
    write_file(at("DATA.QDX"), "old data");
    write_file(at("KEEP.QDX"), "kept");
    write_file(at("GONE.QDX"), "to delete");
    fs::create_directory(root.path() / "OTHER");
    write_file(root.path() / "OTHER" / "X.QDX", "other");
    start(0, 0, true);
    // Committed: a new file written and put in place by a replace.
    ASSERT_EQ(write_whole("C:\\DATA.TMP", "new data"), dos::kOk);
    ASSERT_EQ(dos::replace_file("C:\\DATA.TMP", "C:\\DATA.QDX"), dos::kOk);
    // Not committed: a change in place, a new file, a deletion in another
    // directory, a new directory.
    dos::Handle h;
    ASSERT_EQ(dos::open_file("C:\\KEEP.QDX", dos::kReadWrite, h), dos::kOk);
    uint16_t n;
    ASSERT_EQ(dos::write_file(h, "CHANGED", 7, n), dos::kOk);
    ASSERT_EQ(dos::close_file(h), dos::kOk);
    ASSERT_EQ(write_whole("C:\\NEW.QDX", "never synced"), dos::kOk);
    ASSERT_EQ(dos::delete_file("C:\\OTHER\\X.QDX"), dos::kOk);
    ASSERT_EQ(dos::make_dir("C:\\SUB"), dos::kOk);
    ASSERT_EQ(write_whole("C:\\SUB\\IN.QDX", "inside"), dos::kOk);

    dos::CrashUndo undo = dos::simulate_crash();
    EXPECT_EQ(read_file(at("DATA.QDX")), "new data");
    EXPECT_FALSE(fs::exists(at("DATA.TMP")));
    EXPECT_EQ(read_file(at("KEEP.QDX")), "kept");
    EXPECT_FALSE(fs::exists(at("NEW.QDX")));
    EXPECT_EQ(read_file(root.path() / "OTHER" / "X.QDX"), "other");
    EXPECT_FALSE(fs::exists(root.path() / "SUB"));
    EXPECT_EQ(read_file(at("GONE.QDX")), "to delete");
    EXPECT_GE(undo.files_restored, 1u);
    EXPECT_EQ(undo.entries_undone, 4u);  // NEW.QDX, X.QDX, SUB, SUB\IN.QDX
}

// A rename in the same directory commits the files written before it; a
// scratch file's rename commits nothing and is itself lost.
TEST_F(FaultTest, RenameCommitsEarlierWritesScratchRenamesDoNot) {
    write_file(at("QD7A.QDX"), "");
    start(0, 0, true);
    ASSERT_EQ(write_whole("C:\\LIST.QDX", "removal list"), dos::kOk);
    ASSERT_EQ(dos::rename_file("C:\\QD7A.QDX", "C:\\QD7Y.QDX"), dos::kOk);
    dos::Handle h;
    ASSERT_EQ(dos::create_file("C:\\RUN.TMP", 0, h), dos::kOk);
    dos::mark_scratch(h);
    uint16_t n;
    ASSERT_EQ(dos::write_file(h, "run", 3, n), dos::kOk);
    ASSERT_EQ(dos::close_file(h), dos::kOk);
    ASSERT_EQ(dos::rename_file("C:\\RUN.TMP", "C:\\RUN00"), dos::kOk);
    dos::simulate_crash();
    EXPECT_EQ(read_file(at("LIST.QDX")), "removal list");
    EXPECT_TRUE(fs::exists(at("QD7Y.QDX")));
    EXPECT_FALSE(fs::exists(at("QD7A.QDX")));
    EXPECT_FALSE(fs::exists(at("RUN00")));
    EXPECT_FALSE(fs::exists(at("RUN.TMP")));
}

// A file made in another directory before a commit keeps its name too: the
// commit syncs the directories that got new entries, not only its own.
TEST_F(FaultTest, ACommitKeepsNewFilesOfOtherDirectories) {
    write_file(at("QD7A.QDX"), "");
    fs::create_directory(root.path() / "TARGET");
    start(0, 0, true);
    ASSERT_EQ(dos::make_dir("C:\\TARGET\\SUB"), dos::kOk);
    ASSERT_EQ(write_whole("C:\\TARGET\\SUB\\COPY.QDX", "copied"), dos::kOk);
    ASSERT_EQ(dos::rename_file("C:\\QD7A.QDX", "C:\\QD7B.QDX"), dos::kOk);
    dos::simulate_crash();
    EXPECT_EQ(read_file(root.path() / "TARGET" / "SUB" / "COPY.QDX"), "copied");
    EXPECT_TRUE(fs::exists(at("QD7B.QDX")));
}

// With a crash call set the process undoes and is killed right there.
TEST_F(FaultTest, CrashAtACallKillsTheProcessAfterTheUndo) {
    write_file(at("A.QDX"), "before");
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dos::Settings s = qdtest::test_settings(root);
        s.crash_at_file_op = 4;  // create, write, close; then the open dies
        dos::configure(s);
        dos::Handle h;
        uint16_t n;
        dos::create_file("C:\\A.QDX", 0, h);
        dos::write_file(h, "after", 5, n);
        dos::close_file(h);
        dos::open_file("C:\\A.QDX", dos::kRead, h);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_EQ(read_file(at("A.QDX")), "before");
}

}  // namespace
