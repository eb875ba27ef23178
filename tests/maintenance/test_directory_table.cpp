// The directory table's operations on real files: finding by path, the
// listing and showing of entries, replacing with re-pointing, the size
// limits, and the drive-letter rewrite.
#include <gtest/gtest.h>

#include "maintenance/directory_table.h"
#include "store/directory_table.h"
#include "maintenance/document_move.h"
#include "platform/dos.h"
#include "tests/maintenance/test_document_move_kit.h"

namespace {

using namespace doctest;
using namespace qd::maintenance;
using qd::store::DirectoryEntry;
using qd::store::kListPiece;
using qd::store::kNoEntry;
using qd::store::normalise_path;
using qd::store::path_key;

// A search compares path keys: case, a closing backslash and the characters . _ - do not count, so
// c:\d.o_c-s finds c:\docs\. The drive letter and the whole length do count, so d:\docs and c:\doc
// find nothing.
TEST_F(DocumentsTest, FindMatchesCaseTrailingBackslashAndDroppedCharacters) {
    // The last two entries share one path; a search has to give the earlier one, entry 2 with
    // label D.
    make_index({{"c:\\other\\", "O"}, {"C:\\Be-richt.E_1\\", "B"}, {"c:\\docs\\", "D"}, {"c:\\docs\\", "second"}}, {});
    struct Case {
        const char* typed;
        int entry;   // -1: none
    } cases[] = {
        {"c:\\docs\\", 2}, {"c:\\docs", 2}, {"C:\\DOCS", 2}, {"c:\\d.o_c-s", 2},
        {"c:\\bericht.e1", 1}, {"c:\\be-richt.e_1\\", 1}, {"c:\\doc", -1}, {"d:\\docs", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::string label;
        uint16_t found = find_entry(fs, ss.selected_path, c.typed, label);
        if (c.entry < 0) {
            EXPECT_EQ(found, kNoEntry);
        } else {
            EXPECT_EQ(found, offsets[c.entry]);
            EXPECT_EQ(label, std::vector<std::string>({"O", "B", "D"})[c.entry]);
        }
    }
    EXPECT_EQ(path_key("c:\\"), "c:");
    EXPECT_EQ(normalise_path("A:\\x~y!"), "a:\\xy");
}

TEST_F(DocumentsTest, TwoEntriesForOneDirectoryBothReplacedAndEveryFileRepointed) {
    // The numbers say which entry each of the six register records points to: records 0 and 3 to
    // the first, 2 and 4 to the third. Records 1 and 5 belong to another directory and must stay.
    make_index({{"c:\\docs\\", "Briefe"}, {"c:\\other\\", "O"}, {"C:\\DOCS", "Zweit"}}, {0, 1, 2, 0, 2, 1});
    const std::string before = table();
    const std::string reg_before = register_bytes();

    EXPECT_EQ(repoint_directory(fs, ss, "c:\\docs\\", "c:\\neu\\"), 2);

    std::string after = table();
    // Each replacement adds one entry at the end; the old ones keep their length.
    const std::string first = std::string(1, 7) + "c:\\neu\\" + "\x06" "Briefe";
    // An entry is a length byte with the path, then a length byte with the label: 1 + 7 + 1 + 6 =
    // 15 bytes for the first and 14 for this one.
    const std::string second = std::string(1, 7) + "c:\\neu\\" + "\x05" "Zweit";
    ASSERT_EQ(after.size(), before.size() + first.size() + second.size());
    EXPECT_EQ(after.substr(before.size()), first + second);
    EXPECT_TRUE(blank(entry_at(offsets[0])));
    EXPECT_TRUE(blank(entry_at(offsets[2])));
    EXPECT_EQ(entry_at(offsets[1]).path, "c:\\other\\");
    // A record holds the byte offset of its entry, so the first new entry is at the old table size
    // and the second 15 bytes later.
    uint16_t a = static_cast<uint16_t>(before.size()), b = static_cast<uint16_t>(before.size() + first.size());
    EXPECT_EQ(directories(), (std::vector<uint16_t>{a, offsets[1], b, a, b, offsets[1]}));
    // Only the directory word changed.
    std::string reg = register_bytes();
    for (size_t at = 0; at < reg.size(); ++at) {
        if (at % 21 != 18 && at % 21 != 19) {
            ASSERT_EQ(reg[at], reg_before[at]) << at;
        }
    }
    EXPECT_TRUE(records_point_to_live_entries());
}

TEST_F(DocumentsTest, ATargetThatComparesEqualToTheSourceIsReplacedOnce) {
    make_index({{"c:\\ab\\", "L1"}, {"c:\\ab\\", "L2"}}, {0, 1});
    size_t size = table().size();
    EXPECT_EQ(repoint_directory(fs, ss, "c:\\ab\\", "c:\\a-b\\"), 2);
    auto es = entries();
    ASSERT_EQ(es.size(), 4u);
    EXPECT_TRUE(blank(es[0]) && blank(es[1]));
    EXPECT_EQ(es[2].path, "c:\\a-b\\");
    EXPECT_EQ(es[3].label, "L2");
    EXPECT_EQ(table().size(), size + 2 * (1 + 7 + 1 + 2));
    EXPECT_TRUE(records_point_to_live_entries());
}

TEST_F(DocumentsTest, AFullTableRefusesAndChangesNothing) {
    make_index({{"c:\\docs\\", "D"}}, {0, 0});
    write_record(0xFFAA);
    const std::string before = table(), reg = register_bytes();
    uint16_t n = 0;
    EXPECT_NE(replace_entry(fs, ss.selected_path, 0xFFAA, offsets[0], "c:\\neu", "D", n), qd::kStatusOk);
    EXPECT_EQ(repoint_directory(fs, ss, "c:\\docs", "c:\\neu"), 0);
    EXPECT_EQ(table(), before);
    EXPECT_EQ(register_bytes(), reg);

    // An entry that would end past offset FFFFh has no 16-bit offset either.
    write_record(0);
    std::string big = table_of({{"c:\\docs\\", "D"}});
    big += std::string(0xFFF8 - big.size(), '\0');
    table(big);
    EXPECT_NE(append_entry(fs, ss.selected_path, 0, "c:\\neu\\", "D", n), qd::kStatusOk);   // would end at 10001h
    EXPECT_TRUE(table() == big);
    EXPECT_EQ(append_entry(fs, ss.selected_path, 0, "c:\\n", "D", n), qd::kStatusOk);   // 8 bytes, the last at FFFFh
    EXPECT_EQ(n, 0xFFF8);
    EXPECT_EQ(table().size(), 0x10000u);
}

TEST_F(DocumentsTest, ListingSkipsEmptyLabelsAndShowWalksPastBlankedEntries) {
    // Entries 1 and 3 blanked, entry 2 without a label (not listed).
    make_index({{"c:\\a\\", "A"}, {"     ", "  "}, {"c:\\b\\", ""}, {"c:\\c\\", "C"}, {"      ", " "}}, {});
    EntryList list;
    ASSERT_EQ(list_entries(fs, ss.selected_path, list), qd::kStatusOk);
    // A label of spaces still has a length above zero, so blanked entries stay in the list; only
    // the zero length of entry 2 drops out. Positions 0 to 3 of the list are therefore entries 0,
    // 1, 3 and 4.
    EXPECT_EQ(list.paths, (std::vector<uint16_t>{offsets[0], offsets[1], offsets[3], offsets[4]}));
    EXPECT_EQ(list.labels[2], offsets[3] + 1 + 5);
    DirectoryEntry e;
    size_t i = list.last();
    // show_entry moves the index it is given: the last position, 3, is blank, so it steps back to
    // 2.
    ASSERT_TRUE(show_entry(fs, list, i, false, e));   // the last that is not blanked
    EXPECT_EQ(e.path, "c:\\c\\");
    EXPECT_EQ(i, 2u);
    i = 1;
    ASSERT_TRUE(show_entry(fs, list, i, false, e));   // backward past a blank
    EXPECT_EQ(e.label, "A");
    i = 1;
    ASSERT_TRUE(show_entry(fs, list, i, true, e));    // forward past a blank
    EXPECT_EQ(e.label, "C");
    i = 3;
    ASSERT_TRUE(show_entry(fs, list, i, true, e));    // forward past the end wraps
    EXPECT_EQ(e.label, "A");
    EXPECT_EQ(e.offset, offsets[0]);
    close_entry_list(fs, list);

    table(table_of({{"   ", "x"}, {"  ", "y"}}));
    ASSERT_EQ(list_entries(fs, ss.selected_path, list), qd::kStatusOk);
    i = 0;
    EXPECT_FALSE(show_entry(fs, list, i, true, e));    // all blanked: one round, nothing
    close_entry_list(fs, list);

    // An empty table, a length byte with no path behind it and a path with no label all give
    // nothing to list; the list is closed after that result as well.
    for (const std::string& tiny : {std::string(), std::string(1, '\x05'), std::string("\x03" "c:\\", 4)}) {
        table(tiny);
        EXPECT_EQ(list_entries(fs, ss.selected_path, list), kNothingToList) << tiny.size();
        close_entry_list(fs, list);
    }
}

// Tables much larger than a piece, with entries of every length, read as a
// whole-file decoder reads them.
TEST_F(DocumentsTest, PiecesCarryEntriesAcrossTheirEnds) {
    std::vector<Entry> es;
    // Paths run from 4 to 253 characters and labels from 0 to 30, so piece ends are not tied to
    // entry ends. Each 31st entry has no label and stays out of the list.
    for (int k = 0; es.size() < 400; ++k) {
        std::string p = "c:\\" + std::string(static_cast<size_t>(k * 37 % 250), static_cast<char>('a' + k % 26)) + "\\";
        es.push_back({p.substr(0, 255), std::string(static_cast<size_t>(k % 31), 'L')});
    }
    make_index(es, {});
    uint32_t size = 0;
    ASSERT_TRUE(table_size(fs, ss.selected_path, size));
    // Above three pieces the reader has to join entries cut by a piece end; below FFFFh each
    // offset still fits in 16 bits.
    ASSERT_GT(size, 3 * kListPiece);
    ASSERT_LT(size, 0xFFFFu);
    EntryList list;
    ASSERT_EQ(list_entries(fs, ss.selected_path, list), qd::kStatusOk);
    std::vector<uint16_t> want;
    for (size_t k = 0; k < es.size(); ++k)
        if (!es[k].label.empty()) want.push_back(offsets[k]);
    EXPECT_EQ(list.paths, want);
    close_entry_list(fs, list);
    for (size_t k : {size_t(1), size_t(57), size_t(398), size_t(399)}) {
        std::string label;
        std::string typed = es[k].path;
        // The first entry with the same key: paths repeat every 26 * x.
        uint16_t found = find_entry(fs, ss.selected_path, typed, label);
        size_t first = 0;
        while (path_key(es[first].path) != path_key(typed)) ++first;
        EXPECT_EQ(found, offsets[first]) << k;
        // With a start offset the search begins at that entry itself, so it returns entry k even
        // if an earlier one has the same key.
        EXPECT_EQ(find_entry(fs, ss.selected_path, typed, label, static_cast<uint32_t>(offsets[k])), offsets[k]);
    }
}

TEST_F(DocumentsTest, RepointingEndsQuietlyAtAShortRecord) {
    make_index({{"c:\\docs\\", "D"}}, std::vector<int>(1500, 0));
    // The tail's bytes 18 and 19 are zero, the very value being replaced, so reading it as a
    // record would change it and fail the last check.
    std::string reg = register_bytes() + std::string(20, '\0');   // 20 bytes: no record
    reg[18 + 21 * 700] = 9;   // one record elsewhere
    reg[19 + 21 * 700] = 0;
    register_bytes(reg);
    // The new offset comes before the old one: records holding 0 get 1234h, and record 700 with 9
    // stays.
    ASSERT_EQ(repoint_files(fs, ss.selected_path, 0x1234, 0), qd::kStatusOk);
    std::vector<uint16_t> d = directories();
    ASSERT_EQ(d.size(), 1500u);
    for (size_t k = 0; k < d.size(); ++k) EXPECT_EQ(d[k], k == 700 ? 9 : 0x1234) << k;
    EXPECT_EQ(register_bytes().size(), reg.size());
    EXPECT_EQ(register_bytes().substr(1500 * 21), std::string(20, '\0'));
}

TEST_F(DocumentsTest, DriveLetterRewriteKeepsBlanksAndTheFileTime) {
    make_index({{"c:\\docs\\", "D"}, {"     ", "   "}, {"d:\\x\\", ""}, {"c:", "r"}}, {});
    std::string t = table() + std::string(1, '\0') + "\x05" "trail";   // a zero length ends the table
    table(t);
    ASSERT_TRUE(qdtest::set_dos_time("C:\\QD\\QD4.QDX", 0x6123, 0x5A42));
    ASSERT_EQ(rewrite_drive_letters(fs, ss.selected_path, 'E'), qd::kStatusOk);
    // Only the letter before the colon changes, even in the bare c: path; a path of spaces is not
    // touched. The zero length byte is kept and what follows it is dropped.
    EXPECT_EQ(table(), table_of({{"E:\\docs\\", "D"}, {"     ", "   "}, {"E:\\x\\", ""}, {"E:", "r"}}) + std::string(1, '\0'));
    EXPECT_FALSE(fsys::exists(qd_dir() / "qd4tmp.qdx"));
    dos::Handle h = 0;
    uint16_t time = 0, date = 0;
    ASSERT_EQ(dos::open_file("C:\\QD\\QD4.QDX", dos::kRead, h), 0);
    dos::get_file_time(h, time, date);
    dos::close_file(h);
    EXPECT_EQ(time, 0x6123);
    EXPECT_EQ(date, 0x5A42);
}

TEST_F(DocumentsTest, DriveLetterRewriteRefusedWhileTheTableIsHeldOpen) {
    make_index({{"c:\\docs\\", "D"}}, {});
    const std::string before = table();
    dos::Handle other = 0;
    // Even a handle that denies nothing to others blocks the rewrite, which has to leave the table
    // as it was and no temporary file.
    ASSERT_EQ(dos::open_file("C:\\QD\\QD4.QDX", dos::kRead | dos::kDenyNone, other), 0);
    EXPECT_NE(rewrite_drive_letters(fs, ss.selected_path, 'E'), qd::kStatusOk);
    dos::close_file(other);
    EXPECT_EQ(table(), before);
    EXPECT_FALSE(fsys::exists(qd_dir() / "qd4tmp.qdx"));
    // A missing table is reported and nothing is created.
    EXPECT_NE(rewrite_drive_letters(fs, "c:\\nix\\", 'E'), qd::kStatusOk);
    EXPECT_FALSE(fsys::exists(croot.path() / "nix"));
}

TEST(RegisterDirectories, LinesInSmallLettersUpToCtrlZWhereverTheyLie) {
    EXPECT_EQ(register_directories("C:\\QD\\\r\n\r\nc:\\Alt\nd:\\x\x1a" "e:\\y\\\r\n"),
              (std::vector<std::string>{"c:\\qd\\", "c:\\alt", "d:\\x"}));
    // A line across the first kilobyte and one past it are taken whole.
    std::string longer = std::string(1020, 'A') + "\r\nc:\\late\\\r\n";
    EXPECT_TRUE(register_directories(longer) == (std::vector<std::string>{std::string(1020, 'a'), "c:\\late\\"}));
    EXPECT_TRUE(register_directories("").empty());
}

}  // namespace
