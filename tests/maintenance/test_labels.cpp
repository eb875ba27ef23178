// Operation A driven in-process: the first entry shown, paging with wraps
// and blanked entries skipped, the label input and its limits, the
// relabelled entry standing last, and a relabel stopped at each file
// operation.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "maintenance/labels.h"
#include "platform/dos.h"
#include "tests/maintenance/test_document_move_kit.h"
#include "ui/keys.h"

namespace {

using namespace doctest;
using namespace qd::maintenance;

// Feeds typed keys to the label operation and checks the fields on the screen, the directory table
// and the register words that point into it. Each test starts from the same six entries, two of
// them blanked, and a register of four records. `pages` notes what is shown before each key, while
// `relabel` enters a new label for the entry shown first, which is the last live one. A relabelled
// entry gets a new offset at the end of the table, so table and register have to change together;
// the last test stops that change at successive file operations.
class Labels : public DocumentsTest {
protected:
    void SetUp() override {
        DocumentsTest::SetUp();
        // Entries 1 and 5 are blanked. Entry 3, c:\n\, has no label and no record pointing to it,
        // and paging is expected to pass it over too. Records 1 and 3 share entry 2.
        make_index({{"c:\\a\\", "Erste"}, {"     ", "  "}, {"c:\\b\\", "Zweite"}, {"c:\\n\\", ""}, {"c:\\c\\", "Dritte"},
                    {"       ", " "}},
                   {0, 2, 4, 2});
        original = table();
    }
    // Path and label as the fields show them after each of `keys`.
    std::vector<std::string> pages(const std::string& typed) {
        std::vector<std::string> seen;
        struct Pager : dos::KeySource {
            std::string keys;
            std::vector<std::string>* seen;
            int read() override {
                // The fields are noted before the key is taken, so n typed keys and the closing
                // Esc give n + 1 pages, the first being the opening one.
                seen->push_back(field(12) + "|" + field(13));
                if (keys.empty()) return -1;
                int b = static_cast<unsigned char>(keys[0]);
                keys.erase(0, 1);
                return b;
            }
            bool waiting() override { return !keys.empty(); }
            static std::string field(int r) {
                std::string s = dos::video_row_text(r).substr(16, 31);
                return s.substr(0, s.find_last_not_of(' ') + 1);
            }
        } pager;
        pager.keys = typed + "\x1b";
        pager.seen = &seen;
        dos::set_key_source(&pager);
        label_directories(fs, *ui, ss);
        // The pager is a local object, so the fixture's own key source must be back in place
        // before it goes out of scope.
        dos::set_key_source(keys.get());
        return seen;
    }
    void relabel(const std::string& typed) {
        // The leading Enter takes the entry on show; what follows goes into the label input.
        keys->type("\r" + typed);
        label_directories(fs, *ui, ss);
    }
    std::string original;
};

TEST_F(Labels, FirstTheLastLiveEntryThenPagingWrapsAndSkipsBlanks) {
    std::vector<std::string> seen = pages(std::string(1, qd::ui::kKeyUp) + "8" + "6" + std::string(1, qd::ui::kKeyDown) + "2" + "4");
    EXPECT_EQ(seen, (std::vector<std::string>{"c:\\c\\|Dritte", "c:\\b\\|Zweite", "c:\\a\\|Erste", "c:\\c\\|Dritte",
                                              "c:\\a\\|Erste", "c:\\b\\|Zweite", "c:\\c\\|Dritte"}));
    EXPECT_NE(row(1).find("T1"), std::string::npos);
    EXPECT_EQ(row(12).substr(5, 4), "T302");
    EXPECT_EQ(row(13).substr(5, 4), "T303");
    EXPECT_TRUE(table() == original);
}

// Paging clears each field as far as its text can reach: a path runs to the
// end of the row (64 characters from column 16), a label takes 30.
TEST_F(Labels, PagingLeavesNothingOfALongerPathOrLabel) {
    const std::string long_path = "c:\\" + std::string(60, 'p') + "\\";
    const std::string long_label(30, 'l');
    ASSERT_EQ(long_path.size(), 64u);
    make_index({{"c:\\a\\", "Erste"}, {long_path, long_label}}, {0, 1});
    struct Rows : dos::KeySource {
        std::string keys = "8" "8" "\x1b";
        std::vector<std::string> seen;
        int read() override {
            // Takes all 64 columns from column 16 untrimmed, since the 31 columns that `pages`
            // reads would miss the rest of a long path.
            seen.push_back(dos::video_row_text(12).substr(16) + "|" + dos::video_row_text(13).substr(16));
            if (keys.empty()) return -1;
            int b = static_cast<unsigned char>(keys[0]);
            keys.erase(0, 1);
            return b;
        }
        bool waiting() override { return !keys.empty(); }
    } rows;
    dos::set_key_source(&rows);
    label_directories(fs, *ui, ss);
    dos::set_key_source(keys.get());
    const std::string long_fields = long_path + "|" + long_label + std::string(34, ' ');
    // Both fields are padded to 64 characters (5 + 59), so a single letter left over from the long
    // entry fails the comparison.
    const std::string short_fields = "c:\\a\\" + std::string(59, ' ') + "|Erste" + std::string(59, ' ');
    EXPECT_EQ(rows.seen, (std::vector<std::string>{long_fields, short_fields, long_fields}));
}

TEST_F(Labels, TheNewLabelMovesTheEntryToTheEndAndIsShownFirstNextTime) {
    relabel("6Briefe\r");   // "6" is taken as a character while typing
    auto es = entries();
    ASSERT_EQ(es.size(), 7u);
    EXPECT_EQ(es[6].path, "c:\\c\\");
    EXPECT_EQ(es[6].label, "6Briefe");
    // The old entry is blanked where it stands and keeps its length, so the offsets of the entries
    // behind it stay valid.
    EXPECT_TRUE(blank(es[4]));
    EXPECT_EQ(directories(), (std::vector<uint16_t>{offsets[0], offsets[2], es[6].offset, offsets[2]}));
    EXPECT_EQ(pages("").front(), "c:\\c\\|6Briefe");
}

TEST_F(Labels, EmptyLabelIsFiveBlanksAndThe31stCharacterIsNotTaken) {
    // The typed x is deleted again, so Enter accepts an empty input.
    relabel(std::string("x\b") + "\r");
    EXPECT_EQ(entries().back().label, "     ");
    relabel(std::string(31, 'L') + "\r");
    EXPECT_EQ(entries().back().label, std::string(30, 'L'));
    EXPECT_EQ(entries().back().path, "c:\\c\\");
    relabel(std::string("\x01\xC4") + "ok" + std::string(1, qd::ui::kKeyLeave));   // keys outside 32..126 ignored; 210 accepts
    EXPECT_EQ(entries().back().label, "ok");
    EXPECT_TRUE(records_point_to_live_entries());
}

TEST_F(Labels, EscWhileTypingChangesNothing) {
    relabel("Neu\x1b");
    EXPECT_TRUE(table() == original);
    // Byte 5 must abandon the input just as Esc does.
    keys->type("\rNeu\x05");
    label_directories(fs, *ui, ss);
    EXPECT_TRUE(table() == original);
}

TEST_F(Labels, NothingToListOrAllBlanked) {
    // The first table is a lone length byte promising three characters that do not follow; the
    // second has a blanked path and an entry without a label.
    for (const std::string& t : {std::string(1, '\x03'), table_of({{"   ", "x"}, {"c:\\", ""}})}) {
        table(t);
        keys->type("\x1b");
        label_directories(fs, *ui, ss);
        EXPECT_TRUE(keys->shown(3, "T310"));
        EXPECT_TRUE(table() == t);
    }
}

TEST_F(Labels, ARelabelStoppedAnywhereLeavesOldOrNewAndLiveEntries) {
    const std::string reg = register_bytes();
    // Declared outside the loop because the number of stops reached is checked after it.
    uint32_t n = 1;
    for (; n < 60; ++n) {
        SCOPED_TRACE("killed at file operation " + std::to_string(n));
        // The round before may have left either file half changed, so both are put back before the
        // next stop.
        table(original);
        register_bytes(reg);
        // The stop is a real SIGKILL, so the relabel runs in a child process and the parent
        // examines the files it leaves.
        pid_t pid = fork();
        if (pid == 0) {
            dos::Settings s = two_drives(croot, droot);
            s.kill_at_file_op = n;
            start(s);
            write_record(0);
            relabel("Neu\r");
            // _exit skips destructors and exit handlers, so the child does not clean up what the
            // parent still uses.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // A normal exit means the relabel needed fewer than n file operations and ran to its end;
        // the checks after the loop look at that result.
        if (WIFEXITED(status)) break;
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        std::string t = table();
        // The old table, perhaps with the new entry appended, perhaps its old entry blanked.
        EXPECT_EQ(t.substr(0, original.size()).size(), original.size());
        // The appended entry takes 10 bytes: a length byte, the 5 of c:\c\, a length byte and the
        // 3 of Neu.
        EXPECT_TRUE(t.size() == original.size() || t.size() == original.size() + 1 + 5 + 1 + 3);
        // This holds at every stop only if the new entry is written before a record points to it,
        // and the old one is blanked after no record does.
        EXPECT_TRUE(records_point_to_live_entries());
    }
    EXPECT_GT(n, 3u);
    EXPECT_EQ(entries().back().label, "Neu");
    EXPECT_TRUE(blank(entries()[4]));
}

}  // namespace
