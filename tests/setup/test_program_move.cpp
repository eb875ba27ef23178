#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/dos_path.h"
#include "platform/fault.h"
#include "setup/delete_index_list.h"
#include "setup/program_move.h"
#include "test_sub_index_fixture.h"

namespace setuptest {
namespace {

class ProgramMoveTest : public IndexListTest {
protected:
    void SetUp() override {
        IndexListTest::SetUp();
        qd::store::cr_set(ss.working, Cw::yesvalue, 'j' | ('J' << 8));
        qd::store::cr_set(ss.working, Cw::novalue, 'n' | ('N' << 8));
        make_index_list("alt");
        make_index_list("sub");
        qdtest::write_file(qd / "qdsearch.exe", "program");
        qdtest::write_file(qd / "qdcode.qdx", "code");
    }
    void run(const std::string& keys) {
        type(keys);
        qd::setup::IndexListEnv e = env();
        qd::setup::delete_index_list(e);
    }
    // Everything in a directory, name -> bytes.
    std::map<std::string, std::string> snapshot(const fsys::path& d) {
        // A map sorts by name, so two snapshots compare equal whatever order the directory is read
        // in. A subdirectory counts only by its name, not its contents.
        std::map<std::string, std::string> m;
        for (const auto& f : fsys::directory_iterator(d))
            m[f.path().filename().string()] = f.is_regular_file() ? qdtest::read_file(f.path()) : "<dir>";
        return m;
    }
};

TEST_F(ProgramMoveTest, MovesTheProgramsIntoAnotherRegisteredList) {
    // Read before the move, because the source directory is gone afterwards.
    std::string users = qdtest::read_file(qd / "qd12.qdx");
    // The target equal to the program directory is refused and asked again.
    run("c:\\qd\rc:\\qd\\\rc:\\alt\rj  e");   // two keys for the missing thesaurus files
    EXPECT_TRUE(watcher->saw(2, "L344"));
    fsys::path m = root.path() / "alt";
    // The whole directory must go, so the checks below can find the files only in the target.
    EXPECT_FALSE(fsys::exists(qd));
    for (const char* n : {"qds1.qdx", "qdfields.qdx", "qdmacros.qdx", "qdusword.qdx", "qd13.qdx"})
        EXPECT_TRUE(fsys::exists(m / n)) << n;
    EXPECT_EQ(qdtest::read_file(m / "qdsearch.exe"), "program");
    EXPECT_EQ(qdtest::read_file(m / "qdcode.qdx"), "code");
    EXPECT_EQ(qdtest::read_file(m / "qd12.qdx"), users);
    // The register moves with the programs and loses the line of the old directory; the order of
    // the others stays.
    EXPECT_EQ(qdtest::read_file(m / "qd8.qdx"), "c:\\alt\\\r\nc:\\sub\\\r\n");
    for (const char* f : qd::kBatchFileNames) {
        // In the target, programs and list share one directory, so the short form does. The batch
        // files in sub must name the new program directory besides their own.
        EXPECT_EQ(qdtest::read_file(m / f), qd::store::short_form(qd::store::Variant::L, f, "c:\\alt")) << f;
        EXPECT_EQ(qdtest::read_file(root.path() / "sub" / f),
                  qd::store::full_form(qd::store::Variant::L, f, "c:\\alt", "c:\\sub")) << f;
    }
    // rfind from position 0 tests the beginning of the name only: no file starting with qdmv may
    // remain.
    for (const auto& [name, bytes] : snapshot(m)) EXPECT_EQ(name.rfind("qdmv", 0), std::string::npos) << name;
    // The utility was on the program directory's list: it is on the target's now.
    EXPECT_EQ(ss.selected_path, "c:\\alt\\");
    EXPECT_EQ(ss.program_dir, "c:\\alt\\");
    // Pattern 21 is the target's own record, so the settings were loaded from there and not
    // carried over from the old list.
    EXPECT_TRUE(ss.working.bytes == pattern_record(21).bytes);
    EXPECT_TRUE(watcher->saw(11, "L347 c:\\alt L357"));
}

// An installation without an access code moves without a word about it;
// with every program file there, the move asks for no key at all.
TEST_F(ProgramMoveTest, AnInstallationWithoutAnAccessCodeMovesWithoutAReport) {
    fsys::remove(qd / "qdcode.qdx");
    qdtest::write_file(qd / "qdthes.qdx", "");
    qdtest::write_file(qd / "qdthesh.qdx", "");
    run("c:\\qd\rc:\\alt\rje");
    fsys::path m = root.path() / "alt";
    EXPECT_FALSE(fsys::exists(qd));
    EXPECT_TRUE(fsys::exists(m / "qdthes.qdx"));
    EXPECT_FALSE(fsys::exists(m / "qdcode.qdx"));
    EXPECT_TRUE(watcher->saw(11, "L347 c:\\alt L357"));
    for (int row = 0; row < 25; ++row) EXPECT_FALSE(watcher->saw(row, "Fehler beim")) << row;
}

// The utility on the programs' own list, named as the current directory,
// follows the programs; on another list named so, it stays where it was.
TEST_F(ProgramMoveTest, TheSelectedListNamedAsTheCurrentDirectory) {
    const struct {
        const char* current;   // the current directory, the selected path empty
        const char* selected_after;
        const char* current_after;
    } cases[] = {{"C:\\QD", "c:\\alt\\", "ALT"}, {"C:\\SUB", "", "SUB"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current);
        afresh();
        ASSERT_EQ(dos::change_dir(c.current), 0);
        ss.selected_path = "";
        run("c:\\qd\rc:\\alt\rj  e");
        EXPECT_FALSE(fsys::exists(qd));
        EXPECT_EQ(ss.selected_path, c.selected_after);
        EXPECT_EQ(ss.program_dir, "c:\\alt\\");
        std::string dir;
        ASSERT_EQ(dos::get_current_dir(3, dir), 0);
        EXPECT_EQ(qd::upper_ascii(dir), c.current_after);
    }
}

TEST_F(ProgramMoveTest, AProgramFileThatCannotBeCopiedLeavesBothDirectoriesAsTheyWere) {
    fsys::remove(qd / "qdmacros.qdx");
    fsys::create_directories(qd / "qdmacros.qdx");   // cannot be read as a file
    // Taken after the obstacle is in place, so that it belongs to the state to be kept.
    auto before_p = snapshot(qd), before_m = snapshot(root.path() / "alt");
    std::string reg = qdtest::read_file(qd / "qd8.qdx");
    run("c:\\qd\rc:\\alt\rj      ");
    EXPECT_TRUE(watcher->saw(12, "c:\\qd\\qdmacros.qdx"));
    EXPECT_TRUE(snapshot(qd) == before_p);
    EXPECT_TRUE(snapshot(root.path() / "alt") == before_m);
    EXPECT_EQ(ss.selected_path, "c:\\qd\\");
}

TEST_F(ProgramMoveTest, ACopyThatCannotBeCreatedInTheTargetLeavesBothDirectoriesAsTheyWere) {
    // A directory stands where the third temporary copy goes.
    fsys::create_directories(root.path() / "alt" / qd::setup::move_scratch_name(3));
    auto before_p = snapshot(qd), before_m = snapshot(root.path() / "alt");
    run("c:\\qd\rc:\\alt\rj      ");
    EXPECT_TRUE(watcher->saw(12, "Fehler beim") || watcher->saw(13, "Fehler beim"));
    EXPECT_TRUE(snapshot(qd) == before_p);
    EXPECT_TRUE(snapshot(root.path() / "alt") == before_m);
}

TEST_F(ProgramMoveTest, AFullDiskDuringAnyCopyLeavesBothDirectoriesAsTheyWere) {
    // The first writes of the move are the program files' copies.
    for (uint32_t n : {1u, 2u, 4u}) {
        // The fault is set before restart() so that it is in force for the move. The snapshots
        // come after it, since they must show the state the move starts from.
        settings.fail_at_file_op = n;
        settings.fail_error = dos::kFaultDiskFull;
        restart();
        auto before_p = snapshot(qd), before_m = snapshot(root.path() / "alt");
        run("c:\\qd\rc:\\alt\rj      ");
        // Proves that the move stopped at the planned fault and not for some other reason.
        EXPECT_TRUE(dos::fault_counts().fired) << n;
        EXPECT_TRUE(snapshot(qd) == before_p) << n;
        EXPECT_TRUE(snapshot(root.path() / "alt") == before_m) << n;
        EXPECT_EQ(ss.selected_path, "c:\\qd\\") << n;
    }
}

// The move writes into both directories: a change under way in either of
// them refuses it.
TEST_F(ProgramMoveTest, ABusyProgramDirectoryOrTargetRefusesTheMove) {
    for (const char* busy : {"QD", "alt"}) {
        SCOPED_TRACE(busy);
        afresh();
        fsys::rename(root.path() / busy / "qd7a.qdx", root.path() / busy / "qd7n.qdx");
        auto before_p = snapshot(qd), before_m = snapshot(root.path() / "alt");
        run("c:\\qd\rc:\\alt\rj");
        EXPECT_TRUE(watcher->saw(2, "L160"));
        EXPECT_TRUE(snapshot(qd) == before_p);
        EXPECT_TRUE(snapshot(root.path() / "alt") == before_m);
    }
}

// Keys as the watcher types them; before the n-th key is read, `meanwhile`
// runs, as another workstation would at that moment.
class KeysWithAnInterruption : public ScreenWatcher {
public:
    KeysWithAnInterruption(std::string keys, size_t n, std::function<void()> meanwhile)
        : ScreenWatcher(std::move(keys)), n_(n), meanwhile_(std::move(meanwhile)) {}
    int read() override {
        if (++reads_ == n_) meanwhile_();
        return ScreenWatcher::read();
    }

private:
    size_t n_, reads_ = 0;
    std::function<void()> meanwhile_;
};

// Another workstation makes a sub index list while the programs are copied
// (it waits for the same idle program directory and appends to its
// register): the new list is in M's register and starts the programs from M.
TEST_F(ProgramMoveTest, AListRegisteredDuringTheCopiesStaysRegistered) {
    const std::string keys = "c:\\qd\rc:\\alt\rj  e";   // the two blanks answer the missing thesaurus files
    std::string row12;
    auto k = std::make_unique<KeysWithAnInterruption>(keys, keys.size() - 2, [&] {
        row12 = dos::video_row_text(12);
        make_index_list("neu");
    });
    watcher = std::move(k);
    dos::set_key_source(watcher.get());
    qd::setup::IndexListEnv e = env();
    qd::setup::delete_index_list(e);

    EXPECT_NE(row12.find("c:\\qd\\qdthes"), std::string::npos) << row12;   // it came during the copies
    fsys::path m = root.path() / "alt";
    EXPECT_FALSE(fsys::exists(qd));
    EXPECT_EQ(qdtest::read_file(m / "qd8.qdx"), "c:\\alt\\\r\nc:\\sub\\\r\nc:\\neu\\\r\n");
    for (const char* f : qd::kBatchFileNames)
        EXPECT_EQ(qdtest::read_file(root.path() / "neu" / f),
                  qd::store::full_form(qd::store::Variant::L, f, "c:\\alt", "c:\\neu")) << f;
    EXPECT_TRUE(watcher->saw(11, "L347 c:\\alt L357"));
}

// Menu D tells the program each change it made, once, with its result; a
// delete or move that was not begun tells nothing.
TEST_F(ProgramMoveTest, EachDeleteAndMoveBegunIsToldOnce) {
    struct Told {
        std::string what, list;
        std::vector<std::pair<std::string, std::string>> details;
        qd::ChangeResult result;
        std::string reason;
        bool operator==(const Told&) const = default;
    };
    using Details = std::vector<std::pair<std::string, std::string>>;
    const Details moved = {{"from", "c:\\qd\\"}, {"to", "c:\\alt\\"}};
    const struct {
        const char* name;
        std::function<void()> before;
        const char* keys;
        std::vector<Told> told;
    } cases[] = {
        {"a list deleted", [] {}, "c:\\sub\rj", {{"delete-list", "c:\\sub\\", {}, qd::ChangeResult::kDone, ""}}},
        {"a delete not confirmed", [] {}, "c:\\sub\rn", {}},
        {"the programs moved", [] {}, "c:\\qd\rc:\\alt\rj  e",
         {{"move-programs", "c:\\qd\\", moved, qd::ChangeResult::kDone, ""}}},
        {"a move whose copy failed",
         [&] {
             fsys::remove(qd / "qdmacros.qdx");
             fsys::create_directories(qd / "qdmacros.qdx");
         },
         "c:\\qd\rc:\\alt\rj      ",
         {{"move-programs", "c:\\qd\\", moved, qd::ChangeResult::kFailure, "the programs were not moved"}}},
        {"a move to a busy list", [&] { fsys::rename(root.path() / "alt" / "qd7a.qdx", root.path() / "alt" / "qd7y.qdx"); },
         "c:\\qd\rc:\\alt\rj", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        afresh();
        c.before();
        std::vector<Told> told;
        type(c.keys);
        qd::setup::IndexListEnv e = env();
        e.tell = [&](const qd::Change& ch) { told.push_back({ch.what, ch.list, ch.details, ch.result, ch.reason}); };
        qd::setup::delete_index_list(e);
        EXPECT_TRUE(told == c.told) << told.size();
    }
}

}  // namespace
}  // namespace setuptest
