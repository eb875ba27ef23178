// The kit's record files: the writers of the word file, the printer strings
// and a new index list's files against bytes made by hand, the control-record
// template, and the built kit directory holding them all.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/frame_state.h"
#include "setup/index_files.h"
#include "setup/printer_file.h"
#include "store/control_record.h"
#include "store/users_file.h"
#include "testkit/machine.h"
#include "testkit/temp_dir.h"
#include "tools/installation.h"
#include "tools/kit_records.h"
#include "wordlist/records.h"
#include "wordlist/word_file_writer.h"

namespace qd::tools {
namespace {

// Compares what the record writers produce with bytes made by hand, then reads some of it back
// through the matching readers. The word, printer and index-file tests work on encoders in memory,
// two of them also writing to a temporary drive C:. The last two tests look at the finished
// material: the control-record template must hold usable settings, and the built kit directory
// must hold the same bytes the generating code gives now. A word record, checked first, is a
// length byte, the word and its count with the high byte first, so 0x1234 is stored as 12 34.
TEST(WordFileWriter, RecordBytes) {
    std::string out;
    ASSERT_TRUE(wordlist::encode_word_record("haus", 0x1234, out));
    ASSERT_TRUE(wordlist::encode_word_record("", 7, out));
    ASSERT_TRUE(wordlist::encode_word_record(std::string(20, 'w'), 0xFFFF, out));
    EXPECT_EQ(out, std::string("\x04") + "haus" + "\x12\x34" + std::string(1, '\0') + std::string(1, '\0') +
                       "\x07" + "\x14" + std::string(20, 'w') + "\xFF\xFF");
    std::string before = out;
    EXPECT_FALSE(wordlist::encode_word_record(std::string(21, 'w'), 1, out));
    EXPECT_FALSE(wordlist::encode_word_record(std::string("a\0b", 3), 1, out));
    EXPECT_EQ(out, before);
}

TEST(WordFileWriter, FileReadsBackThroughTheWordListReader) {
    qdtest::TempDir root;
    qdtest::start_machine(root);
    std::vector<std::pair<std::string, uint16_t>> words;
    // The largest count is 4999 * 13 = 64987, which still fits 16 bits, so no count wraps.
    for (int i = 0; i < 5000; ++i) words.emplace_back("wort" + std::to_string(i), static_cast<uint16_t>(i * 13));
    ASSERT_EQ(wordlist::write_word_file("C:\\qlista", words), 0);
    std::string bytes = qdtest::read_file(root.path() / "qlista");
    wordlist::MemorySource src(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    wordlist::RecordReader reader(src);
    wordlist::WordRecord rec;
    size_t n = 0;
    while (reader.next(rec) == wordlist::ReadResult::kRecord) {
        // Stops before words[n] is read past its end if the reader gives too many records; the
        // check after the loop catches too few.
        ASSERT_LT(n, words.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec.word), rec.length), words[n].first);
        EXPECT_EQ(rec.count, words[n].second);
        ++n;
    }
    EXPECT_EQ(n, words.size());
    // A word that cannot be stored: nothing is created.
    EXPECT_EQ(wordlist::write_word_file("C:\\BAD", {{std::string(21, 'x'), 1}}), dos::kInvalidData);
    EXPECT_FALSE(std::filesystem::exists(root.path() / "BAD"));
}

TEST(PrinterFile, Bytes) {
    std::string b;
    // Two empty strings are just their two zero length bytes.
    ASSERT_TRUE(qd::setup::encode_printer_file({}, b));
    EXPECT_EQ(b, std::string(2, '\0'));
    // The escape character and the "E" are separate literals because E is a hex digit and would be
    // taken into the escape.
    ASSERT_TRUE(qd::setup::encode_printer_file({"\x1B" "E", "\\"}, b));
    EXPECT_EQ(b, std::string("\x02\x1B" "E\x01\\"));
    qd::setup::PrinterStrings s;
    // Bytes after the second string are ignored.
    ASSERT_TRUE(qd::setup::decode_printer_file(b + "rest", s));
    EXPECT_EQ(s.first, "\x1B" "E");
    EXPECT_EQ(s.second, "\\");
    EXPECT_FALSE(qd::setup::encode_printer_file({std::string(256, 'x'), ""}, b));
    // In order: no bytes at all, a first length with no second, a length of 2 with one byte behind
    // it, and an empty first string followed by a length of 3 with two bytes. The last needs its
    // size given, since it starts with a zero byte.
    for (std::string bad : {std::string(), std::string(1, '\0'), std::string("\x02x"), std::string("\x00\x03xy", 4)})
        EXPECT_FALSE(qd::setup::decode_printer_file(bad, s)) << bad.size();
}

TEST(NewIndexFiles, BytesAndOrder) {
    std::vector<qd::setup::NewIndexFile> files = qd::setup::new_index_files();
    std::vector<std::string> names;
    for (const auto& f : files) names.emplace_back(f.name);
    // The order is part of the check, and the numbered checks below rely on it: files[2] to
    // files[4] are qd10, qd11 and qd14.
    EXPECT_EQ(names, (std::vector<std::string>{"qdd1.qdx", "qd0.qdx", "qd10.qdx", "qd11.qdx", "qd14.qdx",
                                               "qd2.qdx", "qd3.qdx", "qdi1.qdx", "qd4.qdx"}));
    std::string qdd1;
    // 2600 pairs make a file of 5200 bytes.
    for (int i = 0; i < 2600; ++i) qdd1 += "\x14\x50";
    EXPECT_EQ(files[0].bytes, qdd1);
    EXPECT_EQ(files[1].bytes, "\x0A\x28");
    for (int i = 2; i <= 4; ++i) EXPECT_EQ(files[i].bytes, "\r\n");
    EXPECT_EQ(files[5].bytes, "\x01\x01\x01\x01");
    EXPECT_EQ(files[6].bytes, "\x01\x02\x01\x02");
    EXPECT_EQ(files[7].bytes, "\x01\x02\x01\x02");
    EXPECT_EQ(files[8].bytes, std::string(1, '\0'));

    qdtest::TempDir root;
    qdtest::start_machine(root);
    FrameState fs;
    ASSERT_EQ(qd::setup::write_new_index_files(fs, "C:\\"), qd::kStatusOk);
    for (const auto& f : files) EXPECT_EQ(qdtest::read_file(root.path() / std::string(f.name)), f.bytes);
}

TEST(Template, ControlRecord) {
    using store::Cw;
    store::ControlRecord rec = template_control_record();
    EXPECT_TRUE(store::release_supported(rec));
    EXPECT_GE(store::cr_get(rec, Cw::rel_no), 2);
    EXPECT_EQ(store::cr_get(rec, Cw::fil_exist), 0);
    EXPECT_EQ(store::cr_get(rec, Cw::files_removed), 0);
    for (uint8_t k : {'j', 'J'}) EXPECT_TRUE(store::cr_is_yes(rec, k));
    for (uint8_t k : {'n', 'N'}) EXPECT_TRUE(store::cr_is_no(rec, k));
    EXPECT_FALSE(store::cr_is_yes(rec, 'n'));
    uint16_t cw = store::cr_get(rec, Cw::control_word);
    // Both bits must be set; a plain test for non-zero would pass with one of them.
    EXPECT_EQ(cw & (store::kCwCriticalErrorHandler | store::kCwBreakHandler),
              store::kCwCriticalErrorHandler | store::kCwBreakHandler);
    EXPECT_EQ(cw & store::kCwNetworkMode, 0);
    // Normal and highlighted text differ, and neither is invisible.
    uint8_t normal = store::cr_low(rec, Cw::color1), high = store::cr_high(rec, Cw::color1);
    EXPECT_NE(normal, high);
    // A colour byte holds two 4-bit halves; equal halves, as in 0x77, would draw text in its own
    // background colour.
    EXPECT_NE(normal >> 4, normal & 15);
    EXPECT_NE(high >> 4, high & 15);
    uint16_t mem = store::cr_get(rec, Cw::memsiz);
    // Allows 16, 20, 24 and so on up to 64.
    EXPECT_TRUE(mem >= 16 && mem <= 64 && mem % 4 == 0);
    uint16_t width = store::cr_get(rec, Cw::wordwrap);
    EXPECT_TRUE(width >= 80 && width <= 255);
    uint16_t mode = store::cr_get(rec, Cw::dispmode);
    EXPECT_TRUE(mode >= 1 && mode <= 3);
    EXPECT_EQ(store::cr_get(rec, Cw::wpused), 1);
    EXPECT_NE(store::cr_low(rec, Cw::parenchr), store::cr_high(rec, Cw::parenchr));
    // Special characters are numbered from 1, so the last number is the count itself.
    for (size_t k = 1; k <= store::kSpecialCharCount; ++k) EXPECT_EQ(store::cr_special_char(rec, k), 0);
}

TEST(Kit, HoldsEveryFileAnInstallationNeeds) {
    std::filesystem::path kit = QD_KIT_DIR;
    for (const std::string& name : required_kit_files())
        EXPECT_TRUE(std::filesystem::is_regular_file(kit / name)) << name;
    // Compares the files on disk with what the code generates now, so a kit built before a change
    // to the records fails here.
    for (const KitFile& f : kit_record_files()) EXPECT_EQ(qdtest::read_file(kit / f.name), f.bytes) << f.name;

    store::ControlRecord rec = template_control_record();
    EXPECT_EQ(qdtest::read_file(kit / "qds1.qdx"), std::string(rec.bytes.begin(), rec.bytes.end()));
    EXPECT_EQ(qdtest::read_file(kit / "qd7a.qdx"), "");
    EXPECT_EQ(qdtest::read_file(kit / "qd13.qdx"), "");
    // The same two zero bytes that the printer encoder gives for two empty strings.
    EXPECT_EQ(qdtest::read_file(kit / "qdprt.qdx"), std::string(2, '\0'));

    store::UsersFile users;
    ASSERT_TRUE(store::decode_users_file(qdtest::read_file(kit / "qd12.qdx"), users));
    EXPECT_EQ(users.administrator, "default operator");
    ASSERT_EQ(users.users.size(), 1u);
    EXPECT_EQ(users.users[0].name, "default operator");
    EXPECT_EQ(users.users[0].groups, std::vector<uint8_t>{1});
    EXPECT_EQ(users.groups, std::vector<std::string>{"Alle"});
}

}  // namespace
}  // namespace qd::tools
