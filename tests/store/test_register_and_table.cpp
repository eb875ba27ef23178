// The file register's records and the directory table's entries against
// bytes made by hand, and both written and read back as real files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/frame_state.h"
#include "store/directory_table.h"
#include "store/file_register.h"
#include "testkit/machine.h"
#include "testkit/temp_dir.h"

namespace qd::store {
namespace {

// Built from the iterator range, so the zero bytes in a record are kept.
std::string bytes_of(const RegisterBytes& b) { return std::string(b.begin(), b.end()); }

TEST(FileRegister, RecordBytes) {
    RegisterRecord rec;
    rec.name = "BRIEF01.TXT";
    rec.kept = {0xA1, 0xB2, 0xC3, 0xD4};
    rec.directory = 0x1234;
    rec.kept_last = 0x7E;
    RegisterBytes out;
    ASSERT_TRUE(encode_register_record(rec, out));
    // The 21 bytes are the length (0Bh = 11), the name padded with zeros to 13 bytes, four kept
    // bytes from 14, the directory at 18 with its low byte first (1234h as 34 12) and the last
    // kept byte at 20. The length has a literal of its own because \x0B directly followed by the B
    // of BRIEF would be read as one longer hex escape.
    std::string want = std::string("\x0B") + "BRIEF01.TXT" + std::string(2, '\0') +
                       "\xA1\xB2\xC3\xD4" + "\x34\x12" + "\x7E";
    EXPECT_EQ(bytes_of(out), want);

    RegisterRecord back = decode_register_record(out);
    EXPECT_EQ(back.name, rec.name);
    EXPECT_EQ(back.kept, rec.kept);
    EXPECT_EQ(back.directory, rec.directory);
    EXPECT_EQ(back.kept_last, rec.kept_last);
}

TEST(FileRegister, NameLimitsAndRemovalMark) {
    RegisterRecord rec;
    RegisterBytes out;
    // Thirteen characters fill the name field exactly. A fourteenth would run into the kept bytes,
    // so the encoder answers false instead of cutting the name.
    rec.name = std::string(13, 'N');
    EXPECT_TRUE(encode_register_record(rec, out));
    EXPECT_EQ(out[0], 13);
    rec.name = std::string(14, 'N');
    EXPECT_FALSE(encode_register_record(rec, out));

    // A removed file: length byte 0, its other bytes kept.
    RegisterBytes removed{};
    removed[1] = 'X';
    // Byte 18 is the low byte of the directory and byte 19 stays 0, so the directory still reads
    // as 5 although the record counts as removed.
    removed[18] = 0x05;
    RegisterRecord r = decode_register_record(removed);
    EXPECT_TRUE(r.removed());
    EXPECT_EQ(r.directory, 5);

    // A damaged length byte never reaches past the record's own bytes.
    RegisterBytes damaged;
    damaged.fill('Z');
    damaged[0] = 0xFF;
    EXPECT_EQ(decode_register_record(damaged).name, std::string(13, 'Z'));
}

TEST(FileRegister, RecordAtAndStoredNameLength) {
    // Two whole records and three bytes of a third; record 2's length byte damaged.
    std::string bytes(2 * 21 + 3, '\0');
    // Records count from 1 and record k starts at (k - 1) * 21, so the length bytes lie at 0, 21
    // and 42. Record 3 would need bytes 42 to 62, but the string ends after 45.
    bytes[0] = 4;
    bytes[21] = static_cast<char>(0xC8);
    bytes[42] = 7;
    struct Case {
        uint16_t k;
        bool whole;
        uint8_t length;
    } cases[] = {{0, false, 0}, {1, true, 4}, {2, true, 0xC8}, {3, false, 0}, {0xFFFF, false, 0}};
    for (const Case& c : cases) {
        RegisterBytes rec;
        rec.fill(0xEE);
        ASSERT_EQ(register_record_at(bytes, c.k, rec), c.whole) << c.k;
        if (c.whole) EXPECT_EQ(stored_name_length(rec), c.length) << c.k;
        else EXPECT_EQ(rec[0], 0xEE) << "record " << c.k << " was written though the bytes do not hold it";
    }
}

// The smallest of three limits cuts the name: the length byte, the 13 bytes of the field, and the
// bytes given less the length byte itself. A length of 13 in 4 bytes gives "ABC", and with no
// bytes at all the name is empty.
TEST(FileRegister, StoredNameNeverPassesTheRecordOrTheBytesGiven) {
    std::string bytes = std::string("\x05") + "ABCDEFGHIJKLMNOPQRSTU";
    const auto* rec = reinterpret_cast<const uint8_t*>(bytes.data());
    struct Case {
        uint8_t length;
        size_t size;
        const char* name;
    } cases[] = {{5, 21, "ABCDE"}, {0, 21, ""},   {13, 21, "ABCDEFGHIJKLM"}, {14, 21, "ABCDEFGHIJKLM"},
                 {0xFF, 21, "ABCDEFGHIJKLM"},  {13, 14, "ABCDEFGHIJKLM"}, {13, 4, "ABC"}, {5, 0, ""}};
    for (const Case& c : cases) {
        // Written in place, so the string does not move and rec stays valid through the loop.
        bytes[0] = static_cast<char>(c.length);
        EXPECT_EQ(stored_name(rec, c.size), c.name) << int(c.length) << " in " << c.size;
    }
}

TEST(FileRegister, RunsOfRecordsAreReadWithinFilExistAndTheFile) {
    qdtest::TempDir root;
    qdtest::start_machine(root);
    FrameState fs;
    // Ten whole records (record k's name length is k) and half of an eleventh.
    std::string bytes;
    for (int k = 1; k <= 10; ++k) bytes += static_cast<char>(k) + std::string(20, static_cast<char>('@' + k));
    bytes += std::string(10, 'x');
    qdtest::write_file(root.path() / "qd3.qdx", bytes);
    const Status kShort = status_from_dos(dos::kReadFault);
    // A run must start at 1 or later, end within fil_exist and keep to kRegisterRecordsPerRead, or
    // it is refused with its buffer untouched. With 10 records, 3 from record 9 would reach record
    // 11 and are refused. With fil_exist 12, 4 from record 9 are allowed, but the file ends inside
    // record 11: two are whole and the status is the read fault.
    struct Case {
        uint16_t fil_exist, first;
        size_t count;
        Status status;
        size_t whole;
    } cases[] = {
        {10, 1, 10, kStatusOk, 10},     {10, 4, 3, kStatusOk, 3},         {12, 9, 4, kShort, 2},
        {10, 0, 1, kStatusReported, 0}, {10, 9, 3, kStatusReported, 0},  {10, 11, 1, kStatusReported, 0},
        {10, 5, 0, kStatusOk, 0},       {0xFFFF, 1, kRegisterRecordsPerRead + 1, kStatusReported, 0},
    };
    for (const Case& c : cases) {
        OpenRegister reg;
        ASSERT_EQ(open_register(fs, "C:\\", dos::kRead, c.fil_exist, reg), kStatusOk);
        std::vector<RegisterBytes> out(c.count);
        for (RegisterBytes& r : out) r.fill(0xEE);
        size_t whole = 99;
        EXPECT_EQ(read_register_records(fs, reg, c.first, out, whole), c.status) << c.first << "+" << c.count;
        EXPECT_EQ(whole, c.whole) << c.first << "+" << c.count;
        for (size_t i = 0; i < c.whole; ++i) EXPECT_EQ(stored_name_length(out[i]), c.first + i);
        if (c.status == kStatusReported && c.count > 0) {
            EXPECT_EQ(out[0][0], 0xEE) << "refused, yet read";
        }
        close_register(fs, reg);
    }
}

TEST(DirectoryTable, EntryBytesAndOffsets) {
    std::string table;
    uint16_t a = 99, b = 99;
    ASSERT_TRUE(append_directory_entry(table, "c:\\texte", "Briefe", a));
    ASSERT_TRUE(append_directory_entry(table, "d:\\", "", b));
    // The offset given back is the table's size before the append. The first entry takes 1 + 9 + 1
    // + 6 = 17 bytes, its path having gained a backslash, so the second starts at 17.
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 17);
    EXPECT_EQ(table, std::string("\x09") + "c:\\texte\\" + "\x06" + "Briefe" + "\x03" + "d:\\" +
                         std::string(1, '\0'));

    std::vector<DirectoryEntry> entries;
    ASSERT_TRUE(decode_directory_table(table, entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].path, "c:\\texte\\");
    EXPECT_EQ(entries[0].label, "Briefe");
    EXPECT_EQ(entries[1].offset, 17);
    EXPECT_EQ(entries[1].label, "");
}

TEST(DirectoryTable, PathRule) {
    struct Case { const char* given; const char* held; } cases[] = {
        {"c:", "c:"}, {"c:\\", "c:\\"}, {"c:\\a", "c:\\a\\"}, {"c:\\a\\", "c:\\a\\"}, {"ab", "ab"},
    };
    // Only c:\a gains a backslash. The two-character strings stay as given, drive or not, and a
    // path that already ends in a backslash gets no second one.
    for (const Case& c : cases) EXPECT_EQ(entry_path(c.given), c.held) << c.given;
}

TEST(DirectoryTable, Refusals) {
    std::string table;
    uint16_t off = 0;
    // An empty path cannot be stored, because a zero path length ends the table for the decoder.
    EXPECT_FALSE(append_directory_entry(table, "", "x", off));
    EXPECT_FALSE(append_directory_entry(table, "c:\\a", std::string(31, 'L'), off));
    EXPECT_FALSE(append_directory_entry(table, std::string(255, 'p'), "x", off));  // 256 with its '\'
    EXPECT_TRUE(table.empty());
    EXPECT_TRUE(append_directory_entry(table, "c:\\a", std::string(30, 'L'), off));

    // The last offset an entry may start at is FFA9h.
    std::string full(0xFFA9, 'x');
    EXPECT_TRUE(append_directory_entry(full, "c:\\a", "x", off));
    EXPECT_EQ(off, 0xFFA9);
    std::string past(0xFFAA, 'x');
    EXPECT_FALSE(append_directory_entry(past, "c:\\a", "x", off));
    EXPECT_EQ(past.size(), 0xFFAAu);
}

TEST(DirectoryTable, DecodeStopsAndDamage) {
    std::vector<DirectoryEntry> e;
    // A new index list's table: one zero byte, no entries.
    EXPECT_TRUE(decode_directory_table(std::string(1, '\0'), e));
    EXPECT_TRUE(e.empty());
    // A zero path length ends the table; what follows is not read.
    std::string t = std::string("\x03") + "c:\\" + "\x01" + "L" + std::string(1, '\0') + "\x7F";
    // Read as an entry, the 7Fh after the end mark would claim a path of 127 bytes and make the
    // decoding fail, so the true answer shows that it was not reached.
    EXPECT_TRUE(decode_directory_table(t, e));
    EXPECT_EQ(e.size(), 1u);
    // Entries that run past the end.
    for (std::string bad : {std::string("\x05") + "c:\\", std::string("\x03") + "c:\\",
                            std::string("\x03") + "c:\\" + "\x04" + "ab"}) {
        // Each is short in another place: a path of 5 with 3 bytes present, no label length after
        // the path, and a label of 4 with 2 bytes present.
        EXPECT_FALSE(decode_directory_table(bad, e)) << bad.size();
    }
}

TEST(RegisterFiles, WrittenAndReadBack) {
    qdtest::TempDir root;
    qdtest::start_machine(root);
    FrameState fs;
    std::vector<RegisterRecord> records;
    for (int i = 0; i < 3500; ++i) {   // more than one DOS write
        RegisterRecord r;
        r.name = "F" + std::to_string(i) + ".TXT";
        r.directory = static_cast<uint16_t>(i * 7);
        records.push_back(r);
    }
    ASSERT_EQ(write_file_register(fs, "C:\\", records), qd::kStatusOk);
    // 3500 * 21 = 73500 bytes exceed the 65535 that one DOS write can count, so the pieces must
    // join without a gap. The size also shows that the file holds nothing but records.
    EXPECT_EQ(std::filesystem::file_size(root.path() / "qd3.qdx"), 3500u * 21);
    std::vector<RegisterRecord> back;
    ASSERT_EQ(read_file_register(fs, "C:\\", 3500, back), qd::kStatusOk);
    ASSERT_EQ(back.size(), 3500u);
    EXPECT_EQ(back[3499].name, "F3499.TXT");
    EXPECT_EQ(back[3499].directory, 3499 * 7);
    // More records asked for than the file holds.
    EXPECT_NE(read_file_register(fs, "C:\\", 3501, back), qd::kStatusOk);

    std::string table;
    uint16_t off = 0;
    append_directory_entry(table, "c:\\texte\\", "Texte", off);
    // Written under "C:" and read under "C:\": both spellings must lead to the same file.
    ASSERT_EQ(write_directory_table(fs, "C:", table), qd::kStatusOk);
    std::string read_back;
    ASSERT_EQ(read_directory_table(fs, "C:\\", read_back), qd::kStatusOk);
    EXPECT_EQ(read_back, table);
    EXPECT_NE(read_directory_table(fs, "C:\\NIX\\", read_back), qd::kStatusOk);   // path not found
}

}  // namespace
}  // namespace qd::store
