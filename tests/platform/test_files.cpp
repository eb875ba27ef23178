// File handles: create, open, read, write, seek, close with their DOS errors;
// attributes, date and time words, delete, rename and replace; the flush
// before a rename; the kill hook; a full and a write-protected disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "platform/dos.h"
#include "platform/files.h"
#include "platform/machine_internal.h"
#include "testkit/machine.h"

namespace {

using qdtest::ChildProcess;
using qdtest::TempDir;
namespace fs = std::filesystem;

// Gives each test a temporary directory and a machine started on it, so the DOS calls on drive C
// and the host's own file functions look at the same files. Tests act through DOS names and
// handles and then check the result from the host side, which catches a call that reports success
// but leaves the wrong bytes, name or permissions behind. The helpers put and get move bytes
// through an open handle and advance its position, so within a test the order of calls matters.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override { qdtest::start_machine(root_); }

    // Expects success but hands back the count, because DOS reports a full disk as success with
    // fewer bytes. The size is cast to 16 bits, so one call takes at most 65535 bytes. An empty
    // string still issues the write, which cuts the file at the current position.
    static uint16_t put(dos::Handle h, const std::string& bytes) {
        uint16_t written = 0;
        EXPECT_EQ(dos::write_file(h, bytes.data(), static_cast<uint16_t>(bytes.size()), written), dos::kOk);
        return written;
    }

    // The buffer starts at the full count and shrinks to what was read, so a short read shows as a
    // shorter string and the end of the file as an empty one.
    static std::string get(dos::Handle h, uint16_t count) {
        std::string buf(count, '\0');
        uint16_t got = 0;
        EXPECT_EQ(dos::read_file(h, buf.data(), count, got), dos::kOk);
        buf.resize(got);
        return buf;
    }

    // Reads past the DOS layer, by the exact host spelling. DOS calls accept a name in any case,
    // so on a case-sensitive host this also tells which spelling is really on the disk.
    std::string host(const char* name) { return qdtest::read_file(root_.path() / name); }

    TempDir root_;
};

// One handle keeps its position from step to step, so each expected value follows from the calls
// before it: the write ends at 11, the rewind and read leave 5, and the skip of one byte lands on
// the 'w' at 6.
TEST_F(FilesTest, ReadWriteSeekAndCut) {
    dos::Handle h = 0;
    ASSERT_EQ(dos::create_file("C:\\DATA.BIN", 0, h), dos::kOk);
    EXPECT_GE(h, 5);  // 0-4 are the standard devices
    EXPECT_EQ(put(h, "hello world"), 11);
    uint32_t pos = 0;
    ASSERT_EQ(dos::seek_file(h, 0, dos::kSeekSet, pos), dos::kOk);
    EXPECT_EQ(get(h, 5), "hello");
    ASSERT_EQ(dos::seek_file(h, 1, dos::kSeekCur, pos), dos::kOk);
    EXPECT_EQ(pos, 6u);
    EXPECT_EQ(get(h, 100), "world");  // short at the end
    // Reading at the end is a success with no bytes; get would report an error code here.
    EXPECT_EQ(get(h, 10), "");
    // 11 - 5 = 6, which puts the empty write below right after "hello " and leaves a file of six
    // bytes.
    ASSERT_EQ(dos::seek_file(h, -5, dos::kSeekEnd, pos), dos::kOk);
    EXPECT_EQ(pos, 6u);
    // A write of no bytes cuts the file here.
    EXPECT_EQ(put(h, ""), 0);
    // From position 6, seven back would be -1. The error is returned by the call and also kept for
    // extended_error.
    EXPECT_EQ(dos::seek_file(h, -7, dos::kSeekCur, pos), dos::kSeekError);  // before the start
    EXPECT_EQ(dos::extended_error(), dos::kSeekError);
    EXPECT_EQ(dos::seek_file(h, 0, 3, pos), dos::kInvalidFunction);
    // Past the end, a write fills the gap with zero bytes.
    ASSERT_EQ(dos::seek_file(h, 8, dos::kSeekSet, pos), dos::kOk);
    // The file ended at 6 and the seek went to 8, so bytes 6 and 7 become the gap and '!' is the
    // ninth byte.
    EXPECT_EQ(put(h, "!"), 1);
    ASSERT_EQ(dos::close_file(h), dos::kOk);
    // The length 9 is needed: without it the string would end at the first zero byte of the
    // literal.
    EXPECT_EQ(host("DATA.BIN"), std::string("hello \0\0!", 9));

    // Create truncates an existing file.
    ASSERT_EQ(dos::create_file("data.bin", 0, h), dos::kOk);
    // The create used lower case and no drive. Had it made a second file "data.bin" on the host,
    // the old bytes would still be in DATA.BIN and the next check would fail.
    dos::close_file(h);
    EXPECT_EQ(host("DATA.BIN"), "");
}

// 5Bh makes a file only where none is: an existing one, in any case of its
// name, is refused and kept as it is.
TEST_F(FilesTest, CreateNewMakesOnlyAFileThatIsNotThere) {
    dos::Handle h = 0;
    ASSERT_EQ(dos::create_new_file("C:\\NEW.DAT", 0, h), dos::kOk);
    EXPECT_EQ(put(h, "abc"), 3);
    ASSERT_EQ(dos::close_file(h), dos::kOk);
    EXPECT_EQ(host("NEW.DAT"), "abc");
    // Refusing is not enough: the contents are read again below, because a create that truncated
    // first and then failed would return the same error.
    EXPECT_EQ(dos::create_new_file("new.dat", 0, h), dos::kFileExists);
    EXPECT_EQ(host("NEW.DAT"), "abc");
    EXPECT_EQ(dos::create_new_file("NODIR\\X.DAT", 0, h), dos::kPathNotFound);
    fs::create_directories(root_.path() / "DIR");
    // A directory takes up the name as well. The plain create answers kAccessDenied for a
    // directory, this one kFileExists.
    EXPECT_EQ(dos::create_new_file("DIR", 0, h), dos::kFileExists);
    // Gone, the name can be made again, and is found at once.
    ASSERT_EQ(dos::delete_file("NEW.DAT"), dos::kOk);
    ASSERT_EQ(dos::create_new_file("NEW.DAT", 0, h), dos::kOk);
    dos::close_file(h);
    // Opened in another case straight after delete and create, so a lookup still holding the name
    // as missing would show here.
    ASSERT_EQ(dos::open_file("new.dat", dos::kRead, h), dos::kOk);
    EXPECT_EQ(get(h, 10), "");
    dos::close_file(h);
}

TEST_F(FilesTest, HandleAndAccessErrors) {
    qdtest::write_file(root_.path() / "F.DAT", "abc");
    dos::Handle r = 0, w = 0;
    // Both opens deny nothing, so two handles can be open on one file, one for each direction.
    ASSERT_EQ(dos::open_file("F.DAT", dos::kRead | dos::kDenyNone, r), dos::kOk);
    ASSERT_EQ(dos::open_file("F.DAT", dos::kWrite | dos::kDenyNone, w), dos::kOk);
    char buf[4];
    uint16_t n = 0;
    EXPECT_EQ(dos::read_file(w, buf, 3, n), dos::kAccessDenied);
    EXPECT_EQ(dos::write_file(r, "x", 1, n), dos::kAccessDenied);
    EXPECT_EQ(host("F.DAT"), "abc");
    // Closing w makes its number a stale handle for the loop below. Nothing is opened in between,
    // since a new open could get the same number.
    dos::close_file(w);

    // Two standard devices, a handle already closed and a number never opened. The file calls
    // refuse the devices just as they refuse unused numbers.
    for (dos::Handle bad : {dos::Handle(0), dos::Handle(4), w, dos::Handle(999)}) {
        SCOPED_TRACE(bad);
        uint32_t pos;
        uint16_t t, d;
        EXPECT_EQ(dos::read_file(bad, buf, 1, n), dos::kInvalidHandle);
        EXPECT_EQ(dos::write_file(bad, "x", 1, n), dos::kInvalidHandle);
        EXPECT_EQ(dos::seek_file(bad, 0, dos::kSeekSet, pos), dos::kInvalidHandle);
        EXPECT_EQ(dos::get_file_time(bad, t, d), dos::kInvalidHandle);
        EXPECT_EQ(dos::close_file(bad), dos::kInvalidHandle);
        EXPECT_EQ(dos::extended_error(), dos::kInvalidHandle);
    }
    dos::Handle h = 0;
    // The low three bits of the mode are the access and bits 4 to 6 the sharing. 03 and 07 have a
    // bad access code; 50 and 72 have a good one (0 and 2) but a sharing code of 5 and 7.
    for (uint8_t mode : {uint8_t(0x03), uint8_t(0x07), uint8_t(0x50), uint8_t(0x72)})
        EXPECT_EQ(dos::open_file("F.DAT", mode, h), dos::kInvalidAccess) << int(mode);
    // A missing file and a missing directory on the way to it are different errors, and programs
    // can tell them apart.
    EXPECT_EQ(dos::open_file("NONE.DAT", dos::kRead, h), dos::kFileNotFound);
    EXPECT_EQ(dos::open_file("NODIR\\F.DAT", dos::kRead, h), dos::kPathNotFound);
    fs::create_directories(root_.path() / "DIR");
    // A directory is found, so neither open nor create may call it missing; both deny access.
    EXPECT_EQ(dos::open_file("DIR", dos::kRead, h), dos::kAccessDenied);
    EXPECT_EQ(dos::create_file("DIR", 0, h), dos::kAccessDenied);
    dos::close_file(r);
}

// Fills the handle table to its limit, then frees one entry from the middle.
TEST_F(FilesTest, TableOf255Handles) {
    qdtest::write_file(root_.path() / "F.DAT", "abc");
    std::vector<dos::Handle> open;
    dos::Handle h = 0;
    for (int i = 0; i < 255; ++i) {
        ASSERT_EQ(dos::open_file("F.DAT", dos::kRead | dos::kDenyNone, h), dos::kOk) << i;
        open.push_back(h);
    }
    EXPECT_EQ(dos::open_file("F.DAT", dos::kRead | dos::kDenyNone, h), dos::kTooManyOpenFiles);
    EXPECT_EQ(dos::create_file("G.DAT", 0, h), dos::kTooManyOpenFiles);
    // The table has to be checked before the host file is made, or a failed create would leave an
    // empty G.DAT behind.
    EXPECT_FALSE(fs::exists(root_.path() / "G.DAT"));
    // Entry 100 is the only free one, so the next open has to return its number.
    ASSERT_EQ(dos::close_file(open[100]), dos::kOk);
    ASSERT_EQ(dos::open_file("F.DAT", dos::kRead | dos::kDenyNone, h), dos::kOk);
    EXPECT_EQ(h, open[100]);  // the lowest free handle again
    dos::configure(qdtest::test_settings(root_));  // closes them all
    // h was open until the configure call, so the error here shows that configure closed it.
    EXPECT_EQ(dos::close_file(h), dos::kInvalidHandle);
}

TEST_F(FilesTest, Attributes) {
    qdtest::write_file(root_.path() / "F.DAT", "abc");
    fs::create_directories(root_.path() / "DIR");
    uint16_t a = 0;
    // The file was made by the host, with no attribute ever set through DOS, and still reports the
    // archive bit. A directory reports its own bit alone.
    ASSERT_EQ(dos::get_attributes("f.dat", a), dos::kOk);
    EXPECT_EQ(a, dos::kAttrArchive);
    ASSERT_EQ(dos::get_attributes("dir", a), dos::kOk);
    EXPECT_EQ(a, dos::kAttrDirectory);
    EXPECT_EQ(dos::get_attributes("none", a), dos::kFileNotFound);
    // "none" is missing as a file in the first call and as a directory in this one, hence the
    // other error.
    EXPECT_EQ(dos::get_attributes("none\\x", a), dos::kPathNotFound);

    ASSERT_EQ(dos::set_attributes("F.DAT", dos::kAttrReadOnly | dos::kAttrArchive), dos::kOk);
    ASSERT_EQ(dos::get_attributes("F.DAT", a), dos::kOk);
    EXPECT_EQ(a, dos::kAttrReadOnly | dos::kAttrArchive);
    // The read-only attribute is kept as the host's write permission, so host programs see it too.
    EXPECT_EQ(fs::status(root_.path() / "F.DAT").permissions() & fs::perms::owner_write, fs::perms::none);
    // A read-only file is read, never written or deleted, whoever runs us.
    dos::Handle h = 0;
    EXPECT_EQ(dos::open_file("F.DAT", dos::kReadWrite, h), dos::kAccessDenied);
    EXPECT_EQ(dos::open_file("F.DAT", dos::kWrite, h), dos::kAccessDenied);
    EXPECT_EQ(dos::create_file("F.DAT", 0, h), dos::kAccessDenied);
    EXPECT_EQ(dos::delete_file("F.DAT"), dos::kAccessDenied);
    ASSERT_EQ(dos::open_file("F.DAT", dos::kRead, h), dos::kOk);
    dos::close_file(h);
    // The refused create above must not have truncated the file before it looked at the attribute.
    EXPECT_EQ(host("F.DAT"), "abc");

    // The directory bit cannot be set on a file, and the whole call is refused.
    EXPECT_EQ(dos::set_attributes("F.DAT", dos::kAttrDirectory), dos::kAccessDenied);
    // Clearing everything takes read-only away, but the file still reads back as archive. The
    // delete that was denied above then succeeds.
    ASSERT_EQ(dos::set_attributes("F.DAT", 0), dos::kOk);
    ASSERT_EQ(dos::get_attributes("F.DAT", a), dos::kOk);
    EXPECT_EQ(a, dos::kAttrArchive);
    EXPECT_EQ(dos::delete_file("F.DAT"), dos::kOk);

    // Created read-only: the handle still writes, the file is read-only after.
    ASSERT_EQ(dos::create_file("RO.DAT", dos::kAttrReadOnly, h), dos::kOk);
    // Read-only counts when a file is opened. The handle that created the file already has its
    // access and keeps it until it is closed.
    EXPECT_EQ(put(h, "kept"), 4);
    dos::close_file(h);
    ASSERT_EQ(dos::get_attributes("RO.DAT", a), dos::kOk);
    EXPECT_EQ(a, dos::kAttrReadOnly | dos::kAttrArchive);
    EXPECT_EQ(host("RO.DAT"), "kept");
}

// First the packing by itself, then a stamp carried through a handle to the host and back.
TEST_F(FilesTest, DateAndTimeWords) {
    struct Case {
        int y, mo, d, h, mi, s;
    };
    // 1980 and 2107 are the ends of the seven-bit year field, and 2024 brings a leap day. The
    // seconds are even, because an odd one would not survive the round trip.
    const Case cases[] = {
        {1980, 1, 1, 0, 0, 0}, {1999, 12, 31, 23, 59, 58}, {2024, 2, 29, 12, 30, 14}, {2107, 12, 31, 23, 59, 58},
    };
    dos::Handle h = 0;
    ASSERT_EQ(dos::create_file("T.DAT", 0, h), dos::kOk);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        uint16_t t = dos::pack_time(c.h, c.mi, c.s), d = dos::pack_date(c.y, c.mo, c.d);
        int y, mo, dd, hh, mi, s;
        dos::unpack_time(t, hh, mi, s);
        dos::unpack_date(d, y, mo, dd);
        EXPECT_EQ(std::vector<int>({y, mo, dd, hh, mi, s}), std::vector<int>({c.y, c.mo, c.d, c.h, c.mi, c.s}));
    }
    // Two-second resolution: an odd second is the even one before it.
    EXPECT_EQ(dos::pack_time(10, 20, 31), dos::pack_time(10, 20, 30));
    // Hours from bit 11, minutes from bit 5, then half the seconds: 20480 + 640 + 15 = 21135.
    EXPECT_EQ(dos::pack_time(10, 20, 30), (10 << 11) | (20 << 5) | 15);
    // Years since 1980 from bit 9, months from bit 5, then the day: 22528 + 64 + 29 = 22621.
    EXPECT_EQ(dos::pack_date(2024, 2, 29), ((2024 - 1980) << 9) | (2 << 5) | 29);

    // The stamp set on a handle is the host's modification time, and wins
    // over a write made after it.
    const uint16_t t = dos::pack_time(8, 15, 42), d = dos::pack_date(2003, 7, 9);
    ASSERT_EQ(dos::set_file_time(h, t, d), dos::kOk);
    // On the host a write moves the modification time to now, so the stamp must still hold after
    // this write and the close.
    EXPECT_EQ(put(h, "later"), 5);
    ASSERT_EQ(dos::close_file(h), dos::kOk);
    struct tm want {};
    // struct tm counts years from 1900 and months from 0, so 103 and 6 mean July 2003.
    want.tm_year = 103;
    want.tm_mon = 6;
    want.tm_mday = 9;
    want.tm_hour = 8;
    want.tm_min = 15;
    want.tm_sec = 42;
    // -1 lets mktime work out daylight saving for that day. The DOS words are local time and carry
    // no zone.
    want.tm_isdst = -1;
    struct stat st;
    ASSERT_EQ(::stat((root_.path() / "T.DAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, std::mktime(&want));
    ASSERT_EQ(dos::open_file("T.DAT", dos::kRead, h), dos::kOk);
    uint16_t gt = 0, gd = 0;
    // Asked through a new handle, so the words have to come from the file and not from what the
    // old handle was told.
    ASSERT_EQ(dos::get_file_time(h, gt, gd), dos::kOk);
    EXPECT_EQ(gt, t);
    EXPECT_EQ(gd, d);
    dos::close_file(h);
}

TEST_F(FilesTest, DeleteRenameReplace) {
    qdtest::write_file(root_.path() / "A.DAT", "a");
    qdtest::write_file(root_.path() / "B.DAT", "b");
    fs::create_directories(root_.path() / "Sub");
    // A second directory serves as drive D, to have a target on another drive.
    TempDir other;
    dos::Settings s = qdtest::test_settings(root_);
    s.drives.push_back({'D', other.str()});
    dos::configure(s);

    // Each of these renames must fail without touching anything; the two contents are compared
    // after the last of them.
    EXPECT_EQ(dos::rename_file("A.DAT", "b.dat"), dos::kAccessDenied);  // the target exists
    EXPECT_EQ(dos::rename_file("A.DAT", "D:\\A.DAT"), dos::kNotSameDevice);
    EXPECT_EQ(dos::rename_file("NONE.DAT", "X.DAT"), dos::kFileNotFound);
    EXPECT_EQ(dos::rename_file("A.DAT", "NODIR\\X.DAT"), dos::kPathNotFound);
    // A wildcard in the new name is answered as a bad path.
    EXPECT_EQ(dos::rename_file("A.DAT", "A?.DAT"), dos::kPathNotFound);
    EXPECT_EQ(host("A.DAT"), "a");
    EXPECT_EQ(host("B.DAT"), "b");

    // The directory part matches the existing "Sub" in any case, while the last part is new and
    // keeps the spelling it was given.
    ASSERT_EQ(dos::rename_file("a.dat", "SUB\\Moved.Dat"), dos::kOk);
    EXPECT_EQ(qdtest::read_file(root_.path() / "Sub" / "Moved.Dat"), "a");
    // The new name matches the source itself. The check that refuses an existing target must not
    // take the file for its own obstacle.
    ASSERT_EQ(dos::rename_file("sub\\moved.dat", "sub\\MOVED.DAT"), dos::kOk);  // case only
    EXPECT_TRUE(fs::exists(root_.path() / "Sub" / "MOVED.DAT"));
    EXPECT_FALSE(fs::exists(root_.path() / "Sub" / "Moved.Dat"));
    ASSERT_EQ(dos::rename_file("SUB", "SUB2"), dos::kOk);  // directories too
    EXPECT_TRUE(fs::exists(root_.path() / "SUB2" / "MOVED.DAT"));

    // Replace: one step over an existing file, or a plain rename.
    ASSERT_EQ(dos::replace_file("SUB2\\MOVED.DAT", "b.dat"), dos::kOk);
    // The contents come from the source, the spelling on the host from the file that was replaced.
    EXPECT_EQ(host("B.DAT"), "a");
    EXPECT_FALSE(fs::exists(root_.path() / "b.dat"));  // the existing name kept
    // C.DAT does not exist yet, so this is the plain rename case.
    ASSERT_EQ(dos::replace_file("B.DAT", "C.DAT"), dos::kOk);
    EXPECT_EQ(host("C.DAT"), "a");
    EXPECT_EQ(dos::replace_file("C.DAT", "D:\\C.DAT"), dos::kNotSameDevice);

    EXPECT_EQ(dos::delete_file("C.DAT"), dos::kOk);
    EXPECT_EQ(dos::delete_file("C.DAT"), dos::kFileNotFound);
    EXPECT_EQ(dos::delete_file("NODIR\\C.DAT"), dos::kPathNotFound);
    // Delete works on files alone; a directory is refused and stays.
    EXPECT_EQ(dos::delete_file("SUB2"), dos::kAccessDenied);
    EXPECT_TRUE(fs::exists(root_.path() / "SUB2"));
}

// In a directory its group may write (a list shared by a group), what the
// machine makes keeps the group's access that the umask would take away;
// elsewhere the umask has its way.
TEST_F(FilesTest, NewFilesInADirectoryTheGroupMayWriteKeepGroupAccess) {
    struct Case {
        mode_t dir_mode, umask;
        mode_t file, new_file, dir;   // the modes the three new entries get
    };
    const Case cases[] = {
        {02775, 022, 0664, 0664, 02775},
        {0775, 077, 0660, 0660, 0770},
        {0755, 022, 0644, 0644, 0755},   // not shared: as the umask leaves them
        {02755, 022, 0644, 0644, 02755},
        {0775, 002, 0664, 0664, 0775},   // the umask keeps it already
    };
    const mode_t saved = ::umask(0);
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "D" + std::to_string(n++);
        fs::create_directory(root_.path() / name);
        ::chmod((root_.path() / name).c_str(), c.dir_mode);
        ::umask(c.umask);
        dos::Handle h = 0;
        ASSERT_EQ(dos::create_file(name + "\\A.DAT", 0, h), dos::kOk);
        dos::close_file(h);
        ASSERT_EQ(dos::create_new_file(name + "\\B.DAT", 0, h), dos::kOk);
        dos::close_file(h);
        ASSERT_EQ(dos::make_dir(name + "\\SUB"), dos::kOk);
        ::umask(0);
        auto mode = [&](const char* entry) {
            struct stat st {};
            ::stat((root_.path() / name / entry).c_str(), &st);
            return st.st_mode & 07777;
        };
        EXPECT_EQ(mode("A.DAT"), c.file) << std::oct << c.dir_mode << " umask " << c.umask;
        EXPECT_EQ(mode("B.DAT"), c.new_file) << std::oct << c.dir_mode << " umask " << c.umask;
        EXPECT_EQ(mode("SUB"), c.dir) << std::oct << c.dir_mode << " umask " << c.umask;
    }
    ::umask(saved);
}

// The copy call is a read and a write of what was read: the same counts,
// bytes and positions as the two calls, on one file system (the kernel's
// copy) and across two (through the buffer).
TEST_F(FilesTest, CopyDataIsAReadAndTheWriteOfWhatWasRead) {
    TempDir other;  // under /dev/shm where there is one: another file system
    std::string shm = "/dev/shm";
    std::string other_root = other.str();
    // This directory is made by hand, outside TempDir. The process id in its name keeps test runs
    // at the same time apart.
    if (fs::is_directory(shm)) {
        other_root = shm + "/qdtest-copy-" + std::to_string(::getpid());
        fs::create_directories(other_root);
    }
    dos::Settings s = qdtest::test_settings(root_);
    s.drives.push_back({'D', other_root});
    dos::configure(s);

    // i * 7 alone repeats every 256 bytes. Mixing in the block number i >> 8 makes neighbouring
    // blocks differ, so a piece copied from or to the wrong offset changes the result.
    auto pattern = [](size_t n) {
        std::string b(n, '\0');
        for (size_t i = 0; i < n; ++i) b[i] = static_cast<char>((i * 7) ^ (i >> 8));
        return b;
    };
    // The sizes sit around the 64000-byte buffer: nothing, one byte, exactly one buffer, one byte
    // more, and a length that takes three. The odd start positions check that the copy begins
    // where the handles stand and not at 0.
    struct Case {
        size_t size;
        uint32_t from_at, to_at;   // positions before the first call
        const char* target_dir;    // "C:\\" the same file system, "D:\\" another
    } cases[] = {
        {0, 0, 0, "C:\\"},     {1, 0, 0, "C:\\"},        {4096, 0, 0, "C:\\"},   {64000, 0, 0, "C:\\"},
        {64001, 0, 0, "C:\\"}, {150000, 10, 5, "C:\\"},  {4096, 0, 0, "D:\\"},   {150000, 10, 5, "D:\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes to " + c.target_dir);
        qdtest::write_file(root_.path() / "SRC.DAT", pattern(c.size));
        // What one way of copying did, recorded so that the ways can be compared: each call's
        // counts, their sums, the final positions and the file itself.
        struct Result {
            std::vector<std::pair<uint32_t, uint32_t>> calls;   // got, written
            uint32_t got = 0, written = 0;
            uint32_t from_pos = 0, to_pos = 0;
            std::string bytes;
        } by_read_write, by_copy[3];
        // The read and write loop, then the copy call of one piece, two and
        // 1024 at a time (no hook is armed: those move at once).
        const uint16_t kPieces[] = {0, 1, 2, 1024};
        // Mode 0 is the reference made of plain reads and writes. Modes 1 to 3 are the copy call
        // and fill by_copy[0] to by_copy[2], each with a target file of its own.
        for (int mode = 0; mode < 4; ++mode) {
            bool copy = mode > 0;
            uint16_t pieces = kPieces[mode];
            Result& r = copy ? by_copy[mode - 1] : by_read_write;
            std::string target = std::string(c.target_dir) + (copy ? "COPY" + std::to_string(mode) : std::string("RW")) + ".DAT";
            dos::Handle from = 0, to = 0;
            ASSERT_EQ(dos::open_file("C:\\SRC.DAT", dos::kRead | dos::kDenyWrite, from), dos::kOk);
            ASSERT_EQ(dos::create_file(target, 0, to), dos::kOk);
            // Ten known bytes are there first. A copy overwrites in place, so those before the
            // start and after the end must survive: one byte copied to position 0 still leaves a
            // file of ten.
            ASSERT_EQ(put(to, "0123456789"), 10);
            uint32_t pos = 0;
            ASSERT_EQ(dos::seek_file(from, static_cast<int32_t>(c.from_at), dos::kSeekSet, pos), dos::kOk);
            ASSERT_EQ(dos::seek_file(to, static_cast<int32_t>(c.to_at), dos::kSeekSet, pos), dos::kOk);
            std::string buffer(64000, '\0');
            // The limit of 8 stops the loop if a call never comes up short. From position 10 the
            // largest case gives 64000, 64000 and 21990.
            for (int i = 0; i < 8; ++i) {   // 150000 bytes take three pieces
                uint32_t got = 0, written = 0;
                if (copy) {
                    ASSERT_EQ(dos::copy_file_data(from, to, buffer.data(), 64000, pieces, got, written), dos::kOk);
                } else {
                    uint16_t g = 0, w = 0;
                    ASSERT_EQ(dos::read_file(from, buffer.data(), 64000, g), dos::kOk);
                    // At the end of the source g is 0, and a write of no bytes would cut the
                    // target at its position. The copy call has to leave the file alone there as
                    // well.
                    if (g) {
                        ASSERT_EQ(dos::write_file(to, buffer.data(), g, w), dos::kOk);
                    }
                    got = g;
                    written = w;
                }
                r.calls.emplace_back(got, written);
                r.got += got;
                r.written += written;
                // Fewer bytes than asked for means the end. A source of exactly 64000 bytes needs
                // one more call, which gets 0.
                if (got < 64000u * (copy ? pieces : 1)) break;
            }
            // A seek by 0 from the current position moves nothing and just reports where the
            // handle stands.
            ASSERT_EQ(dos::seek_file(from, 0, dos::kSeekCur, r.from_pos), dos::kOk);
            ASSERT_EQ(dos::seek_file(to, 0, dos::kSeekCur, r.to_pos), dos::kOk);
            dos::close_file(from);
            dos::close_file(to);
            std::string host_path;
            // The target may be on D, outside root_, so its host path is asked for and not put
            // together here.
            ASSERT_TRUE(dos::host_path(target, host_path));
            r.bytes = qdtest::read_file(host_path);
        }
        // With more pieces a call the same bytes arrive in fewer calls, so the other modes are
        // compared by their sums.
        EXPECT_EQ(by_copy[0].calls, by_read_write.calls);   // one piece a call: call for call
        for (const Result& r : by_copy) {
            EXPECT_EQ(r.got, by_read_write.got);
            EXPECT_EQ(r.written, by_read_write.written);
            EXPECT_EQ(r.from_pos, by_read_write.from_pos);
            EXPECT_EQ(r.to_pos, by_read_write.to_pos);
            EXPECT_EQ(r.bytes, by_read_write.bytes);
        }
        // Guards the reference itself. For the largest case 5 + 150000 - 10 = 149995; for the
        // empty source the ten bytes written first remain. The min keeps the unsigned subtraction
        // from wrapping if a start lies past the end.
        EXPECT_EQ(by_read_write.bytes.size(),
                  std::max<size_t>(10, c.to_at + c.size - std::min<size_t>(c.size, c.from_at)));
    }
    std::error_code ec;
    // Only the directory made by hand needs removing here. The error code form keeps a failed
    // removal from throwing.
    if (other_root != other.str()) fs::remove_all(other_root, ec);
}

TEST_F(FilesTest, CopyDataRefusesWhatReadAndWriteRefuse) {
    qdtest::write_file(root_.path() / "F.DAT", "abc");
    dos::Handle r = 0, w = 0;
    ASSERT_EQ(dos::open_file("F.DAT", dos::kRead | dos::kDenyNone, r), dos::kOk);
    ASSERT_EQ(dos::open_file("F.DAT", dos::kWrite | dos::kDenyNone, w), dos::kOk);
    char buf[16];
    // Each row has one thing wrong and the rest in order, so the expected error can have no other
    // cause.
    struct Case {
        dos::Handle from, to;
        void* buffer;
        uint16_t error;
    } cases[] = {
        {w, r, buf, dos::kAccessDenied},       // a source open for writing only
        {r, r, buf, dos::kAccessDenied},       // a target open for reading only
        {r, 999, buf, dos::kInvalidHandle},
        {0, w, buf, dos::kInvalidHandle},
        {r, w, nullptr, dos::kInvalidData},
    };
    for (const Case& c : cases) {
        // Both counts start at 7 to show that a refused call sets them to 0 itself, so a caller
        // never adds up leftovers.
        uint32_t got = 7, written = 7;
        EXPECT_EQ(dos::copy_file_data(c.from, c.to, c.buffer, sizeof buf, 3, got, written), c.error);
        EXPECT_EQ(got, 0);
        EXPECT_EQ(written, 0);
    }
    EXPECT_EQ(host("F.DAT"), "abc");
    dos::close_file(r);
    dos::close_file(w);
}

// Three files are written: one closed, one marked as scratch, one still open. The rising flush
// count then shows which operations force written data to the disk.
TEST_F(FilesTest, WrittenFilesAreFlushedBeforeARename) {
    dos::Handle kept = 0, scratch = 0, open = 0;
    ASSERT_EQ(dos::create_file("KEPT.DAT", 0, kept), dos::kOk);
    put(kept, "kept");
    dos::close_file(kept);
    ASSERT_EQ(dos::create_file("RUN.TMP", 0, scratch), dos::kOk);
    // The mark is given to the open handle but outlasts the close and a new name: RUN2.TMP is
    // still treated as scratch further down.
    dos::mark_scratch(scratch);
    put(scratch, "run");
    dos::close_file(scratch);
    ASSERT_EQ(dos::create_file("OPEN.DAT", 0, open), dos::kOk);
    put(open, "open");

    // The counter is not reset for a test, so only differences from this value are checked.
    uint32_t before = dos::detail::flush_count();
    ASSERT_EQ(dos::rename_file("KEPT.DAT", "KEPT2.DAT"), dos::kOk);
    // Two and not three: RUN.TMP was written as well, but as scratch it is left out.
    EXPECT_EQ(dos::detail::flush_count() - before, 2u);  // KEPT (reopened) and OPEN (by its handle)
    // Nothing written since: the next rename flushes nothing.
    ASSERT_EQ(dos::replace_file("KEPT2.DAT", "KEPT3.DAT"), dos::kOk);
    EXPECT_EQ(dos::detail::flush_count() - before, 2u);
    put(open, "more");
    // A replace is a commit point even with a scratch source: the count goes up by one here, while
    // the plain rename of the same file below leaves it alone.
    ASSERT_EQ(dos::replace_file("RUN.TMP", "RUN2.TMP"), dos::kOk);
    EXPECT_EQ(dos::detail::flush_count() - before, 3u);
    // A scratch file taking a new name commits nothing: no flush, even of
    // what was written meanwhile; the next real commit point flushes it.
    put(open, "again");
    ASSERT_EQ(dos::rename_file("RUN2.TMP", "RUN3.TMP"), dos::kOk);
    EXPECT_EQ(dos::detail::flush_count() - before, 3u);
    // "again" was written before the scratch rename and is still waiting, so this rename accounts
    // for the fourth flush.
    ASSERT_EQ(dos::rename_file("KEPT3.DAT", "KEPT4.DAT"), dos::kOk);
    EXPECT_EQ(dos::detail::flush_count() - before, 4u);
    dos::close_file(open);
}

// 4400h: a file tells its drive and whether it was written; a standard
// handle is a device unless the host redirected it to a file.
TEST_F(FilesTest, DeviceInformationTellsFilesFromDevices) {
    dos::Handle h = 0;
    ASSERT_EQ(dos::create_file("INFO.DAT", 0, h), dos::kOk);
    uint16_t info = 0;
    ASSERT_EQ(dos::get_device_info(h, info), dos::kOk);
    EXPECT_EQ(info, dos::current_drive());   // a create counts as written
    dos::close_file(h);
    ASSERT_EQ(dos::open_file("INFO.DAT", dos::kRead | dos::kDenyNone, h), dos::kOk);
    ASSERT_EQ(dos::get_device_info(h, info), dos::kOk);
    EXPECT_EQ(info, 0x40 | dos::current_drive());
    dos::close_file(h);
    EXPECT_EQ(dos::get_device_info(h, info), dos::kInvalidHandle);

    // Standard handle 3 (the auxiliary device) as the host gives it: a file, then a pipe.
    const int saved = ::dup(3);
    const int file = ::open((root_.path() / "AUX.OUT").c_str(), O_RDWR | O_CREAT, 0644);
    int pipe_ends[2];
    ASSERT_GE(file, 0);
    ASSERT_EQ(::pipe(pipe_ends), 0);
    ASSERT_EQ(::dup2(file, 3), 3);
    ASSERT_EQ(dos::get_device_info(3, info), dos::kOk);
    EXPECT_EQ(info & 0x80, 0);
    ASSERT_EQ(::dup2(pipe_ends[1], 3), 3);
    ASSERT_EQ(dos::get_device_info(3, info), dos::kOk);
    EXPECT_EQ(info & 0x80, 0x80);
    if (saved >= 0) {
        ::dup2(saved, 3);
        ::close(saved);
    } else {
        ::close(3);
    }
    for (int fd : {file, pipe_ends[0], pipe_ends[1]}) ::close(fd);
}

// A deleted scratch file is forgotten: a file that gets its inode number
// next is flushed at its rename like any other.
TEST_F(FilesTest, AFileTakingADeletedScratchFilesNumberIsFlushed) {
    dos::Handle h = 0;
    ASSERT_EQ(dos::create_new_file("RUN00", 0, h), dos::kOk);
    dos::mark_scratch(h);
    put(h, "run");
    dos::close_file(h);
    struct stat run {};
    ASSERT_EQ(::stat((root_.path() / "RUN00").c_str(), &run), 0);
    ASSERT_EQ(dos::delete_file("RUN00"), dos::kOk);
    EXPECT_FALSE(dos::detail::is_scratch(run.st_dev, run.st_ino));
    ASSERT_EQ(dos::create_new_file("LIST.NEW", 0, h), dos::kOk);
    put(h, "list");
    dos::close_file(h);
    struct stat list {};
    ASSERT_EQ(::stat((root_.path() / "LIST.NEW").c_str(), &list), 0);
    if (list.st_ino != run.st_ino) GTEST_SKIP() << "the file system gave the new file another number";
    uint32_t before = dos::detail::flush_count();
    ASSERT_EQ(dos::rename_file("LIST.NEW", "LIST.DAT"), dos::kOk);
    EXPECT_EQ(dos::detail::flush_count() - before, 1u);
}

// Runs the file calls in a separate helper program, for cases that kill the process or need a disk
// of their own. A test sends one command line at a time and compares the reply, while root_ still
// gives it a view of the files.
class HelperTest : public FilesTest {
protected:
    static std::string helper() { return qdtest::binary_path("tests/platform/platform_helper_files"); }
};

TEST_F(HelperTest, KillHookEndsTheProcessBeforeTheChosenOperation) {
    ChildProcess child;
    // The drive and the operation to die at are passed in the environment, so they are in place
    // before the helper's first file call.
    ASSERT_TRUE(child.start({helper()}, {"QDPC_DRIVES=C=" + root_.str(), "QDPC_KILL_AT_FILE_OP=3"}));
    EXPECT_EQ(child.ask("create C:\\K.DAT"), "0 0 5");   // operation 1
    EXPECT_EQ(child.ask("write 5 one"), "0 3");          // operation 2
    // An empty reply means that the process was gone before it could answer.
    EXPECT_EQ(child.ask("write 5 two"), "");             // operation 3: killed first
    int status = child.finish();
    // SIGKILL cannot be caught, so no exit code of the helper runs and the file is left as a
    // sudden stop would leave it.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    // The first write is there and nothing of the second, so the hook acts before its operation
    // and not after it.
    EXPECT_EQ(host("K.DAT"), "one");
}

// A real small or read-only disk: a tmpfs in a mount namespace of its own
// (needs root; skipped elsewhere).
bool start_on_tmpfs(ChildProcess& child, const fs::path& mount, const std::string& then,
                    const std::string& helper) {
    // After -c the shell takes the next two arguments as $0 and $1, here the mount point and the
    // helper. The text in then must be empty or end with a semicolon. exec puts the helper in the
    // shell's place, so it inherits the pipes. If the mount fails, the script exits with 9 and the
    // first question gets an empty reply, which the tests turn into a skip.
    std::string script = "mount -t tmpfs -o size=32k tmpfs \"$0\" || exit 9; " + then + " exec \"$1\"";
    return child.start({"/usr/bin/unshare", "-m", "/bin/sh", "-c", script, mount.string(), helper},
                       {"QDPC_DRIVES=C=" + mount.string()});
}

TEST_F(HelperTest, FullDiskGivesShortCount) {
    if (::geteuid() != 0 || !fs::exists("/usr/bin/unshare")) GTEST_SKIP() << "needs root and unshare";
    fs::create_directories(root_.path() / "mnt");
    ChildProcess child;
    ASSERT_TRUE(start_on_tmpfs(child, root_.path() / "mnt", "", helper()));
    std::string created = child.ask("create C:\\BIG.DAT");
    if (created.empty()) GTEST_SKIP() << "no mount namespace here";
    ASSERT_EQ(created, "0 0 5");
    // The disk holds 32k at most, so 60000 bytes can never fit and the write has to stop part way.
    std::string first = child.ask("write 5 #60000");
    unsigned e = 99, n = 0;
    ASSERT_EQ(std::sscanf(first.c_str(), "%u %u", &e, &n), 2) << first;
    EXPECT_EQ(e, 0u);  // as DOS: success, fewer bytes
    EXPECT_GT(n, 0u);
    EXPECT_LT(n, 60000u);
    // With the disk full, even a small write succeeds with a count of 0. The count is the caller's
    // only sign of it.
    EXPECT_EQ(child.ask("write 5 #1000"), "0 0");
    EXPECT_EQ(child.ask("close 5"), "0");
    EXPECT_EQ(child.ask("free"), "0");
}

TEST_F(HelperTest, WriteProtectedDiskRaisesCriticalError) {
    if (::geteuid() != 0 || !fs::exists("/usr/bin/unshare")) GTEST_SKIP() << "needs root and unshare";
    fs::create_directories(root_.path() / "mnt");
    ChildProcess child;
    // OLD.DAT has to be written before the remount, since nothing can be created afterwards. The
    // delete and the opens need a file that exists.
    ASSERT_TRUE(start_on_tmpfs(child, root_.path() / "mnt",
                               "echo x > \"$0/OLD.DAT\" && mount -o remount,ro \"$0\" || exit 9;", helper()));
    std::string created = child.ask("create C:\\NEW.DAT");
    if (created.empty()) GTEST_SKIP() << "no mount namespace here";
    // Drive C (2), writing, data area, Fail: the call fails with 83.
    EXPECT_EQ(created, "83 83 0 criterr 3f02 0000");
    EXPECT_EQ(child.ask("delete C:\\OLD.DAT"), "83 83 criterr 3f02 0000");
    // Asking for write access is enough: the error comes at the open, before any byte is written.
    EXPECT_EQ(child.ask("open C:\\OLD.DAT 12"), "83 83 0 criterr 3f02 0000");
    EXPECT_EQ(child.ask("open C:\\OLD.DAT 40"), "0 0 5");  // reading is fine
}

}  // namespace
