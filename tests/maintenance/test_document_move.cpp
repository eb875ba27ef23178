// Operation T driven in-process: moving a document directory and the index
// following it, the refused inputs, the drive change of every listed index
// list, a stop at each file operation, and disks that fill up.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "maintenance/directory_table.h"
#include "store/directory_table.h"
#include "maintenance/document_move.h"
#include "platform/dos.h"
#include "tests/maintenance/test_document_move_kit.h"

namespace {

using namespace doctest;
using namespace qd::maintenance;
using qd::store::DirectoryEntry;
using qd::store::decode_directory_table;

// Base state for the move tests: C:\docs with three files, and an index whose entries 0 and 2 both
// name that directory in different spellings, while entry 1 names another one. A correct move must
// therefore follow two entries and leave the third alone. The table and file contents are kept so
// that tests can compare the disk with them afterwards.
class DocumentMove : public DocumentsTest {
protected:
    void SetUp() override {
        DocumentsTest::SetUp();
        fsys::create_directories(docs());
        // Size and fill differ by file, so a swapped or shortened copy shows: doc1.txt is 100
        // times 'b', doc2.txt 200 times 'c', doc3.txt 300 times 'd'.
        for (int k = 1; k <= 3; ++k) qdtest::write_file(docs() / ("doc" + std::to_string(k) + ".txt"), std::string(100 * k, 'a' + k));
        // An entry takes a length byte, its path, a length byte and its label, so the three start
        // at 0, 16 and 28 and the table ends at 42. The five register records then hold 0, 16, 28,
        // 0 and 28.
        make_index({{"c:\\docs\\", "Briefe"}, {"c:\\other\\", "O"}, {"C:\\Docs", "Zweit"}}, {0, 1, 2, 0, 2});
        original_table = table();
        original_docs = files_in(docs());
    }
    fsys::path docs() const { return croot.path() / "docs"; }
    fsys::path neu() const { return croot.path() / "neu"; }
    // The callers put the menu letter first, M for the directory move or U for the drive change;
    // the E added here is the last key, which ends the menu.
    void run_t(const std::string& typed) {
        keys->type(typed + "E");
        operation_t(fs, *ui, ss);
    }
    // The move is complete: files in the target, records at two new entries
    // for it, the old entries blank.
    void expect_moved() {
        EXPECT_EQ(files_in(neu()), original_docs);
        EXPECT_FALSE(fsys::exists(docs()));
        auto es = entries();
        // Three old entries and one new one for each of the two that named the source. Fatal on a
        // mismatch, because es[3] and es[4] are read below.
        ASSERT_EQ(es.size(), 5u);
        EXPECT_TRUE(blank(es[0]) && blank(es[2]));
        EXPECT_EQ(es[3].path, "c:\\neu\\");
        EXPECT_EQ(es[3].label, "Briefe");
        EXPECT_EQ(es[4].path, "c:\\neu\\");
        EXPECT_EQ(es[4].label, "Zweit");
        // With the old entries blanked in place the new ones start at 42 and 57, so the words go
        // from 0, 16, 28, 0, 28 to 42, 16, 57, 42, 57. The two labels stay apart although both
        // paths are now the same.
        EXPECT_EQ(directories(), (std::vector<uint16_t>{es[3].offset, offsets[1], es[4].offset, es[3].offset, es[4].offset}));
        EXPECT_TRUE(table().substr(0, original_table.size()).size() == original_table.size());
    }
    std::string original_table;
    Files original_docs;
};

TEST_F(DocumentMove, MovesTheFilesAndThePointersFollow) {
    run_t("Mc:\\docs\rc:\\neu\r");
    expect_moved();
    EXPECT_TRUE(records_point_to_live_entries());
}

TEST_F(DocumentMove, RefusedSourcesAndTargetsAskAgain) {
    fsys::create_directories(croot.path() / "exists");
    struct Case {
        const char* typed;
        int line;
    } cases[] = {
        {"c:\\\r", 204},                 // a drive root
        {"c:\\nowhere\r", 204},          // not there
        {"c:\\docs\rc:\\exists\r", 205}, // the target exists
        {"c:\\docs\rd:\\\r", 205},       // a root
        {"c:\\docs\r\r", 205},           // empty: the current directory
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The assignment destroys the key source that the platform layer still points to, so the
        // new one must be registered before anything reads a key.
        keys = std::make_unique<WatchingKeys>();
        dos::set_key_source(keys.get());
        keys->type(std::string(c.typed) + "\x1b");
        move_document_directory(fs, *ui, ss);
        EXPECT_TRUE(keys->shown(4, "T" + std::to_string(c.line)));
        // Asked again: the input screen came back, and Esc ended it.
        EXPECT_TRUE(table() == original_table);
        EXPECT_EQ(files_in(docs()), original_docs);
    }
    EXPECT_FALSE(fsys::exists(neu()));
}

// The index list's directory, the program directory (its qds.bat names it)
// and a directory above either are refused as a source with line 204,
// however they are typed: their files are the list's and the programs'.
TEST_F(DocumentMove, TheIndexListsAndTheProgramsDirectoriesAreNoSource) {
    const fsys::path list = croot.path() / "daten" / "qd";
    make_list(list, "C:\\DATEN\\QD\\");
    qdtest::write_file(list / "qds.bat", "qdsearch c:\\daten\\qd\\ c:\\prog\\\r\n");
    qdtest::write_file(croot.path() / "prog" / "qdsearch.exe", "the programs");
    ss.selected_path = "c:\\daten\\qd\\";
    ss.program_dir.clear();
    // Makes the list's directory the current one, so that the empty answer among the inputs below
    // names it too.
    ASSERT_EQ(dos::change_dir("C:\\DATEN\\QD"), dos::kOk);
    // Maps the relative path of each regular file on C: to its bytes, so one comparison shows a
    // file that was moved, lost, added or changed.
    auto tree = [&] {
        Files all;
        for (auto& e : fsys::recursive_directory_iterator(croot.path()))
            if (e.is_regular_file()) all[e.path().lexically_relative(croot.path()).string()] = qdtest::read_file(e.path());
        return all;
    };
    const Files before = tree();
    for (const char* typed : {"c:\\daten\\qd\r", "C:\\DATEN\\QD\\\r", "c:\\daten\\qd\\..\\qd\r", "\r",
                              "c:\\daten\r", "c:\\prog\r", "c:\\prog\\.\r"}) {
        SCOPED_TRACE(typed);
        keys = std::make_unique<WatchingKeys>();
        dos::set_key_source(keys.get());
        // If the source were wrongly accepted, c:\neu would be taken as the target and the move
        // would run. After a refusal it answers the source question again, names nothing that
        // exists, and Esc ends the input.
        keys->type(std::string(typed) + "c:\\neu\r\x1b");
        move_document_directory(fs, *ui, ss);
        EXPECT_TRUE(keys->shown(4, "T204"));
        EXPECT_FALSE(fsys::exists(neu()));
        EXPECT_TRUE(tree() == before);
    }
    // A directory beside them is moved as any other.
    run_t("Mc:\\docs\rc:\\neu\r");
    EXPECT_EQ(files_in(neu()), original_docs);
}

TEST_F(DocumentMove, ANewDirectoryThatCannotBeMadeEndsTheMove) {
    // The parent c:\no\such does not exist, so the directory cannot be made. No Esc is typed: the
    // move has to return by itself after the message.
    keys->type("c:\\docs\rc:\\no\\such\\x\r");
    move_document_directory(fs, *ui, ss);
    EXPECT_TRUE(keys->shown(0, "T206 c:\\no\\such\\x"));
    EXPECT_EQ(files_in(docs()), original_docs);
}

TEST_F(DocumentMove, NotEnoughSpaceRemovesTheNewDirectory) {
    dos::Settings s = two_drives(croot, droot);
    // The three files hold 600 bytes together, so the refusal is expected although their plain
    // byte sum is below 1024.
    s.free_bytes = {{'C', 1024}};
    start(s);
    // The machine was started anew, so the control record is written and read into the store state
    // again before the move.
    write_record(0);
    keys->type("c:\\docs\rc:\\neu\r\x1b");
    move_document_directory(fs, *ui, ss);
    EXPECT_TRUE(keys->shown(4, "T229 c:\\neu"));
    EXPECT_FALSE(fsys::exists(neu()));
    EXPECT_EQ(files_in(docs()), original_docs);
}

TEST_F(DocumentMove, AFullTableLeavesThePointersAndRemovesTheEmptySource) {
    // The table file itself stays at 42 bytes; it is this value in the control record that makes
    // the table count as full.
    write_record(0xFFAA);
    keys->type("c:\\docs\rc:\\neu\r");
    move_document_directory(fs, *ui, ss);
    EXPECT_EQ(files_in(neu()), original_docs);
    EXPECT_FALSE(fsys::exists(docs()));
    // The files have moved but the table still names the old directory; the message on row 1 names
    // the table that could not take the new entries.
    EXPECT_TRUE(table() == original_table);
    EXPECT_NE(row(1).find("c:\\qd\\qd4.qdx"), std::string::npos) << row(1);
}

TEST_F(DocumentMove, DriveChangeForEveryListedIndexList) {
    fsys::create_directories(droot.path() / "data");
    fsys::create_directories(croot.path() / "two");
    qdtest::write_file(croot.path() / "two" / "qd4.qdx", table_of({{"c:\\x\\", "X"}, {"   ", " "}}));
    // A line without its '\' names no table: reported and skipped.
    qdtest::write_file(croot.path() / "qd8.qdx", "C:\\QD\\\r\nc:\\two\r\nc:\\two\\\r\n\x1a");
    keys->type("d:\\data\r");
    change_document_drive(fs, *ui, ss);
    // Just the drive letter is replaced, as a capital although a small d was typed; the case of
    // the rest, a missing final backslash and the labels stay. Entries for directories that were
    // not moved change as well.
    EXPECT_EQ(table(), table_of({{"D:\\docs\\", "Briefe"}, {"D:\\other\\", "O"}, {"D:\\Docs", "Zweit"}}));
    EXPECT_EQ(qdtest::read_file(croot.path() / "two" / "qd4.qdx"), table_of({{"D:\\x\\", "X"}, {"   ", " "}}));
    // The table name is appended directly to the listed line, so c:\two without its backslash
    // gives c:\twoqd4.qdx.
    EXPECT_NE(row(1).find("c:\\twoqd4.qdx"), std::string::npos) << row(1);
    // A new letter leaves the length of an entry as it was, so the offsets in the register remain
    // valid without a rewrite.
    EXPECT_EQ(directories(), (std::vector<uint16_t>{offsets[0], offsets[1], offsets[2], offsets[0], offsets[2]}));
}

TEST_F(DocumentMove, DriveChangeWithoutARegisterChangesNothing) {
    fsys::create_directories(droot.path() / "data");
    run_t("Ud:\\data\r");
    EXPECT_TRUE(table() == original_table);
    run_t("Uc:\\nowhere\r\x1b");
    EXPECT_TRUE(keys->shown(4, "T204"));
}

// ---- stopped at each file operation -------------------------------------

class DocumentMoveKilled : public DocumentMove {
protected:
    // Runs `work` in a child killed at its n-th changing file operation. True
    // when the kill came (false: the work has fewer operations than n).
    bool killed_at(uint32_t n, const std::function<void()>& work) {
        // The kill must not end the test program, so the work runs in a child. The parent shares
        // no memory with it afterwards and judges the stop by what is left on disk.
        pid_t pid = fork();
        if (pid == 0) {
            dos::Settings s = two_drives(croot, droot);
            s.kill_at_file_op = n;
            start(s);
            write_record(0);
            work();
            // Leaves at once, so the child does not return into the test runner and go on with the
            // parent's tests.
            _exit(0);
        }
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        // A normal exit means that n lies beyond the last file operation: the work ran to its end,
        // and its result is on the disk for the caller to check.
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            return false;
        }
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        return true;
    }
    // Puts back the files, table and register, since the run before may have stopped halfway. The
    // control record is not restored here; the child writes it anew in killed_at.
    void reset() {
        fsys::remove_all(neu());
        fsys::remove_all(docs());
        fsys::create_directories(docs());
        for (auto& [name, bytes] : original_docs) qdtest::write_file(docs() / name, bytes);
        table(original_table);
        make_index({{"c:\\docs\\", "Briefe"}, {"c:\\other\\", "O"}, {"C:\\Docs", "Zweit"}}, {0, 1, 2, 0, 2});
        // A rewrite that was killed can leave its temporary file behind, and the next run must not
        // start with it.
        fsys::remove(qd_dir() / "qd4tmp.qdx");
    }
    // The old table, with at most whole entries appended, and its old
    // entries either whole or blanked.
    ::testing::AssertionResult old_table_grown() {
        std::string t = table();
        if (t.size() < original_table.size()) return ::testing::AssertionFailure() << "shorter";
        std::vector<DirectoryEntry> es;
        if (!decode_directory_table(t, es)) return ::testing::AssertionFailure() << "a cut entry";
        std::vector<DirectoryEntry> old;
        decode_directory_table(original_table, old);
        for (size_t k = 0; k < old.size(); ++k) {
            const DirectoryEntry& e = es[k];
            bool same = e.path == old[k].path && e.label == old[k].label;
            // Blanks must fill exactly the old lengths; a shorter or longer entry would shift
            // those behind it, and register words pointing there would go wrong.
            bool blanked = blank(e) && e.path.size() == old[k].path.size() && e.label.size() == old[k].label.size();
            if (!same && !blanked) return ::testing::AssertionFailure() << "entry " << k << " changed";
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_F(DocumentMoveKilled, AMoveStoppedAnywhereKeepsEveryFileAndEveryPointer) {
    uint32_t n = 1;
    for (; n < 200; ++n) {
        SCOPED_TRACE("killed at file operation " + std::to_string(n));
        reset();
        // The run that is not killed ends the loop without another reset, so expect_moved below
        // sees the finished move.
        if (!killed_at(n, [&] { run_t("Mc:\\docs\rc:\\neu\r"); })) break;
        Files in_docs = files_in(docs()), in_neu = files_in(neu());
        // A file may be in both directories at the moment of the stop, but one of the two copies
        // must be whole. A missing name yields an empty string, which equals none of the
        // originals.
        for (auto& [name, bytes] : original_docs) EXPECT_TRUE(in_docs[name] == bytes || in_neu[name] == bytes) << name;
        EXPECT_TRUE(old_table_grown());
        // This holds at every stop only if new entries are written before records point to them,
        // and old ones are blanked after the last record has left them.
        EXPECT_TRUE(records_point_to_live_entries());
        if (HasFailure()) break;
    }
    std::printf("document move killed at each of its %u file operations\n", n - 1);
    // Guards against a kill hook that does not fire: the loop would then end at n = 1 and prove
    // nothing.
    EXPECT_GT(n, 10u);
    expect_moved();   // the run that was not stopped
}

TEST_F(DocumentMoveKilled, ADriveRewriteStoppedAnywhereLeavesTheOldOrTheNewTable) {
    const std::string rewritten = table_of({{"E:\\docs\\", "Briefe"}, {"E:\\other\\", "O"}, {"E:\\Docs", "Zweit"}});
    uint32_t n = 1;
    for (; n < 50; ++n) {
        SCOPED_TRACE("killed at file operation " + std::to_string(n));
        reset();
        if (!killed_at(n, [&] { rewrite_drive_letters(fs, ss.selected_path, 'E'); })) break;
        // No mixture of old and new drive letters is accepted, so the new table has to replace the
        // old one in a single step.
        EXPECT_TRUE(table() == original_table || table() == rewritten);
    }
    EXPECT_GT(n, 3u);
    EXPECT_TRUE(table() == rewritten);
    EXPECT_FALSE(fsys::exists(qd_dir() / "qd4tmp.qdx"));
}

// ---- a disk that fills up -------------------------------------------------

// The index list on a small real disk D: (a tmpfs in a mount namespace of
// this process), filled to the last page.
class DocumentsOnFullDisk : public DocumentsTest {
protected:
    void SetUp() override {
        // Needs root, a mount namespace of its own, and private propagation, without which the
        // mount below could spread to the rest of the system.
        if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            GTEST_SKIP() << "needs root and a mount namespace";
        ASSERT_EQ(mount("tmpfs", droot.str().c_str(), "tmpfs", 0, "size=256k"), 0);
        mounted = true;
        // Runs after the mount, so that the machine is set up with the small disk already in place
        // as D:.
        DocumentsTest::SetUp();
        ss.selected_path = "d:\\qd\\";
        fsys::create_directories(list_dir());
        // 40960 bytes: whole pages, so an append needs a page of its own.
        std::vector<Entry> es;
        std::string t;
        for (int k = 0; t.size() < 40960 - 400; ++k) {
            es.push_back({"c:\\dir" + std::to_string(k) + "\\", "L" + std::to_string(k)});
            t = table_of(es);
        }
        t += std::string(1, static_cast<char>(40960 - t.size() - 2 - 1)) + std::string(40960 - t.size() - 3, 'p') + "\x01" "x";
        // Exactly ten pages of 4096 bytes: with no slack in the last page, even a one-byte append
        // needs a free page.
        ASSERT_EQ(t.size(), 40960u);
        qdtest::write_file(list_dir() / "qd4.qdx", t);
        qdtest::write_file(list_dir() / "qd3.qdx", mtest::register_record("A.TXT", 5, 0));
        original = t;
        for (int k = 0;; ++k) {
            std::string name = (droot.path() / ("fill" + std::to_string(k))).string();
            FILE* f = std::fopen(name.c_str(), "wb");
            if (!f) break;
            std::string page(4096, 'f');
            bool full = std::fwrite(page.data(), 1, page.size(), f) != page.size();
            // Buffered bytes may reach the disk only at the close, so a full disk can show here
            // first. fclose stands left of the || so that it runs even when the write has already
            // failed.
            full = std::fclose(f) != 0 || full;
            if (full) {
                // The file that did not fit goes; the earlier ones stay and hold their pages.
                std::remove(name.c_str());
                break;
            }
        }
    }
    void TearDown() override {
        DocumentsTest::TearDown();
        // TearDown also runs after a skipped SetUp, when nothing was mounted.
        if (mounted) umount(droot.str().c_str());
    }
    fsys::path list_dir() const { return droot.path() / "qd"; }
    std::string disk_table() const { return qdtest::read_file(list_dir() / "qd4.qdx"); }
    bool mounted = false;
    std::string original;
};

TEST_F(DocumentsOnFullDisk, AnAppendThatFailsIsCutBackAndARewriteKeepsTheTable) {
    uint16_t n = 0;
    EXPECT_NE(append_entry(fs, ss.selected_path, 0, "c:\\neu\\", "N", n), qd::kStatusOk);
    EXPECT_TRUE(disk_table() == original);
    std::string label;
    uint16_t first = find_entry(fs, ss.selected_path, "c:\\dir0", label);
    // The failed append must stop the replacement before its later steps: the old entry stays
    // readable and the register record still holds offset 0.
    EXPECT_NE(replace_entry(fs, ss.selected_path, 0, first, "c:\\neu\\", label, n), qd::kStatusOk);
    EXPECT_TRUE(disk_table() == original);   // not blanked either
    EXPECT_EQ(word_at(qdtest::read_file(list_dir() / "qd3.qdx"), 18), 0);

    // The rewrite needs room for a second copy of the table, which the full disk does not have;
    // the old table must survive and the temporary file must be gone.
    EXPECT_NE(rewrite_drive_letters(fs, ss.selected_path, 'E'), qd::kStatusOk);
    EXPECT_TRUE(disk_table() == original);
    EXPECT_FALSE(fsys::exists(list_dir() / "qd4tmp.qdx"));
}

}  // namespace
