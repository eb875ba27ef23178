// qdcheck --repair on the demo installation: each damage a program puts right
// without a person's judgement, repaired, then sound; the copies taken before
// it byte for byte the damaged files; the list afterwards the same as the one
// the programs' own completion leaves (qdadmin recover and remove, or the
// demo itself); the plan, the refusals; and a repair killed at each of its
// file operations, then run again, leaving the list sound.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "demo_installation.h"
#include "../platform/child_process.h"
#include "run_program.h"
#include "store/control_record.h"
#include "testkit/programs.h"
#include "testkit/system_log.h"
#include "testkit/temp_dir.h"

namespace qd {
namespace {

namespace fsys = std::filesystem;
using Files = std::map<std::string, std::string>;

// The control record's time stamps of the list's files, which say when a
// file was written, not what it holds.
std::string without_time_stamps(std::string record) {
    using store::Cw;
    for (Cw w : {Cw::qdntime, Cw::qd0time, Cw::qd1time, Cw::qd2time, Cw::qd3time, Cw::qd4time, Cw::qd9time, Cw::qddtime,
                 Cw::qditime, Cw::qdmtime}) {
        size_t at = store::word_offset(w);
        if (at + 2 <= record.size()) record[at] = record[at + 1] = 0;
    }
    return record;
}

// Every file below `dir`, by its path relative to it, with its bytes; the
// activity file is the runs' own and not compared.
Files snapshot(const fsys::path& dir, bool stamps = true) {
    Files files;
    for (const auto& e : fsys::recursive_directory_iterator(dir))
        if (e.is_regular_file() && e.path().filename() != "qd13.qdx") {
            std::string bytes = qdtest::read_file(e.path());
            if (!stamps && e.path().filename() == "qd1.qdx") bytes = without_time_stamps(bytes);
            files[fsys::relative(e.path(), dir).string()] = bytes;
        }
    return files;
}

std::string differences(const Files& a, const Files& b) {
    std::string d;
    for (const auto& [name, bytes] : a) {
        auto o = b.find(name);
        if (o == b.end()) d += " only in the first: " + name;
        else if (o->second != bytes) d += " differs: " + name;
    }
    for (const auto& [name, bytes] : b)
        if (!a.count(name)) d += " only in the second: " + name;
    return d;
}

struct Damage {
    const char* what;
    std::function<void(const fsys::path&)> make;
    std::vector<std::string> reference;   // the programs' own repair (qdadmin arguments); empty: the demo as made
    std::vector<std::string> copied;      // files the copy before the repair must hold, as damaged
    bool remove_missing = false;
};

void rename(const fsys::path& d, const char* from, const char* to) { fsys::rename(d / from, d / to); }

const std::vector<Damage>& damages() {
    static const std::vector<Damage> cases = {
        {"removal stopped while marking",
         [](const fsys::path& d) {
             rename(d, "qd7a.qdx", "qd7y.qdx");
             qdtest::write_file(d / "qdutmp.qdx", std::string("\x02\x00\x05\x00", 4));
         },
         {"recover", "C:\\QD"},
         {"qd7y.qdx", "qdutmp.qdx", "qd1.qdx", "qd3.qdx"}},
        {"removal stopped after its marks",
         [](const fsys::path& d) {
             rename(d, "qd7a.qdx", "qd7v.qdx");
             std::string reg = qdtest::read_file(d / "qd3.qdx");
             reg[21 * 3] = 0;   // record 4 marked
             qdtest::write_file(d / "qd3.qdx", reg);
         },
         {"recover", "C:\\QD"},
         {"qd7v.qdx", "qd3.qdx", "qd1.qdx"}},
        {"users-list change stopped before the new list was in place",
         [](const fsys::path& d) {
             rename(d, "qd7a.qdx", "qd7n.qdx");
             fsys::copy_file(d / "qd12.qdx", d / "qd12tpd.qdx");
         },
         {"recover", "C:\\QD"},
         {"qd7n.qdx", "qd12.qdx", "qd12tpd.qdx"}},
        {"users-list change stopped between its two steps",
         [](const fsys::path& d) {
             rename(d, "qd7a.qdx", "qd7n.qdx");
             rename(d, "qd12.qdx", "qd12tpd.qdx");
         },
         {"recover", "C:\\QD"},
         {"qd7n.qdx", "qd12tpd.qdx"}},
        {"qdsetup stopped after the new list was whole",
         [](const fsys::path& d) {
             qdtest::write_file(d / "qdsetup.old" / "qdcode.qdx", "old code");
             qdtest::write_file(d / "qdsetup.old" / "qd7a.qdx", "");
         },
         {},
         {"qdsetup.old/qdcode.qdx", "qdsetup.old/qd7a.qdx"}},
        {"qdsetup stopped while it put the new list in place",
         [](const fsys::path& d) {
             fsys::create_directory(d / "qdsetup.old");
             rename(d, "qd7a.qdx", "qdsetup.old/qd7a.qdx");
             rename(d, "qd1.qdx", "qdsetup.old/qd1.qdx");
             rename(d, "qd6.qdx", "qdsetup.old/qd6.qdx");
             qdtest::write_file(d / "qd1.qdx", "the new list's control record, half there");
         },
         {},
         {"qdsetup.old/qd7a.qdx", "qdsetup.old/qd1.qdx", "qdsetup.old/qd6.qdx", "qd1.qdx"}},
        {"documents deleted",
         [](const fsys::path& d) {
             fsys::remove(d / "texte" / "liesmich.txt");
             fsys::remove(d / "texte" / "rezepte" / "suppe.txt");
         },
         {"remove", "C:\\QD", "C:\\QD\\TEXTE\\LIESMICH.TXT", "C:\\QD\\TEXTE\\REZEPTE\\SUPPE.TXT"},
         {"qd7a.qdx", "qd1.qdx", "qd3.qdx"},
         true},
    };
    return cases;
}

class QdcheckRepairTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { demo = qdtest::demo_installation(); }
    void fresh(const qdtest::TempDir& root) {
        fsys::remove_all(root.path() / "qd");
        for (const auto& e : fsys::directory_iterator(root.path())) fsys::remove_all(e.path());
        fsys::copy(demo->path() / "qd", root.path() / "qd", fsys::copy_options::recursive);
    }
    static qdtest::Ran run(const qdtest::TempDir& root, const std::string& program, std::vector<std::string> args,
                           std::vector<std::string> env = {}) {
        args.insert(args.begin(), qdtest::program(program));
        env.push_back("QDPC_DRIVES=C=" + root.str());
        env.push_back("QDPC_VIRTUAL_CLOCK=1");
        return qdtest::run_program(args, env);
    }
    static std::vector<std::string> repair_args(const Damage& c) {
        std::vector<std::string> a = {"--repair", "--yes"};
        if (c.remove_missing) a.push_back("--remove-missing");
        a.push_back("C:\\QD");
        return a;
    }
    // The list as the programs' own repair leaves it.
    Files reference(const Damage& c) {
        qdtest::TempDir ref;
        fresh(ref);
        c.make(ref.path() / "qd");
        if (!c.reference.empty()) {
            qdtest::Ran r = run(ref, "qdadmin", c.reference);
            EXPECT_EQ(r.exit_code, 0) << r.output;
        }
        if (c.reference.empty()) fsys::remove_all(ref.path() / "qd");
        if (c.reference.empty()) fsys::copy(demo->path() / "qd", ref.path() / "qd", fsys::copy_options::recursive);
        return snapshot(ref.path() / "qd", false);
    }
    // The backup directories beside the list.
    static std::vector<fsys::path> backups(const qdtest::TempDir& root) {
        std::vector<fsys::path> found;
        for (const auto& e : fsys::directory_iterator(root.path()))
            if (e.path().filename().string().rfind("qd-repair-", 0) == 0) found.push_back(e.path());
        return found;
    }

    static const qdtest::TempDir* demo;
    qdtest::TempDir root;
    fsys::path qd = root.path() / "qd";
};
const qdtest::TempDir* QdcheckRepairTest::demo = nullptr;

TEST_F(QdcheckRepairTest, EachRepairableDamageIsRepairedAsTheProgramsRepairIt) {
    for (const Damage& c : damages()) {
        SCOPED_TRACE(c.what);
        const Files expected = reference(c);
        fresh(root);
        c.make(qd);
        const Files damaged = snapshot(qd);
        qdtest::SystemLog log;
        ASSERT_TRUE(log.ok());
        qdtest::Ran r = run(root, "qdcheck", repair_args(c), {log.setting()});
        EXPECT_EQ(r.exit_code, 0) << r.output;
        // One line in the system log: what was repaired, where the copies are.
        std::vector<std::string> lines = log.lines(5000);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(" qdcheck["), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("repair list=c:\\qd\\"), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("repaired="), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("result=done"), std::string::npos) << lines[0];
        EXPECT_NE(r.output.find("repaired: "), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("c:\\qd\\: sound"), std::string::npos) << r.output;
        EXPECT_EQ(differences(snapshot(qd, false), expected), "") << r.output;
        // The copies: byte for byte the damaged files, outside the list.
        std::vector<fsys::path> b = backups(root);
        ASSERT_EQ(b.size(), 1u) << r.output;
        EXPECT_NE(r.output.find("copies of the files before the repair: " + b[0].string()), std::string::npos) << r.output;
        const Files copies = snapshot(b[0]);
        for (const std::string& f : c.copied) {
            auto it = copies.find(f);
            ASSERT_NE(it, copies.end()) << f << " not copied";
            EXPECT_EQ(it->second, damaged.at(f)) << f;
        }
        for (const auto& [name, bytes] : copies) EXPECT_EQ(bytes, damaged.at(name)) << name;
        // Checked again, nothing is left to repair.
        qdtest::Ran again = run(root, "qdcheck", repair_args(c));
        EXPECT_EQ(again.exit_code, 0) << again.output;
        EXPECT_NE(again.output.find("nothing to repair"), std::string::npos) << again.output;
        EXPECT_EQ(backups(root).size(), 1u);
    }
}

TEST_F(QdcheckRepairTest, PlanAndRefusalsChangeNothing) {
    fresh(root);
    damages()[0].make(qd);
    const Files damaged = snapshot(qd);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int code;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"the plan", {"--repair", "--dry-run", "C:\\QD"}, 1, "would complete the removal that was stopped half way"},
        {"no terminal, no --yes", {"--repair", "C:\\QD"}, 1, "refused: not repaired: without a terminal"},
        {"no terminal, no --yes, JSON", {"--repair", "--json", "C:\\QD"}, 1, "\"result\": \"refused\""},
        {"a backup directory inside the list", {"--repair", "--yes", "--backup-dir", (qd / "aside").string(), "C:\\QD"}, 3,
         "lies inside the index list"},
        {"a backup directory that is there", {"--repair", "--yes", "--backup-dir", root.str(), "C:\\QD"}, 3,
         "it is there already"},
        {"a backup directory that cannot be made",
         {"--repair", "--yes", "--backup-dir", (root.path() / "no" / "such").string(), "C:\\QD"}, 3,
         "cannot make the backup directory"},
        {"a repair option without --repair", {"--yes", "C:\\QD"}, 2, "--yes goes with --repair"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qdtest::Ran r = run(root, "qdcheck", c.args);
        EXPECT_EQ(r.exit_code, c.code) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        EXPECT_EQ(differences(snapshot(qd), damaged), "");
        EXPECT_TRUE(backups(root).empty());
    }
    // Into a directory named by --backup-dir, outside the list.
    const fsys::path chosen = root.path() / "copies";
    qdtest::Ran r = run(root, "qdcheck", {"--repair", "--yes", "--json", "--backup-dir", chosen.string(), "C:\\QD"});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("\"result\": \"repaired\""), std::string::npos) << r.output;
    EXPECT_EQ(qdtest::read_file(chosen / "qdutmp.qdx"), damaged.at("qdutmp.qdx"));
}

// Another run's removal under way holds its list: the repair is refused, as
// a refusal and not as findings, and nothing is changed, not even the copies.
TEST_F(QdcheckRepairTest, ListAnotherRunIsChangingIsRefused) {
    fresh(root);
    damages()[0].make(qd);
    qdtest::ChildProcess holder;
    ASSERT_TRUE(holder.start({qdtest::binary_path("tests/store/store_helper_holder")}, {"QDPC_DRIVES=C=" + root.str()}));
    ASSERT_EQ(holder.ask("hold C:\\QD\\QDUTMP.QDX 22"), "0");
    const Files before = snapshot(qd);
    qdtest::Ran r = run(root, "qdcheck", {"--repair", "--yes", "--no-wait", "--json", "C:\\QD"});
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("\"result\": \"refused\""), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("another run's removal is under way"), std::string::npos) << r.output;
    EXPECT_EQ(differences(snapshot(qd), before), "");
    EXPECT_TRUE(backups(root).empty());
}

TEST_F(QdcheckRepairTest, WhatNeedsAPersonIsLeftAlone) {
    const std::vector<std::pair<std::function<void()>, const char*>> cases = {
        // Which of two state files is the list's is not the repair's to say.
        {[&] { qdtest::write_file(qd / "qd7b.qdx", ""); }, "2 state files"},
        {[&] { qdtest::write_file(qd / "qdmove.qdx", "dc:\\neu\\\r\nc:\\qd\r\n"); }, "give the same move again"},
        // A move whose target the drive map does not reach, or whose copies are not where its record says.
        {[&] { qdtest::write_file(qd / "qdmove.qdx", "cD:\\NEU\\\r\nc:\\qd\r\n"); }, "the drive map does not map"},
        {[&] {
             qdtest::write_file(qd / "qdmove.qdx", "dC:\\NEU\\\r\nc:\\qd\r\n");
             qdtest::write_file(root.path() / "neu" / "qd1.qdx", qdtest::read_file(qd / "qd1.qdx"));
         },
         "qd0.qdx is not there"},
        {[&] { qdtest::write_file(qd / "qd1.qdx", "short"); }, "qd1.qdx: holds 5 bytes"},
    };
    for (const auto& [make, says] : cases) {
        SCOPED_TRACE(says);
        fresh(root);
        make();
        const Files before = snapshot(qd);
        qdtest::Ran r = run(root, "qdcheck", {"--repair", "--yes", "C:\\QD"});
        EXPECT_EQ(r.exit_code, 1) << r.output;
        EXPECT_NE(r.output.find("nothing to repair"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(says), std::string::npos) << r.output;
        EXPECT_EQ(differences(snapshot(qd), before), "");
        EXPECT_TRUE(backups(root).empty());
        // For a script: nothing repaired, and for a move what to do under "left".
        const nlohmann::json j = nlohmann::json::parse(run(root, "qdcheck", {"--repair", "--yes", "--json", "C:\\QD"}).output);
        EXPECT_EQ(j["result"], "nothing to repair");
        std::string left;
        for (const auto& l : j["left"]) left += l.get<std::string>();
        EXPECT_EQ(left.find("the stopped move") != std::string::npos, fsys::exists(qd / "qdmove.qdx")) << j.dump();
    }
}

// A program stopped (SIGSTOP) inside its change: alive, it holds the change's
// sign of life; killed, the change is one that stopped.
class StoppedRun {
public:
    // Starts `argv` with `env` added, stopped at its changing file operation `at`.
    // false when it ended before it got there.
    bool start(const std::vector<std::string>& argv, std::vector<std::string> env, uint32_t at) {
        env.push_back("QDPC_STOP_AT_FILE_OP=" + std::to_string(at));
        pid_ = fork();
        if (pid_ == 0) {
            int null = ::open("/dev/null", O_RDWR);
            dup2(null, 0), dup2(null, 1), dup2(null, 2);
            for (const std::string& e : env) putenv(strdup(e.c_str()));
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid_, &status, WUNTRACED);
        if (WIFSTOPPED(status)) return true;
        pid_ = -1;
        return false;
    }
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    ~StoppedRun() { kill(); }

private:
    pid_t pid_ = -1;
};

// A removal and a move of the list, each stopped inside its change by
// another process (the users list's change: tests/faults): qdcheck reports the list busy, not
// damaged, and a repair is refused and changes nothing; once that process is
// gone the same check reports the change as stopped.
TEST_F(QdcheckRepairTest, AChangeUnderWayIsBusyAndOnlyAStoppedOneIsRepaired) {
    struct Case {
        const char* what;
        std::vector<std::string> argv;
        std::function<bool(const fsys::path&)> inside;   // the stop is inside the change
        const char* busy;
        const char* stopped;
    };
    auto letter = [](const fsys::path& d, const char* name) { return fsys::exists(d / name); };
    const std::vector<Case> cases = {
        {"a removal",
         {qdtest::program("qdadmin"), "remove", "C:\\QD", "C:\\QD\\TEXTE\\LIESMICH.TXT"},
         [&](const fsys::path& d) { return letter(d, "qd7y.qdx"); },
         "another run's removal is under way",
         "a removal was stopped while marking its files"},
        {"a move of the list",
         {qdtest::binary_path("tests/maintenance/maintenance_helper_menu_m"), "c:\\qd", "c:\\neu"},
         // Among its copies: a stop inside a call on a file of the list keeps
         // that call's gate, and the check would wait for it.
         [&](const fsys::path& d) {
             return fsys::exists(d / "qdmove.qdx") && qdtest::read_file(d / "qdmove.qdx")[0] == 'c' &&
                    fsys::exists(root.path() / "neu" / "qd3.qdx");
         },
         "another run's move of the index list to C:",
         "a move of the index list to C:\\NEU\\ was stopped"},
    };
    const std::vector<std::string> env = {"QDPC_DRIVES=C=" + root.str(), "QDPC_VIRTUAL_CLOCK=1"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoppedRun live;
        bool inside = false;
        for (uint32_t at = 1; at < 500 && !inside; ++at) {
            fresh(root);
            ASSERT_TRUE(live.start(c.argv, env, at)) << "ended before its change, at " << at;
            inside = c.inside(qd);
            if (!inside) live.kill();
        }
        ASSERT_TRUE(inside);
        const Files before = snapshot(qd);
        qdtest::Ran check = run(root, "qdcheck", {"--json", "C:\\QD"});
        EXPECT_EQ(check.exit_code, 1) << check.output;
        EXPECT_NE(check.output.find("\"result\": \"busy\""), std::string::npos) << check.output;
        EXPECT_NE(check.output.find(c.busy), std::string::npos) << check.output;
        EXPECT_EQ(check.output.find(c.stopped), std::string::npos) << check.output;
        // The daily check's quiet report says it too, though there is no finding.
        qdtest::Ran quiet = run(root, "qdcheck", {"-q", "C:\\QD"});
        EXPECT_EQ(quiet.exit_code, 1);
        EXPECT_NE(quiet.output.find(c.busy), std::string::npos) << quiet.output;
        EXPECT_NE(quiet.output.find("c:\\qd\\: busy"), std::string::npos) << quiet.output;
        qdtest::Ran repair = run(root, "qdcheck", {"--repair", "--yes", "--no-wait", "C:\\QD"});
        EXPECT_EQ(repair.exit_code, 1) << repair.output;
        EXPECT_NE(repair.output.find("refused: the index list is busy: "), std::string::npos) << repair.output;
        EXPECT_EQ(differences(snapshot(qd), before), "");
        EXPECT_TRUE(backups(root).empty());
        // With --wait the repair waits for it; the run does not end, so neither does the wait.
        qdtest::Ran waited = run(root, "qdcheck", {"--repair", "--yes", "--wait", "3", "C:\\QD"});
        EXPECT_EQ(waited.exit_code, 1) << waited.output;
        EXPECT_EQ(differences(snapshot(qd), before), "");
        live.kill();
        qdtest::Ran after = run(root, "qdcheck", {"C:\\QD"});
        EXPECT_EQ(after.exit_code, 1) << after.output;
        EXPECT_NE(after.output.find(c.stopped), std::string::npos) << after.output;
        EXPECT_EQ(after.output.find("busy"), std::string::npos) << after.output;
    }
}

// Killed before each of its file operations in turn, then run again: the
// list ends as the programs' own repair leaves it.
TEST_F(QdcheckRepairTest, KilledAtEachFileOperationTheNextRepairCompletesIt) {
    for (const Damage& c : damages()) {
        SCOPED_TRACE(c.what);
        const Files expected = reference(c);
        bool finished = false;
        int kills = 0;
        for (int n = 1; n < 2000 && !finished; ++n) {
            fresh(root);
            c.make(qd);
            qdtest::Ran killed = run(root, "qdcheck", repair_args(c), {"QDPC_KILL_AT_FILE_OP=" + std::to_string(n)});
            if (killed.exit_code == 0) {
                finished = true;
                continue;
            }
            ASSERT_EQ(killed.exit_code, -1) << "at " << n << ": " << killed.output;
            ++kills;
            qdtest::Ran again = run(root, "qdcheck", repair_args(c));
            ASSERT_EQ(again.exit_code, 0) << "killed at " << n << ":\n" << again.output;
            ASSERT_EQ(differences(snapshot(qd, false), expected), "") << "killed at " << n << ":\n" << again.output;
        }
        EXPECT_TRUE(finished);
        EXPECT_GT(kills, 1) << "a repair makes more than one change";
    }
}

}  // namespace
}  // namespace qd

namespace qd {
namespace {

// A move of the demo's list from C:\QD to C:\NEU by menu M, stopped at a point
// of its run, and repaired: the drive afterwards as menu M's own completion
// (the same move given again) leaves it, or, where the move is taken back, as
// the demo was before it; the copies before the repair byte for byte the
// files they were; and the repair killed at each of its file operations, then
// run again, ends the same way.
class QdcheckMoveRepairTest : public ::testing::Test {
protected:
    struct Stopped {
        const char* what;
        std::function<bool(const fsys::path& root)> is;   // the state a kill of the move left
        bool taken_back = false;                          // the repair takes the move back
        std::vector<std::string> env;                     // the repair's machine
        uint32_t kill_at = 0;                             // found by the suite's set-up
        std::shared_ptr<qdtest::TempDir> damaged;         // the drive as the stopped move left it
        Files reference;                                  // and as the list should end
    };

    static std::string record_of(const fsys::path& root) {
        return fsys::exists(root / "qd" / "qdmove.qdx") ? qdtest::read_file(root / "qd" / "qdmove.qdx") : "";
    }
    static size_t files_in(const fsys::path& dir) {
        size_t n = 0;
        if (fsys::is_directory(dir))
            for (const auto& e : fsys::directory_iterator(dir)) n += e.is_regular_file();
        return n;
    }
    static std::vector<Stopped>& stops() {
        static std::vector<Stopped> cases = {
            {"its record cut short",
             [](const fsys::path& r) {
                 std::string b = record_of(r);
                 return fsys::exists(r / "qd" / "qdmove.qdx") && b.find("\r\n", b.find("\r\n") + 1) == std::string::npos;
             },
             true, {}, 0, {}, {}},
            {"while copying the files",
             [](const fsys::path& r) { return record_of(r).rfind("c", 0) == 0 && files_in(r / "neu") >= 10; },
             false, {}, 0, {}, {}},
            {"while copying, the files no longer fitting there",
             [](const fsys::path& r) { return record_of(r).rfind("c", 0) == 0 && files_in(r / "neu") >= 10; },
             true, {"QDPC_FREE_C=4096"}, 0, {}, {}},
            {"after every copy, nothing deleted yet",
             [](const fsys::path& r) { return record_of(r).rfind("d", 0) == 0 && fsys::exists(r / "qd" / "qd6.qdx"); },
             false, {}, 0, {}, {}},
            {"while deleting the old files",
             [](const fsys::path& r) {
                 return record_of(r).rfind("d", 0) == 0 && !fsys::exists(r / "qd" / "qd6.qdx") &&
                        fsys::exists(r / "qd" / "qd3.qdx");
             },
             false, {}, 0, {}, {}},
        };
        return cases;
    }

    static qdtest::Ran run(const fsys::path& root, const std::string& program, std::vector<std::string> args,
                           std::vector<std::string> env = {}) {
        args.insert(args.begin(), program);
        env.push_back("QDPC_DRIVES=C=" + root.string());
        env.push_back("QDPC_VIRTUAL_CLOCK=1");
        return qdtest::run_program(args, env);
    }
    static qdtest::Ran menu_m(const fsys::path& root, uint32_t kill_at) {
        std::vector<std::string> env;
        if (kill_at) env.push_back("QDPC_KILL_AT_FILE_OP=" + std::to_string(kill_at));
        return run(root, qdtest::binary_path("tests/maintenance/maintenance_helper_menu_m"), {"c:\\qd", "c:\\neu"}, env);
    }
    static void lay_out(const fsys::path& root, const fsys::path& from) {
        for (const auto& e : fsys::directory_iterator(root)) fsys::remove_all(e.path());
        for (const auto& e : fsys::directory_iterator(from))
            fsys::copy(e.path(), root / e.path().filename(), fsys::copy_options::recursive);
    }
    // The drive's files but the runs' own (the activity file and its signs of
    // life) and the copies a repair made beside the list.
    static Files drive(const fsys::path& root) {
        Files files;
        for (auto it = fsys::recursive_directory_iterator(root); it != fsys::recursive_directory_iterator(); ++it) {
            const std::string name = it->path().filename().string();
            if (it->is_directory() && name.rfind("qd-repair-", 0) == 0) {
                it.disable_recursion_pending();
                continue;
            }
            if (!it->is_regular_file() || name == "qd13.qdx" || name == "qd13.lck") continue;
            std::string bytes = qdtest::read_file(it->path());
            if (name == "qd1.qdx") bytes = without_time_stamps(bytes);
            files[fsys::relative(it->path(), root).string()] = bytes;
        }
        return files;
    }
    static fsys::path backup_of(const fsys::path& root) {
        for (const auto& e : fsys::directory_iterator(root))
            if (e.path().filename().string().rfind("qd-repair-", 0) == 0) return e.path();
        return {};
    }

    // Each stop found by killing menu M's move at its file operations in
    // turn; its reference made from a copy of it.
    static void SetUpTestSuite() {
        const qdtest::TempDir* demo = qdtest::demo_installation();
        ASSERT_NE(demo, nullptr);
        qdtest::TempDir scratch;
        for (uint32_t n = 1; n < 1000; ++n) {
            lay_out(scratch.path(), demo->path());
            qdtest::Ran r = menu_m(scratch.path(), n);
            if (r.exit_code == 0) break;   // the move has fewer file operations
            for (Stopped& c : stops()) {
                if (c.damaged || !c.is(scratch.path())) continue;
                c.kill_at = n;
                c.damaged = std::make_shared<qdtest::TempDir>();
                lay_out(c.damaged->path(), scratch.path());
            }
        }
        for (Stopped& c : stops()) {
            ASSERT_NE(c.damaged, nullptr) << c.what;
            lay_out(scratch.path(), c.taken_back ? demo->path() : c.damaged->path());
            if (!c.taken_back) {
                ASSERT_EQ(menu_m(scratch.path(), 0).exit_code, 0) << c.what;
            }
            c.reference = drive(scratch.path());
        }
    }

    static void TearDownTestSuite() {
        for (Stopped& c : stops()) c.damaged.reset();
    }

    qdtest::TempDir root;
};

TEST_F(QdcheckMoveRepairTest, EachStoppedMoveIsCompletedAsMenuMCompletesItOrTakenBack) {
    for (Stopped& c : stops()) {
        SCOPED_TRACE(std::string(c.what) + ", the move killed at its file operation " + std::to_string(c.kill_at));
        lay_out(root.path(), c.damaged->path());
        const Files damaged = drive(root.path());
        qdtest::Ran check = run(root.path(), qdtest::program("qdcheck"), {"C:\\QD"}, c.env);
        EXPECT_EQ(check.exit_code, 1) << check.output;
        EXPECT_NE(check.output.find("qdmove.qdx: a move of the index list"), std::string::npos) << check.output;
        std::vector<std::string> args = {"--repair", "--yes", "C:\\QD"};
        qdtest::Ran r = run(root.path(), qdtest::program("qdcheck"), args, c.env);
        ASSERT_EQ(r.exit_code, 0) << r.output;
        EXPECT_NE(r.output.find(c.taken_back ? "was taken back" : "the index list is now c:\\neu\\"), std::string::npos)
            << r.output;
        EXPECT_NE(r.output.find(c.taken_back ? "c:\\qd\\: sound" : "c:\\neu\\: sound"), std::string::npos) << r.output;
        EXPECT_EQ(differences(drive(root.path()), c.reference), "") << r.output;
        // The copies: each the file it was, at its place below the backup.
        const fsys::path b = backup_of(root.path());
        ASSERT_FALSE(b.empty());
        size_t copies = 0;
        for (const auto& [name, bytes] : snapshot(b)) {
            const std::string at = name.rfind("C/", 0) == 0 ? name.substr(2) : "qd/" + name;
            ASSERT_TRUE(damaged.count(at) || at.find("qd1.qdx") != std::string::npos) << at;
            const std::string was = at.find("qd1.qdx") != std::string::npos ? without_time_stamps(bytes) : bytes;
            EXPECT_EQ(was, damaged.at(at)) << at;
            ++copies;
        }
        EXPECT_GT(copies, 0u);
        EXPECT_TRUE(fsys::exists(b / "qdmove.qdx"));
        qdtest::Ran again = run(root.path(), qdtest::program("qdcheck"),
                                {"--repair", "--yes", c.taken_back ? "C:\\QD" : "C:\\NEU"}, c.env);
        EXPECT_EQ(again.exit_code, 0) << again.output;
        EXPECT_NE(again.output.find("nothing to repair"), std::string::npos) << again.output;
    }
}

TEST_F(QdcheckMoveRepairTest, KilledAtEachFileOperationTheNextRepairEndsIt) {
    for (Stopped& c : stops()) {
        SCOPED_TRACE(c.what);
        bool finished = false;
        int kills = 0;
        for (int n = 1; n < 2000 && !finished; ++n) {
            lay_out(root.path(), c.damaged->path());
            std::vector<std::string> env = c.env;
            env.push_back("QDPC_KILL_AT_FILE_OP=" + std::to_string(n));
            qdtest::Ran killed = run(root.path(), qdtest::program("qdcheck"), {"--repair", "--yes", "C:\\QD"}, env);
            if (killed.exit_code == 0) {
                finished = true;
                continue;
            }
            ASSERT_EQ(killed.exit_code, -1) << "at " << n << ": " << killed.output;
            ++kills;
            // Where the list stands now: a kill after the record went leaves the move done.
            const bool here = fsys::exists(root.path() / "qd" / "qdmove.qdx") || fsys::exists(root.path() / "qd" / "qd6.qdx");
            qdtest::Ran again =
                run(root.path(), qdtest::program("qdcheck"), {"--repair", "--yes", here ? "C:\\QD" : "C:\\NEU"}, c.env);
            ASSERT_EQ(again.exit_code, 0) << "killed at " << n << ":\n" << again.output;
            ASSERT_EQ(differences(drive(root.path()), c.reference), "") << "killed at " << n << ":\n" << again.output;
        }
        EXPECT_TRUE(finished);
        EXPECT_GT(kills, 0);
    }
}

}  // namespace
}  // namespace qd
