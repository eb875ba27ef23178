// qdsetup run as a program: the installations it lays out read back through
// the store and the modules that own each file, with the machine's drive C:
// on a fresh temporary directory (for qdsetup through QDPC_DRIVES, here
// through the test machine).
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/frame_state.h"
#include "store/directory_table.h"
#include "store/file_register.h"
#include "platform/host_login.h"
#include "run_program.h"
#include "store/control_record.h"
#include "store/locate.h"
#include "store/state_letter.h"
#include "store/store_state.h"
#include "store/users_file.h"
#include "testkit/host_user.h"
#include "testkit/machine.h"
#include "testkit/programs.h"
#include "testkit/temp_dir.h"
#include "wordlist/records.h"

namespace qd {
namespace {

namespace fsys = std::filesystem;

qdtest::Ran qdsetup(const qdtest::TempDir& root, std::vector<std::string> args) {
    args.insert(args.begin(), qdtest::program("qdsetup"));
    return qdtest::run_program(args, {"QDPC_DRIVES=C=" + root.str()});
}

// Every file below `dir` with its bytes and modification time.
std::map<std::string, std::pair<std::string, fsys::file_time_type>> snapshot(const fsys::path& dir) {
    std::map<std::string, std::pair<std::string, fsys::file_time_type>> files;
    for (const auto& e : fsys::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            files[fsys::relative(e.path(), dir).string()] = {qdtest::read_file(e.path()), e.last_write_time()};
    return files;
}

std::map<std::string, uint16_t> read_word_file(const fsys::path& p, bool& intact) {
    std::string bytes = qdtest::read_file(p);
    wordlist::MemorySource src(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    wordlist::RecordReader reader(src);
    wordlist::WordRecord rec;
    std::map<std::string, uint16_t> words;
    wordlist::ReadResult res;
    intact = true;
    while ((res = reader.next(rec)) == wordlist::ReadResult::kRecord) {
        auto [it, fresh] = words.emplace(std::string(reinterpret_cast<const char*>(rec.word), rec.length), rec.count);
        intact = intact && fresh;   // each word once
    }
    intact = intact && res == wordlist::ReadResult::kEnd;
    return words;
}

struct ReadBack {
    store::ControlRecord rec;
    std::vector<store::RegisterRecord> files;
    std::vector<store::DirectoryEntry> dirs;
    store::UsersFile users;
};

// Reads the installation at C:\<name>\ as the programs do and checks what
// holds for every installation; `documents` is how many files it indexes.
void check_installation(const qdtest::TempDir& root, const std::string& name, size_t documents, ReadBack& out) {
    qdtest::start_machine(root);
    FrameState fs;
    store::StoreState ss;
    const std::string dir = "C:\\" + name + "\\";
    std::string dos_dir = "c:\\" + name + "\\";
    std::transform(dos_dir.begin(), dos_dir.end(), dos_dir.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });

    std::string located = dir;
    ASSERT_EQ(store::locate_index_list(fs, located, 99), qd::kStatusOk);
    int state = 0;
    std::string message;
    ASSERT_EQ(store::query_state(fs, ss, dir, state, message), qd::kStatusOk);
    EXPECT_EQ(state, 1);   // a

    ASSERT_EQ(store::read_control_record(fs, dir, out.rec), qd::store::RecordResult::kOk);
    EXPECT_TRUE(store::release_supported(out.rec));
    uint16_t fil_exist = store::cr_get(out.rec, store::Cw::fil_exist);
    EXPECT_EQ(fil_exist, documents);
    EXPECT_NE(store::cr_get(out.rec, store::Cw::qd1time) | store::cr_get(out.rec, store::Cw::qd0time) |
                  store::cr_get(out.rec, store::Cw::qd3time), 0)
        << "time stamps refreshed";

    std::string program;
    ASSERT_EQ(store::program_directory(fs, dir, program), qd::kStatusOk);
    EXPECT_EQ(program, dos_dir);
    EXPECT_EQ(qdtest::read_file(root.path() / name / "qdu.bat"), "qdutil " + dos_dir);
    std::string reg = qdtest::read_file(root.path() / name / "qd8.qdx");
    EXPECT_EQ(reg.substr(reg.size() - dos_dir.size() - 2), dos_dir + "\r\n");

    ASSERT_EQ(store::read_users_file(fs, dir, out.users), qd::kStatusOk);
    ASSERT_FALSE(out.users.users.empty());
    EXPECT_EQ(out.users.users[0].name, out.users.administrator);

    // The register: exactly fil_exist records, each pointing at an entry of
    // the directory table whose directory holds the file.
    EXPECT_EQ(fsys::file_size(root.path() / name / "qd3.qdx"), documents ? documents * 21 : 4u);
    ASSERT_EQ(store::read_file_register(fs, dir, fil_exist, out.files), qd::kStatusOk);
    std::string table;
    ASSERT_EQ(store::read_directory_table(fs, dir, table), qd::kStatusOk);
    ASSERT_TRUE(store::decode_directory_table(table, out.dirs));
    EXPECT_LT(store::cr_get(out.rec, store::Cw::fodxtrec), store::kTableFull);
    std::map<uint16_t, const store::DirectoryEntry*> by_offset;
    for (const auto& e : out.dirs) {
        by_offset[e.offset] = &e;
        EXPECT_FALSE(e.label.empty()) << e.path;
        EXPECT_LE(e.label.size(), store::kLabelMax);
        EXPECT_EQ(e.path.back(), '\\');
    }
    for (const auto& f : out.files) {
        ASSERT_FALSE(f.removed());
        auto it = by_offset.find(f.directory);
        ASSERT_NE(it, by_offset.end()) << f.name << " points at " << f.directory;
        std::string host;
        ASSERT_TRUE(dos::host_path(it->second->path + f.name, host));
        EXPECT_TRUE(fsys::is_regular_file(host)) << it->second->path << f.name;
    }
}

// The documents a directory holds that qdsetup indexes: 8.3 names.
size_t count_documents(const fsys::path& docs) {
    size_t n = 0;
    for (const auto& e : fsys::recursive_directory_iterator(docs))
        if (e.is_regular_file() && e.path().filename().string()[0] != '.') ++n;
    return n;
}

TEST(Qdsetup, DemoOnTheShippedDocuments) {
    qdtest::TempDir root;
    fsys::path docs = qdtest::source_path("data/demo-docs");
    size_t n = count_documents(docs);
    ASSERT_GT(n, 20u);
    qdtest::Ran r = qdsetup(root, {"--demo", docs.string(), (root.path() / "demo").string()});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    ReadBack rb;
    check_installation(root, "demo", n, rb);
    EXPECT_EQ(rb.users.administrator, "default operator");
    EXPECT_EQ(store::cr_get(rb.rec, store::Cw::control_word) & store::kCwNetworkMode, 0);
    // A label per directory, from the documents' label list.
    bool letters = false;
    for (const auto& e : rb.dirs) letters = letters || e.label == "Briefe an Kunden";
    EXPECT_TRUE(letters);

    bool intact = false;
    std::map<std::string, uint16_t> words = read_word_file(root.path() / "demo" / "qlista", intact);
    EXPECT_TRUE(intact);
    // Words are kept in code page 437, folded to lower case.
    EXPECT_GT(words["kartoffeln"], 1);
    EXPECT_GT(words["gr\x81\xE1" "en"], 0);   // "Grüßen"
    EXPECT_EQ(words.count("Kartoffeln"), 0u);
    EXPECT_GT(words["\x84pfel"], 0);   // "Äpfel"
    // The documents were copied in as code page 437.
    std::string host;
    ASSERT_TRUE(dos::host_path(rb.dirs[0].path, host));
    EXPECT_NE(qdtest::read_file(fsys::path(host) / "liesmich.txt").find("f\x81r"), std::string::npos);
}

// A directory in capital letters that is not there yet: the DOS path names
// it in small letters, and the documents go below it, not beside it.
TEST(Qdsetup, DemoIntoANewDirectoryInCapitals) {
    qdtest::TempDir root;
    fsys::path docs = root.path() / "docs";
    qdtest::write_file(docs / "briefe" / "brief.txt", "Brief");
    qdtest::write_file(docs / "notiz.txt", "Notiz");
    qdtest::Ran r = qdsetup(root, {"--demo", docs.string(), (root.path() / "QD").string()});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_FALSE(fsys::exists(root.path() / "qd"));
    EXPECT_TRUE(fsys::is_regular_file(root.path() / "QD" / "texte" / "briefe" / "brief.txt"));
    ReadBack rb;
    check_installation(root, "QD", 2, rb);
}

TEST(Qdsetup, DemoOnThousandsOfGeneratedFiles) {
    qdtest::TempDir root;
    fsys::path docs = root.path() / "docs";
    const int kDirs = 40, kPerDir = 80;
    for (int d = 0; d < kDirs; ++d)
        for (int f = 0; f < kPerDir; ++f)
            qdtest::write_file(docs / ("dir" + std::to_string(d)) / ("doc" + std::to_string(f) + ".txt"),
                               "Gemeinsam im Verzeichnis verz" + std::to_string(d) + " steht nummer" +
                                   std::to_string(d * kPerDir + f) + ".\r\n");
    qdtest::write_file(docs / "dir0" / "a name too long.text", "skipped");
    qdtest::Ran r = qdsetup(root, {"--demo", docs.string(), (root.path() / "big").string()});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("not an 8.3 name"), std::string::npos) << r.output;
    ReadBack rb;
    check_installation(root, "big", kDirs * kPerDir, rb);
    EXPECT_EQ(rb.dirs.size(), static_cast<size_t>(kDirs));

    bool intact = false;
    std::map<std::string, uint16_t> words = read_word_file(root.path() / "big" / "qlista", intact);
    EXPECT_TRUE(intact);
    EXPECT_EQ(words["gemeinsam"], kDirs * kPerDir);
    for (int d = 0; d < kDirs; ++d) EXPECT_EQ(words["verz" + std::to_string(d)], kPerDir);
    for (int i = 0; i < kDirs * kPerDir; i += 97) EXPECT_EQ(words["nummer" + std::to_string(i)], 1);
}

TEST(Qdsetup, SecondRunRefusesAndChangesNothing) {
    qdtest::TempDir root;
    fsys::path target = root.path() / "inst";
    ASSERT_EQ(qdsetup(root, {target.string()}).exit_code, 0);
    auto before = snapshot(root.path());
    for (std::vector<std::string> args : {std::vector<std::string>{target.string()},
                                          {"--demo", qdtest::source_path("data/demo-docs"), target.string()},
                                          {"--network", "--terminal", "vt100", target.string()}}) {
        qdtest::Ran again = qdsetup(root, args);
        EXPECT_EQ(again.exit_code, 1);
        EXPECT_NE(again.output.find("already holds an index list"), std::string::npos) << again.output;
        EXPECT_EQ(snapshot(root.path()), before);
    }
    // A state file alone marks an index list too.
    fsys::remove(target / "qd1.qdx");
    fsys::rename(target / "qd7a.qdx", target / "qd7V.qdx");
    EXPECT_EQ(qdsetup(root, {target.string()}).exit_code, 1);

    // Forced, it is laid out anew, starting idle; the register keeps the
    // index lists it names.
    qdtest::write_file(target / "qd8.qdx", "C:\\SUB\r\nc:\\inst\\\r\n");
    // The old list's own files that the new one does not write do not
    // outlive it (its access code, a removal under way, a second word
    // file); what is not the list's stays.
    for (const char* name : {"QDCODE.QDX", "qdutmp.qdx", "qdutcnt.qdx", "qdd2.qdx"})
        qdtest::write_file(target / name, "old");
    qdtest::write_file(target / "notes.txt", "mine");
    qdtest::write_file(target / "qd.txt", "mine too");
    ASSERT_EQ(qdsetup(root, {"--force", target.string()}).exit_code, 0);
    for (const char* name : {"QDCODE.QDX", "qdutmp.qdx", "qdutcnt.qdx", "qdd2.qdx"})
        EXPECT_FALSE(fsys::exists(target / name)) << name;
    EXPECT_EQ(qdtest::read_file(target / "notes.txt"), "mine");
    EXPECT_EQ(qdtest::read_file(target / "qd.txt"), "mine too");
    EXPECT_FALSE(fsys::exists(target / "qdsetup.old"));
    EXPECT_FALSE(fsys::exists(target / "qd7V.qdx"));
    EXPECT_EQ(qdtest::read_file(target / "qd8.qdx"), "c:\\sub\\\r\nc:\\inst\\\r\n");
    ReadBack rb;
    check_installation(root, "inst", 0, rb);
}

// A register longer than any one block the tools read comes back whole.
TEST(Qdsetup, ForcedKeepsALongRegisterWhole) {
    qdtest::TempDir root;
    fsys::path target = root.path() / "inst";
    ASSERT_EQ(qdsetup(root, {target.string()}).exit_code, 0);
    std::string reg = "c:\\inst\\\r\n";
    for (int i = 0; reg.size() <= 0x10000 + 300; ++i) reg += "c:\\liste" + std::to_string(i) + "\\\r\n";
    qdtest::write_file(target / "qd8.qdx", reg);
    ASSERT_EQ(qdsetup(root, {"--force", target.string()}).exit_code, 0);
    std::string now = qdtest::read_file(target / "qd8.qdx");
    EXPECT_EQ(now.size(), reg.size());
    EXPECT_TRUE(now == reg);
}

// A UTF-8 document is converted character by character; a character without
// a code page 437 form becomes '?' and leaves the rest of the document alone,
// so its words stay whole. A document that is not UTF-8 is taken as code
// page 437 already.
TEST(Qdsetup, DemoConvertsEachCharacterToCodePage437) {
    struct Case {
        const char* name;     // 8.3, in DOCS
        std::string bytes;    // as the document is
        std::string copied;   // as texte\ holds it
    } cases[] = {
        {"umlaut.txt", "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln", "Gr\x81\xE1" "e aus K\x94ln"},
        {"euro.txt", "Gr\xC3\xBC\xC3\x9F" "e, 5 \xE2\x82\xAC f\xC3\xBCr \xC3\x84pfel",
         "Gr\x81\xE1" "e, 5 ? f\x81r \x8E" "pfel"},
        {"emoji.txt", "s\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80 \xC3\xA4", "s\x81\xE1 ? \x84"},
        {"cjk.txt", "M\xC3\xBCller \xE4\xB8\xAD\xE6\x96\x87", "M\x81ller ??"},
        {"bom.txt", "\xEF\xBB\xBF\xC3\x9C" "ber", "\x9A" "ber"},
        {"cp437.txt", "f\x81r M\x81ller", "f\x81r M\x81ller"},
        {"cut.txt", "Gr\xC3\xBC\xC3", "Gr\xC3\xBC\xC3"},   // not UTF-8: a sequence cut off
        {"ascii.txt", "plain text\r\n", "plain text\r\n"},
    };
    qdtest::TempDir root;
    fsys::path docs = root.path() / "docs";
    for (const Case& c : cases) qdtest::write_file(docs / c.name, c.bytes);
    qdtest::Ran r = qdsetup(root, {"--demo", docs.string(), (root.path() / "inst").string()});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    for (const Case& c : cases)
        EXPECT_EQ(qdtest::read_file(root.path() / "inst" / "texte" / c.name), c.copied) << c.name;
    bool intact = false;
    std::map<std::string, uint16_t> words = read_word_file(root.path() / "inst" / "qlista", intact);
    EXPECT_TRUE(intact);
    EXPECT_EQ(words["gr\x81\xE1" "e"], 2) << "the euro sign split no word";
    EXPECT_EQ(words["\x84pfel"], 1);
    EXPECT_EQ(words["m\x81ller"], 2);
    EXPECT_EQ(words["\x81" "ber"], 1);
    EXPECT_EQ(words["k\x94ln"], 1);
    EXPECT_EQ(words.count("ln"), 0u);
}

// What is in texte\ already is never replaced, with --force neither: the
// installation is refused and nothing is written, unless the file there has
// the very bytes the copy would have.
TEST(Qdsetup, DemoNeverReplacesADocumentItDidNotWrite) {
    struct Case {
        const char* what;
        std::function<void(const fsys::path& texte)> place;
        bool force;
        int exit_code;
        const char* says;
    } cases[] = {
        {"another document of the same name",
         [](const fsys::path& t) { qdtest::write_file(t / "briefe" / "brief.txt", "mein Brief"); }, false, 1,
         "brief.txt already exists"},
        {"the same with --force",
         [](const fsys::path& t) { qdtest::write_file(t / "briefe" / "brief.txt", "mein Brief"); }, true, 1,
         "brief.txt already exists"},
        {"the same name in other letters",
         [](const fsys::path& t) { qdtest::write_file(t / "BRIEFE" / "Brief.TXT", "mein Brief"); }, true, 1,
         "Brief.TXT already exists"},
        {"a directory where the document goes",
         [](const fsys::path& t) { fsys::create_directories(t / "briefe" / "brief.txt"); }, true, 1,
         "brief.txt already exists"},
        {"a file where its directory goes", [](const fsys::path& t) { qdtest::write_file(t / "briefe", "x"); }, true,
         1, "is not a directory"},
        {"the document as the copy would be",
         [](const fsys::path& t) { qdtest::write_file(t / "briefe" / "brief.txt", "Gr\x81\xE1" "e"); }, true, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qdtest::TempDir root;
        fsys::path docs = root.path() / "docs", target = root.path() / "inst";
        qdtest::write_file(docs / "briefe" / "brief.txt", "Gr\xC3\xBC\xC3\x9F" "e");
        qdtest::write_file(docs / "notiz.txt", "Notiz");
        if (c.force) {
            ASSERT_EQ(qdsetup(root, {target.string()}).exit_code, 0);
        }
        c.place(target / "texte");
        auto before = snapshot(root.path());
        std::vector<std::string> args = {"--demo", docs.string(), target.string()};
        if (c.force) args.insert(args.begin(), "--force");
        qdtest::Ran r = qdsetup(root, args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.output;
        if (c.exit_code != 0) {
            EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
            EXPECT_TRUE(snapshot(root.path()) == before) << "something was written";
        } else {
            EXPECT_EQ(snapshot(root.path())["inst/texte/briefe/brief.txt"], before["inst/texte/briefe/brief.txt"]);
            ReadBack rb;
            check_installation(root, "inst", 2, rb);
        }
    }
}

// What qdsetup prints is UTF-8, as the host spells its names: the DOS path of
// a directory with an umlaut and an administrator's name with one are not
// shown in code page 437, and no bell rings among the lines.
TEST(Qdsetup, PrintsNamesAsTheHostSpellsThem) {
    struct Case {
        std::vector<std::string> args;   // the last is a directory below the test's root
        int exit_code;
        std::string says;
    } cases[] = {
        {{"M\xC3\xBCller"}, 0, "(DOS c:\\m\xC3\xBCller\\)"},
        {{"--network", "--admin", "J\xC3\xBCrgen", "net"}, 0, "administrator \"J\xC3\xBCrgen\""},
        {{"M\xC3\xBC ller"}, 1, "the DOS path c:\\m\xC3\xBC ller\\ holds a blank"},
        {{std::string(60, 'p') + "/\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4"}, 1,
         "\\\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\\ is longer than 70"},
    };
    for (Case& c : cases) {
        qdtest::TempDir root;
        c.args.back() = (root.path() / c.args.back()).string();
        qdtest::Ran r = qdsetup(root, c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find('\a'), std::string::npos) << "a bell in: " << r.output;
        EXPECT_EQ(dos::utf8_to_cp437(r.output).find('?'), std::string::npos) << "not UTF-8: " << r.output;
    }
}

// Whether an installation is what its run said: exit 0 and a sound index
// list, or exit 3 and the directory exactly as it was before the run.
void expect_all_or_nothing(const qdtest::TempDir& root, const qdtest::Ran& r,
                           const std::map<std::string, std::pair<std::string, fsys::file_time_type>>& before,
                           const fsys::path& under, size_t documents) {
    if (r.exit_code == 0) {
        ReadBack rb;
        check_installation(root, fsys::relative(under, root.path()).string(), documents, rb);
    } else {
        EXPECT_EQ(r.exit_code, 3) << r.output;
        EXPECT_TRUE(snapshot(under) == before) << "the failed run changed the directory: " << r.output;
        EXPECT_FALSE(fsys::exists(under / "qdsetup.new")) << r.output;
        EXPECT_FALSE(fsys::exists(under / "qdsetup.old")) << r.output;
    }
}

// Each write and each directory the run makes failing in turn, as a full
// disk or a drive that is not ready fails them: every run that fails leaves
// the directory as it was (no index list, or the old one untouched), every
// run that ends well leaves a sound one.
TEST(Qdsetup, EachFailingCallLeavesTheDirectoryAsItWas) {
    struct Case {
        const char* what;
        bool over_a_list;
        const char* fault;
    } cases[] = {
        {"a new installation, disk full", false, "disk-full"},
        {"forced over an index list, disk full", true, "disk-full"},
        {"forced over an index list, drive not ready", true, "not-ready"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qdtest::TempDir root;
        fsys::path docs = root.path() / "docs", target = root.path() / "inst";
        qdtest::write_file(docs / "briefe" / "brief.txt", "Gr\xC3\xBC\xC3\x9F" "e");
        qdtest::write_file(docs / "notiz.txt", "Notiz");
        auto prepare = [&] {
            fsys::remove_all(target);
            fsys::create_directories(target);
            if (c.over_a_list) {
                ASSERT_EQ(qdsetup(root, {target.string()}).exit_code, 0);
            }
        };
        prepare();
        auto before = snapshot(target);
        int failed = 0, ended_well = 0;
        for (int n = 1; n < 400 && ended_well < 3; ++n) {
            SCOPED_TRACE("failing call " + std::to_string(n));
            std::vector<std::string> args = {qdtest::program("qdsetup"), "--demo", docs.string(),
                                             target.string()};
            if (c.over_a_list) args.insert(args.begin() + 1, "--force");
            qdtest::Ran r = qdtest::run_program(args, {"QDPC_DRIVES=C=" + root.str(),
                                                       "QDPC_FAIL_AT_FILE_OP=" + std::to_string(n),
                                                       std::string("QDPC_FAIL_ERROR=") + c.fault});
            expect_all_or_nothing(root, r, before, target, 2);
            EXPECT_EQ(r.output.find("Abort, Retry, Fail?"), std::string::npos) << "asked on the console";
            if (r.exit_code == 0) {
                ++ended_well;
                prepare();
                before = snapshot(target);
            } else {
                ended_well = 0;
                ++failed;
            }
        }
        EXPECT_EQ(ended_well, 3);
        EXPECT_GT(failed, 10);
    }
}

// Killed before each changing file call in turn, forced over an index list:
// before it puts its files in place, the old list stays whole, and the next
// run replaces it; while it puts them in place, the list has no state file
// (no program works on it) and the old files wait in qdsetup.old, which the
// next run will not drop: it refuses until they are put back.
TEST(Qdsetup, KilledAtEachCallTheNextRunFinishesOrRefuses) {
    qdtest::TempDir root;
    fsys::path docs = root.path() / "docs", target = root.path() / "inst";
    qdtest::write_file(docs / "notiz.txt", "Notiz");
    ASSERT_EQ(qdsetup(root, {target.string()}).exit_code, 0);
    auto has_state_file = [&] {
        for (const auto& e : fsys::directory_iterator(target))
            if (e.path().filename().string().rfind("qd7", 0) == 0) return true;
        return false;
    };
    // The index list's own files: not the build directories, not the documents.
    auto list_files = [&] {
        auto files = snapshot(target);
        for (auto it = files.begin(); it != files.end();)
            it = it->first.rfind("qdsetup.", 0) == 0 || it->first.rfind("texte", 0) == 0 ? files.erase(it) : std::next(it);
        return files;
    };
    auto old_list = list_files();
    int killed = 0, aside = 0;
    for (int n = 1; n < 400; ++n) {
        SCOPED_TRACE("killed at changing call " + std::to_string(n));
        qdtest::Ran r = qdtest::run_program({qdtest::program("qdsetup"), "--force", "--demo", docs.string(),
                                             target.string()},
                                            {"QDPC_DRIVES=C=" + root.str(), "QDPC_KILL_AT_FILE_OP=" + std::to_string(n)});
        if (r.exit_code == 0) break;
        ASSERT_EQ(r.exit_code, -1) << r.output;
        ++killed;
        if (!has_state_file()) {
            ++aside;
            EXPECT_TRUE(fsys::exists(target / "qdsetup.old"));
            auto before = snapshot(root.path());
            qdtest::Ran again = qdsetup(root, {"--force", target.string()});
            EXPECT_EQ(again.exit_code, 1) << again.output;
            EXPECT_NE(again.output.find("qdsetup.old"), std::string::npos) << again.output;
            EXPECT_TRUE(snapshot(root.path()) == before);
            for (const auto& e : fsys::directory_iterator(target / "qdsetup.old"))
                fsys::rename(e.path(), target / e.path().filename());
            fsys::remove(target / "qdsetup.old");
        } else {
            EXPECT_TRUE(list_files() == old_list) << "the old index list changed";
        }
        ASSERT_EQ(qdsetup(root, {"--force", target.string()}).exit_code, 0);
        old_list = list_files();
        EXPECT_FALSE(fsys::exists(target / "qdsetup.new"));
        ReadBack rb;
        check_installation(root, "inst", 0, rb);
    }
    EXPECT_GT(killed, 10);
    EXPECT_GT(aside, 0);
}

// A disk that fills up, made real: a small file system in a mount namespace
// of this test only. Documents that do not fit, and a kit that does not fit.
TEST(Qdsetup, FullDiskLeavesTheDirectoryAsItWas) {
    if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "needs root and a mount namespace";
    struct Case {
        const char* what;
        const char* size;    // of the file system
        bool over_a_list;    // an installation is there before
        bool documents;
    } cases[] = {
        {"a new installation whose documents do not fit", "size=400k", false, true},
        {"forced over an index list, the documents do not fit", "size=400k", true, true},
        {"a new installation whose index files do not fit", "size=100k", false, false},
    };
    qdtest::TempDir root;
    fsys::path docs = root.path() / "docs";
    for (int n = 0; n < 200; ++n)
        qdtest::write_file(docs / ("doc" + std::to_string(n) + ".txt"), std::string(3000, 'a' + n % 26));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fsys::path small = root.path() / "small";
        fsys::create_directories(small);
        ASSERT_EQ(mount("tmpfs", small.c_str(), "tmpfs", 0, c.size), 0);
        fsys::path target = small / "inst";
        if (c.over_a_list) {
            ASSERT_EQ(qdsetup(root, {target.string()}).exit_code, 0);
        }
        auto before = snapshot(small);
        std::vector<std::string> args = {target.string()};
        if (c.documents) args.insert(args.begin(), {"--demo", docs.string()});
        if (c.over_a_list) args.insert(args.begin(), "--force");
        qdtest::Ran r = qdsetup(root, args);
        EXPECT_EQ(r.exit_code, 3) << r.output;
        EXPECT_TRUE(r.output.find("No space left on device") != std::string::npos ||
                    r.output.find("disk full") != std::string::npos)
            << r.output;
        EXPECT_TRUE(snapshot(small) == before) << "the failed run changed the directory: " << r.output;
        // Nothing is left that would make the next run ask for --force.
        if (!c.over_a_list) {
            EXPECT_FALSE(fsys::exists(target / "qd1.qdx"));
        }
        umount(small.c_str());
    }
}

TEST(Qdsetup, NetworkModeNamesTheInstallingAdministrator) {
    qdtest::TempDir root;
    ASSERT_EQ(qdsetup(root, {"--network", "--admin", "Maria M\xC3\xBCller", (root.path() / "net").string()}).exit_code, 0);
    ReadBack rb;
    check_installation(root, "net", 0, rb);
    EXPECT_EQ(rb.users.administrator, "Maria M\x81ller");
    EXPECT_NE(store::cr_get(rb.rec, store::Cw::control_word) & store::kCwNetworkMode, 0);

    std::string login = dos::host_login();
    ASSERT_FALSE(login.empty());
    ASSERT_EQ(qdsetup(root, {"--network", (root.path() / "own").string()}).exit_code, 0);
    check_installation(root, "own", 0, rb);
    EXPECT_EQ(rb.users.administrator, dos::utf8_to_cp437(login));
}

TEST(Qdsetup, TerminalProfileChosen) {
    qdtest::TempDir root;
    ASSERT_EQ(qdsetup(root, {"--terminal", "vt100", (root.path() / "vt").string()}).exit_code, 0);
    EXPECT_EQ(qdtest::read_file(root.path() / "vt" / "qd6.qdx"),
              qdtest::read_file(fsys::path(QD_KIT_DIR) / "qd6-vt100.qdx"));
    ASSERT_EQ(qdsetup(root, {(root.path() / "pc").string()}).exit_code, 0);
    EXPECT_EQ(qdtest::read_file(root.path() / "pc" / "qd6.qdx"),
              qdtest::read_file(fsys::path(QD_KIT_DIR) / "qd6-pc.qdx"));
}

// Links are not followed: a document that is a symbolic link (to a file
// outside DOCS or inside it) or a linked directory is skipped with a line,
// and nothing of what they lead to reaches the installation; each copy is
// no more open than its document.
TEST(Qdsetup, DemoTakesNoLinkAndNoCopyMoreOpenThanItsDocument) {
    qdtest::TempDir root;
    fsys::path docs = root.path() / "docs", outside = root.path() / "outside";
    qdtest::write_file(docs / "brief.txt", "Sehr geehrte Damen und Herren\r\n");
    qdtest::write_file(docs / "geheim.txt", "Vertraulich zu behandeln\r\n");
    fsys::permissions(docs / "geheim.txt", fsys::perms::owner_read | fsys::perms::owner_write);
    qdtest::write_file(outside / "shadow", "root:streng:geheimeswort\r\n");
    qdtest::write_file(outside / "more" / "daten.txt", "geheimeswort\r\n");
    fsys::create_symlink(outside / "shadow", docs / "shadow.txt");
    fsys::create_symlink(docs / "brief.txt", docs / "zweit.txt");
    fsys::create_symlink(outside / "more", docs / "mehr");
    fsys::create_symlink(outside / "shadow", docs / ".labels");
    qdtest::Ran r = qdsetup(root, {"--demo", docs.string(), (root.path() / "inst").string()});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    for (const char* skipped : {"skipped shadow.txt: a symbolic link", "skipped zweit.txt: a symbolic link",
                                "skipped mehr: a symbolic link", "skipped .labels: a symbolic link"})
        EXPECT_NE(r.output.find(skipped), std::string::npos) << r.output;
    for (const auto& e : fsys::recursive_directory_iterator(root.path() / "inst")) {
        EXPECT_FALSE(e.is_symlink()) << e.path();
        if (e.is_regular_file()) {
            EXPECT_EQ(qdtest::read_file(e.path()).find("geheimeswort"), std::string::npos) << e.path();
        }
    }
    ReadBack rb;
    check_installation(root, "inst", 2, rb);
    const fsys::perms copied = fsys::status(root.path() / "inst" / "texte" / "geheim.txt").permissions();
    EXPECT_EQ(copied & (fsys::perms::group_all | fsys::perms::others_all), fsys::perms::none);
}

// An installation inside its own documents would index its own files at the
// next run: refused, with --force too, and nothing is written.
TEST(Qdsetup, DemoRefusesAnInstallationInsideItsDocuments) {
    qdtest::TempDir root;
    fsys::path docs = root.path() / "docs";
    qdtest::write_file(docs / "brief.txt", "Sehr geehrte Damen und Herren\r\n");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--demo", docs.string(), (docs / "inst").string()},
          {"--force", "--demo", docs.string(), (docs / "inst").string()},
          {"--demo", docs.string() + "/", (docs / "a" / ".." / "inst").string()},
          {"--demo", docs.string(), docs.string()}}) {
        qdtest::Ran r = qdsetup(root, args);
        EXPECT_EQ(r.exit_code, 1) << r.output;
        EXPECT_NE(r.output.find("lies in the documents directory"), std::string::npos) << r.output;
        std::vector<std::string> there;
        for (const auto& e : fsys::recursive_directory_iterator(docs)) there.push_back(e.path().filename().string());
        EXPECT_EQ(there, std::vector<std::string>{"brief.txt"});
    }
}

// Labels are taken as menu A takes them: the characters from blank to ~ after
// the conversion, each label changed so named on the error output.
TEST(Qdsetup, DemoTakesLabelsAsMenuATakesThem) {
    qdtest::TempDir root;
    fsys::path docs = root.path() / "docs";
    qdtest::write_file(docs / "briefe" / "brief.txt", "Sehr geehrte Damen und Herren\r\n");
    qdtest::write_file(docs / "notizen" / "notiz.txt", "Termine\r\n");
    qdtest::write_file(docs / "rezepte" / "suppe.txt", "Kartoffeln\r\n");
    qdtest::write_file(docs / ".labels", "briefe = Briefe\x1b[2J an\x7f Kunden\x01\n"
                                         "notizen = Notizen f\xC3\xBCr alle\n"
                                         "rezepte = Rezepte der Kantine\n");
    qdtest::Ran r = qdsetup(root, {"--demo", docs.string(), (root.path() / "inst").string()});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("the label of briefe is taken as menu A takes it, from blank to ~ only: \"Briefe[2J an Kunden\""),
              std::string::npos) << r.output;
    EXPECT_NE(r.output.find("the label of notizen is taken as menu A takes it, from blank to ~ only: \"Notizen fr alle\""),
              std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("the label of rezepte"), std::string::npos) << r.output;
    ReadBack rb;
    check_installation(root, "inst", 3, rb);
    std::map<std::string, std::string> labels;
    for (const auto& e : rb.dirs) labels[e.path] = e.label;
    EXPECT_EQ(labels["c:\\inst\\texte\\briefe\\"], "Briefe[2J an Kunden");
    EXPECT_EQ(labels["c:\\inst\\texte\\notizen\\"], "Notizen fr alle");
    EXPECT_EQ(labels["c:\\inst\\texte\\rezepte\\"], "Rezepte der Kantine");
    // The list is sound for the checker, which reports a control byte in a label.
    qdtest::Ran check = qdtest::run_program({qdtest::program("qdcheck"), "c:\\inst\\"}, {"QDPC_DRIVES=C=" + root.str()});
    EXPECT_EQ(check.exit_code, 0) << check.output;
}

// A directory of the documents that cannot be read is named in the
// refusal, not the documents' root.
TEST(Qdsetup, AnUnreadableDirectoryOfTheDocumentsIsNamed) {
    qdtest::TempDir root;
    fsys::path docs = root.path() / "docs", closed = docs / "briefe" / "privat";
    qdtest::write_file(docs / "brief.txt", "Sehr geehrte Damen und Herren\r\n");
    qdtest::write_file(closed / "reise.txt", "Urlaub\r\n");
    fsys::permissions(root.path(), fsys::perms::all);
    fsys::permissions(closed, fsys::perms::none);
    qdtest::Ran r;
    {
        // Real and effective user both nobody's: a program started with
        // only its effective user changed cannot be traced, which a
        // sanitizer build's leak check needs at its exit.
        if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0)
            GTEST_SKIP() << "needs root and setpriv to run as nobody";
        r = qdtest::run_program({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                 qdtest::program("qdsetup"), "--demo", docs.string(), (root.path() / "inst").string()},
                                {"QDPC_DRIVES=C=" + root.str()});
    }
    fsys::permissions(closed, fsys::perms::owner_all);
    EXPECT_EQ(r.exit_code, 3) << r.output;
    EXPECT_NE(r.output.find("cannot read the documents directory " + closed.string() + ": "), std::string::npos)
        << r.output;
    EXPECT_FALSE(fsys::exists(root.path() / "inst"));
}

TEST(Qdsetup, RefusalsWriteNothing) {
    qdtest::TempDir root;
    struct Case {
        std::vector<std::string> args;
        int exit_code;
    } cases[] = {
        {{}, 2},
        {{"--terminal", "ansi", "x"}, 2},
        {{"--admin", "anna", "x"}, 2},
        {{"--bogus", "x"}, 2},
        {{"--network", "--admin", std::string(32, 'a'), "x"}, 1},
        {{"--network", "--admin", " anna", "x"}, 1},
        {{"--demo", (root.path() / "missing").string(), "x"}, 3},
        // An option given without its value falls back to no default.
        {{"--network", "--admin", "", "x"}, 2},
        {{"--network", "--admin", " ", "x"}, 2},
        {{"--demo", "", "x"}, 2},
        {{"--kit", "", "x"}, 2},
        {{"", "x"}, 2},
        {{"--kit", (root.path() / "nokit").string(), "x"}, 3},
        {{"with blank"}, 1},
        {{std::string(70, 'p')}, 1},
    };
    for (Case& c : cases) {
        if (!c.args.empty()) c.args.back() = (root.path() / c.args.back()).string();
        qdtest::Ran r = qdsetup(root, c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.output;
        EXPECT_TRUE(fsys::is_empty(root.path())) << r.output;
    }
    // A drive map that does not cover the directory.
    qdtest::Ran r = qdtest::run_program({qdtest::program("qdsetup"), (root.path() / "x").string()},
                                        {"QDPC_DRIVES=D=/nonexistent-drive"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.output.find("QDPC_DRIVES"), std::string::npos) << r.output;
    EXPECT_TRUE(fsys::is_empty(root.path()));
}

}  // namespace
}  // namespace qd
