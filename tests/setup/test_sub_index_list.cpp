/*
 * Runs qd::setup::sub_index_list against a real directory tree and judges it by the files it
 * leaves and by the screen rows recorded while it waited for keys. A test first arranges files,
 * control words or machine settings, then scripts its keys with type(), and builds env() last,
 * because restart() replaces the UiState that env() hands over. Screen texts are numbered lines,
 * so an expected "L337" means that text 337 was shown. The register qd8.qdx and the new directory
 * are checked together, since a list that was given up must leave no trace in either. One test
 * repeats the run in child processes that are killed part-way.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <map>

#include "setup/index_files.h"
#include "setup/sub_index_list.h"
#include "store/users_file.h"
#include "test_sub_index_fixture.h"
#include "testkit/fault_loop.h"

namespace setuptest {
namespace {

using qd::store::cr_get;

class SubIndexTest : public IndexListTest {};

// One typed path with the machine it meets and the text that must refuse it on row 2.
struct Refusal {
    const char* typed;
    uint64_t free_bytes;   // of drive C:, 0 = the host's figure
    const char* line;
};

TEST_F(SubIndexTest, RefusedDirectoriesAreAskedAgainAndLeaveNothing) {
    // The directory da exists beforehand, so c:\da is refused with L206. The same text answers
    // c:\nix\neu, whose parent directory is absent.
    fsys::create_directories(root.path() / "da");
    const Refusal cases[] = {
        {"c:\\", 0, "L337"},      {"c:", 0, "L337"},         {"archiv", 0, "L337"},
        {"1:\\x", 0, "L337"},     {"c:\\neu", 99999, "L229"}, {"c:\\da", 0, "L206"},
        {"c:\\nix\\neu", 0, "L206"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.typed);
        // The settings outlive a row, so without this the 99999 bytes set for c:\neu would still
        // apply to the rows after it.
        settings.free_bytes.clear();
        if (c.free_bytes) settings.free_bytes = {{'C', c.free_bytes}};
        restart();
        // Enter submits the path, and Escape leaves the prompt that follows the refusal.
        type(std::string(c.typed) + "\r\x1b");
        qd::setup::IndexListEnv e = env();
        qd::setup::sub_index_list(e);
        EXPECT_TRUE(watcher->saw(2, c.line));
        // Asked again: the prompt came back after the refusal.
        int prompts = 0;
        for (const auto& [row, text] : watcher->seen) prompts += row == 6 && text.rfind("L341", 0) == 0;
        EXPECT_GE(prompts, 2);
        EXPECT_FALSE(fsys::exists(root.path() / "neu"));
        EXPECT_EQ(qdtest::read_file(qd / "qd8.qdx"), "c:\\qd\\\r\n");
    }
}

TEST_F(SubIndexTest, ExactlyTheRequiredFreeSpaceIsEnough) {
    // The limit itself must pass: only a figure below kSubIndexFreeBytes may bring L229.
    settings.free_bytes = {{'C', qd::setup::kSubIndexFreeBytes}};
    restart();
    type("c:\\neu\re");
    qd::setup::IndexListEnv e = env();
    qd::setup::sub_index_list(e);
    EXPECT_FALSE(watcher->saw(2, "L229"));
    EXPECT_TRUE(fsys::exists(root.path() / "neu" / "qd1.qdx"));
}

TEST_F(SubIndexTest, MakesTheWholeIndexListFromTheTemplates) {
    // The working record (seed 5) and the template (seed 11) differ by 6 in every pattern byte, so
    // each word compared below shows which record it came from. These two words get values of
    // their own on top of that.
    qd::store::cr_set(ss.working, Cw::memsiz, 48);
    qd::store::cr_set(ss.working, Cw::parenchr, '(' | (')' << 8));
    type("C:\\NEU\\\re");
    qd::setup::IndexListEnv e = env();
    qd::setup::sub_index_list(e);

    fsys::path d = root.path() / "neu";
    EXPECT_EQ(qdtest::read_file(qd / "qd8.qdx"), "c:\\qd\\\r\nc:\\neu\\\r\n");
    for (const std::string& n : copied_names()) EXPECT_TRUE(qdtest::read_file(d / n) == contents_of(n)) << n;
    for (const char* n : {"qdh1.qdx", "qdh2.qdx", "qd12.qdx"}) EXPECT_TRUE(qdtest::read_file(d / n) == contents_of(n)) << n;
    std::string index_words;
    // Each round adds two bytes, so 2600 rounds give the 5200 bytes expected of qdd1.qdx.
    for (int i = 0; i < 2600; ++i) index_words += "\x14\x50";
    // The expected bytes of qd4.qdx are built with a count, because a literal "\0" would convert
    // to an empty string and the single zero byte would be lost.
    struct Made { const char* name; std::string bytes; } made[] = {
        {"qdd1.qdx", index_words},          {"qd0.qdx", "\x0A\x28"},
        {"qd10.qdx", "\r\n"},               {"qd11.qdx", "\r\n"},
        {"qd14.qdx", "\r\n"},               {"qd2.qdx", "\x01\x01\x01\x01"},
        {"qd3.qdx", "\x01\x02\x01\x02"},   {"qdi1.qdx", "\x01\x02\x01\x02"},
        {"qd4.qdx", std::string(1, '\0')},
    };
    for (const Made& m : made) EXPECT_TRUE(qdtest::read_file(d / m.name) == m.bytes) << m.name;
    EXPECT_EQ(index_words.size(), 5200u);
    for (const char* f : qd::kBatchFileNames)
        EXPECT_EQ(qdtest::read_file(d / f), qd::store::full_form(qd::store::Variant::L, f, "c:\\qd", "c:\\neu")) << f;

    qd::store::ControlRecord rec = record_of(qdtest::read_file(d / "qd1.qdx"));
    // These words describe the files copied from the program directory and must match the
    // template, not the record in use.
    for (Cw w : {Cw::fil_exist, Cw::version, Cw::files_removed, Cw::fnop_files, Cw::qd11high, Cw::qd11low})
        EXPECT_EQ(cr_get(rec, w), cr_get(template_record, w)) << static_cast<int>(w);
    EXPECT_EQ(cr_get(rec, Cw::rel_no), cr_get(ss.working, Cw::rel_no)) << "rel_no comes with words 23-51";
    for (Cw w : {Cw::memsiz, Cw::color1, Cw::color2, Cw::color3, Cw::color4, Cw::control_word, Cw::parenchr,
                 Cw::wildcard, Cw::fnop, Cw::sch11})
        EXPECT_EQ(cr_get(rec, w), cr_get(ss.working, w)) << static_cast<int>(w);
    // From byte 144 to its end the new record follows the working record without exception.
    EXPECT_TRUE(std::equal(rec.bytes.begin() + 144, rec.bytes.end(), ss.working.bytes.begin() + 144));

    // The time stamps are the new files' own.
    auto time_of = [&](const char* name) {
        dos::FindData fd;
        EXPECT_EQ(dos::find_first(std::string("C:\\NEU\\") + name, 0, fd), 0) << name;
        return fd.time;
    };
    // qd1time sits inside the file whose time it names, so the write that stores it must leave
    // qd1.qdx with that same time.
    EXPECT_EQ(cr_get(rec, Cw::qd1time), time_of("qd1.qdx"));
    EXPECT_EQ(cr_get(rec, Cw::qd3time), time_of("qd3.qdx"));
    EXPECT_EQ(cr_get(rec, Cw::qdmtime), time_of("qdmap1.qdx"));
    // For qdd1.qdx and qdi1.qdx only the remainder by 29 is kept, a value from 0 to 28. A file
    // time of 12:00:00 is the word 24576, which is stored as 13.
    EXPECT_EQ(cr_get(rec, Cw::qddtime), time_of("qdd1.qdx") % 29);
    EXPECT_EQ(cr_get(rec, Cw::qditime), time_of("qdi1.qdx") % 29);

    EXPECT_TRUE(watcher->saw(11, "L347 c:\\neu L348"));
    EXPECT_TRUE(watcher->saw(12, "L349"));
    EXPECT_EQ(watcher->keys_left(), 0u);
    EXPECT_EQ(dos::video_row_text(11).find_first_not_of(' '), std::string::npos) << "screen cleared at the end";
}

TEST_F(SubIndexTest, RegisterWithoutLastLineEndGetsOneBeforeTheNewEntry) {
    qdtest::write_file(qd / "qd8.qdx", "c:\\qd\\\r\nc:\\alt\\\x1a");
    type("c:\\neu\re");
    qd::setup::IndexListEnv e = env();
    qd::setup::sub_index_list(e);
    EXPECT_EQ(qdtest::read_file(qd / "qd8.qdx"), "c:\\qd\\\r\nc:\\alt\\\r\nc:\\neu\\\r\n");
}

TEST_F(SubIndexTest, AFileThatCannotBeCopiedIsSkippedAndTheRestSetUp) {
    fsys::remove(qd / "qdcscr.qdx");
    type("c:\\neu\r \re");   // the key after the open message
    qd::setup::IndexListEnv e = env();
    qd::setup::sub_index_list(e);
    fsys::path d = root.path() / "neu";
    EXPECT_FALSE(fsys::exists(d / "qdcscr.qdx"));
    EXPECT_TRUE(watcher->saw(12, "L336 c:\\qd\\qdcscr.qdx"));
    // Row 14 carries this text and the open message at different moments, so both can be found
    // only in the watcher's record, not on the final screen.
    EXPECT_TRUE(watcher->saw(14, "L176 c:\\neu\\qdcscr.qdx"));
    // The open message at the cursor, naming the source, waits for the key.
    EXPECT_TRUE(watcher->saw(14, "Fehler beim \x99" "ffnen  c:\\qd\\qdcscr.qdx  Dr\x81" "cken Sie"));
    EXPECT_TRUE(qdtest::read_file(d / "qdmap1.qdx") == contents_of("qdmap1.qdx"));
    EXPECT_TRUE(fsys::exists(d / "qd4.qdx"));
    EXPECT_EQ(qdtest::read_file(qd / "qd8.qdx"), "c:\\qd\\\r\nc:\\neu\\\r\n");
}

TEST_F(SubIndexTest, EarlyEndsRemoveTheNewDirectory) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* line;
    };
    // The rows build on each other: make_program_dir() writes qd7a.qdx and qds.bat anew but does
    // not delete qd7b.qdx. The last row therefore runs with both state files present and still
    // expects the missing qds.bat to be reported.
    const Case cases[] = {
        {"busy program directory", [&] { fsys::rename(qd / "qd7a.qdx", qd / "qd7b.qdx"); }, "L164"},
        {"two state files in the program directory", [&] {
             qdtest::write_file(qd / "qd7a.qdx", "");
             qdtest::write_file(qd / "qd7b.qdx", "");
         }, "L164"},
        {"no qds.bat", [&] { fsys::remove(qd / "qds.bat"); }, "L93 qds.bat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        type("c:\\neu\r");
        qd::setup::IndexListEnv e = env();
        qd::setup::sub_index_list(e);
        EXPECT_TRUE(watcher->saw(2, c.line));
        EXPECT_FALSE(fsys::exists(root.path() / "neu"));
        EXPECT_EQ(qdtest::read_file(qd / "qd8.qdx"), "c:\\qd\\\r\n");
        make_program_dir();
    }
}

TEST_F(SubIndexTest, NetworkModeAsksForAKnownAdministratorAndBuildsTheUsersList) {
    // The fixture's 0x0041 has network mode off; the added bit 0x0008 turns it on.
    qd::store::cr_set(ss.working, Cw::control_word, 0x0049);
    qd::store::UsersFile all;
    all.administrator = "chef";
    // Anna and anna differ only in case, and the new list must keep just the first of them.
    all.users = {{"Anna", {}}, {"Bernd", {}}, {"anna", {}}};
    std::string bytes;
    ASSERT_TRUE(qd::store::encode_users_file(all, bytes));
    qdtest::write_file(qd / "qd12.qdx", bytes);

    // The name nobody is refused and asked for again. The second answer matches Bernd despite its
    // capitals and blanks, yet is stored exactly as typed.
    type("c:\\neu\rnobody\r  BERND \re");
    qd::setup::IndexListEnv e = env();
    qd::setup::sub_index_list(e);
    EXPECT_TRUE(watcher->saw(6, "Geben Sie einen Administrator Namen"));
    EXPECT_TRUE(watcher->saw(0, "Benutzername"));   // the unknown name was reported

    qd::store::UsersFile made;
    ASSERT_TRUE(qd::store::decode_users_file(qdtest::read_file(root.path() / "neu" / "qd12.qdx"), made));
    EXPECT_EQ(made.administrator, "  BERND ");
    ASSERT_EQ(made.groups.size(), 1u);
    EXPECT_EQ(made.groups[0], "Alle");
    ASSERT_EQ(made.users.size(), 2u);
    EXPECT_EQ(made.users[0].name, "Anna");
    EXPECT_EQ(made.users[1].name, "Bernd");
    for (const auto& u : made.users) EXPECT_EQ(u.groups, std::vector<uint8_t>{1});
}

// Killed at each file operation in turn, menu G leaves no half index list:
// the new directory holds a state file only once every other file is in it
// whole, and the register names it only then.
TEST_F(SubIndexTest, KilledAnywhereItLeavesNoHalfIndexList) {
    using Files = std::map<std::string, std::string>;
    // A directory that does not exist gives an empty map, so a kill before it was created needs no
    // special case.
    auto files_of = [](const fsys::path& d) {
        Files f;
        if (fsys::is_directory(d))
            for (const auto& e : fsys::directory_iterator(d)) f[e.path().filename().string()] = qdtest::read_file(e.path());
        return f;
    };
    const fsys::path neu = root.path() / "neu";
    const std::string reg = qdtest::read_file(qd / "qd8.qdx");
    auto run = [&] {
        type("c:\\neu\re");
        qd::setup::IndexListEnv e = env();
        qd::setup::sub_index_list(e);
    };
    // An undisturbed run supplies the reference that each killed run is compared with.
    run();
    const Files whole = files_of(neu);
    ASSERT_TRUE(whole.count("qd7a.qdx"));
    const uint32_t kills = qdtest::each_call_until_through(2000, [&](uint32_t n) {
        // The previous child may have left files or a register entry, so every round starts from
        // the same disk.
        fsys::remove_all(neu);
        qdtest::write_file(qd / "qd8.qdx", reg);
        // Emptying the stdio buffers before fork() keeps the child from inheriting output it could
        // write a second time.
        std::fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            // The child changes its own copy of the settings, so the parent's machine never gets
            // the kill point.
            settings.kill_at_file_op = n;
            restart();
            run();
            // Without _exit the child would go on into the parent's checks and the remaining
            // tests.
            _exit(0);
        }
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        // Only SIGKILL counts as the planned end; a crash by another signal fails the next check.
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        EXPECT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << n;
        const std::string when = "killed at file operation " + std::to_string(n);
        Files now = files_of(neu);
        const bool registered = qdtest::read_file(qd / "qd8.qdx") != reg;
        // A partial directory is acceptable while it has no state file and no register entry. Once
        // either exists, or the run got through, every file must be there.
        if (now.count("qd7a.qdx") || registered || !killed) {
            EXPECT_EQ(now.size(), whole.size()) << when;
            for (const auto& [name, bytes] : whole) {
                EXPECT_TRUE(now.count(name)) << when << ": " << name;
                // The control record carries the list's own time stamps; the
                // state file says its letter by its name, its bytes mean nothing.
                if (name != "qd1.qdx" && name != "qd7a.qdx") {
                    EXPECT_TRUE(now[name] == bytes) << when << ": " << name;
                }
            }
        }
        // The state file comes before the register entry, so a kill between the two leaves a
        // complete list that is not yet registered.
        if (registered) {
            EXPECT_TRUE(now.count("qd7a.qdx")) << when;
        }
        return killed;
    });
    std::printf("menu G killed at each of %u file operations, no half index list left\n", kills);
    // Guards against a loop that ends after a few rounds and so proves little.
    EXPECT_GT(kills, 30u);
}

TEST_F(SubIndexTest, CancelledAdministratorRemovesTheDirectory) {
    qd::store::cr_set(ss.working, Cw::control_word, 0x0049);
    // Escape answers the administrator prompt, at which point the path has already been accepted.
    type("c:\\neu\r\x1b");
    qd::setup::IndexListEnv e = env();
    qd::setup::sub_index_list(e);
    EXPECT_FALSE(fsys::exists(root.path() / "neu"));
}

}  // namespace
}  // namespace setuptest
