// qdadmin as a process on real installations laid out by qdsetup: each
// command's results on standard output and its messages on the error output,
// its exit codes, and the files it leaves; the changing commands against
// what the menu operations of qdutil leave.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/host_login.h"
#include "store/control_record.h"
#include "testkit/programs.h"
#include "testkit/system_log.h"
#include "testkit/temp_dir.h"
#include "tools/run_program.h"

namespace {

namespace fsys = std::filesystem;

// What a run printed, standard output and error apart.
struct Split {
    int exit_code = -1;
    std::string out, err;
};

// Asks for the error output apart, so that a test can require one stream to be empty while it
// checks the other.
Split run_split(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    qdtest::Ran r = qdtest::run_program(argv, env, true);
    return {r.exit_code, r.output, r.error};
}

// Reads the regular files below dir into memory, keyed by their path relative to dir, so that two
// snapshots can be compared by name. Directories are not recorded: an empty one that appears or
// goes makes no difference.
std::map<std::string, std::string> snapshot(const fsys::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fsys::recursive_directory_iterator(dir))
        if (e.is_regular_file()) files[fsys::relative(e.path(), dir).string()] = qdtest::read_file(e.path());
    return files;
}

// The files that differ between two snapshots, by name.
std::vector<std::string> changed(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
    std::vector<std::string> names;
    // The first pass finds new files and files with other bytes, the second those that have gone.
    // Without the second, a deleted file would look like no change.
    for (const auto& [name, bytes] : after) {
        auto b = before.find(name);
        if (b == before.end() || b->second != bytes) names.push_back(name);
    }
    for (const auto& [name, bytes] : before)
        if (!after.count(name)) names.push_back(name + " (gone)");
    return names;
}

uint16_t word_at(const fsys::path& file, size_t offset) {
    std::string b = qdtest::read_file(file);
    // Low byte first. The casts to uint8_t matter: a char of 0x80 or more may be negative, and its
    // sign bits would spoil the high byte. Bytes 80 01 give 0x0180. The file must reach at least
    // to offset + 1.
    return static_cast<uint16_t>(static_cast<uint8_t>(b[offset]) | (static_cast<uint8_t>(b[offset + 1]) << 8));
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline still counts, while a newline at the very end adds no
        // empty line: "a\nb\n" and "a\nb" both give two lines. Empty lines in between are kept, so
        // the size can be compared with a number of results.
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A demo installation in C:\QD\ (single PC) and one in C:\QN\ (network
// mode, administered by this process's login), laid out once; every test
// works on its own copy.
class QdadminTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        kit = new qdtest::TempDir;
        for (auto [dir, extra] : {std::pair{"qd", ""}, std::pair{"qn", "--network"}}) {
            std::vector<std::string> args = {qdtest::program("qdsetup")};
            if (*extra) args.push_back(extra);
            args.insert(args.end(), {"--demo", qdtest::source_path("data/demo-docs"), (kit->path() / dir).string()});
            Split r = run_split(args, {"QDPC_DRIVES=C=" + kit->str()});
            ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
        }
    }
    static void TearDownTestSuite() {
        delete kit;
        kit = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(kit, nullptr);
        fsys::copy(kit->path(), root.path(), fsys::copy_options::recursive);
    }
    Split admin(std::vector<std::string> args, const std::string& setting = "") {
        args.insert(args.begin(), qdtest::program("qdadmin"));
        std::vector<std::string> env = {"QDPC_DRIVES=C=" + root.str(), "QDPC_VIRTUAL_CLOCK=1"};
        if (!setting.empty()) env.push_back(setting);
        return run_split(args, env);
    }
    std::string host(const char* dir) const { return (root.path() / dir).string(); }
    uint16_t files_removed(const char* dir = "qd") const { return word_at(root.path() / dir / "qd1.qdx", 2 * static_cast<size_t>(qd::store::Cw::files_removed)); }

    static qdtest::TempDir* kit;
    qdtest::TempDir root;
};
qdtest::TempDir* QdadminTest::kit = nullptr;

TEST_F(QdadminTest, ListShowsEveryFileWithItsDirectoryAndLabelInBothForms) {
    Split plain = admin({"list", "c:\\qd\\"});
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    EXPECT_EQ(plain.err, "");
    std::vector<std::string> lines = lines_of(plain.out);
    ASSERT_EQ(lines.size(), 35u);
    EXPECT_EQ(lines[0], "1\tLIESMICH.TXT\tc:\\qd\\texte\\\tAllgemeines");
    // The host directory names the same list.
    Split by_host = admin({"list", host("qd")});
    EXPECT_EQ(by_host.out, plain.out);

    Split json = admin({"list", "--json", "c:\\qd"});
    ASSERT_EQ(json.exit_code, 0) << json.err;
    nlohmann::json doc = nlohmann::json::parse(json.out);
    EXPECT_EQ(doc["format"], 1);
    EXPECT_EQ(doc["result"], "done");
    ASSERT_EQ(doc["files"].size(), 35u);
    const nlohmann::json& first = doc["files"][0];
    EXPECT_EQ(first["number"], 1);
    EXPECT_EQ(first["name"], "LIESMICH.TXT");
    EXPECT_EQ(first["directory"]["dos"], "c:\\qd\\texte\\");
    EXPECT_EQ(first["directory"]["host"], host("qd") + "/texte");
    EXPECT_EQ(first["label"], "Allgemeines");
    EXPECT_EQ(first["removed"], false);
}

TEST_F(QdadminTest, ReadOnlyCommandsChangeNothingAndRegisterNoActivity) {
    // Taken over the whole root, so it covers both installations and would also show a write to
    // the activity record qd13.qdx.
    auto before = snapshot(root.path());
    for (std::vector<std::string> args : {std::vector<std::string>{"list", "c:\\qd\\"},
                                          {"list", "--json", "--removed", "c:\\qn\\"},
                                          {"users", "c:\\qn\\"},
                                          {"remove", "--dry-run", "c:\\qd\\", "*.*"}}) {
        Split r = admin(args);
        EXPECT_EQ(r.exit_code, 0) << args[0] << ": " << r.err;
    }
    EXPECT_EQ(changed(before, snapshot(root.path())), std::vector<std::string>{});
}

TEST_F(QdadminTest, DryRunListsWhatAPatternMatches) {
    struct Case {
        std::vector<std::string> patterns;
        size_t matches;
    };
    // The expected numbers are counted from the list itself, not written down, so they follow the
    // demo documents.
    Split all = admin({"list", "c:\\qd\\"});
    std::vector<std::string> files = lines_of(all.out);
    size_t in_berichte = 0, txt = 0;
    for (const std::string& l : files) {
        // The tabs on both sides make the whole directory field match, so files in a directory
        // below it are not counted.
        if (l.find("\tc:\\qd\\texte\\berichte\\\t") != std::string::npos) ++in_berichte;
        if (l.find(".TXT\t") != std::string::npos) ++txt;
    }
    // With a single file there, the directory pattern could not be told from a pattern that names
    // one file.
    ASSERT_GT(in_berichte, 1u);
    // The cases show the matching rules: case does not matter, a pattern without a directory looks
    // in all of them, and one with a directory only there. Several patterns give their union, with
    // a file matched twice listed once: "*.*" with "liesmich.txt" is still the full number of
    // files.
    for (const Case& c : std::vector<Case>{{{"*.*"}, files.size()},
                                           {{"*.txt"}, txt},
                                           {{"liesmich.txt"}, 1},
                                           {{"LIESM?CH.*"}, 1},
                                           {{"C:\\QD\\TEXTE\\BERICHTE\\*.*"}, in_berichte},
                                           {{"c:\\qd\\texte\\berichte\\edv.txt"}, 1},
                                           {{"liesmich.txt", "c:\\qd\\texte\\berichte\\*.*"}, in_berichte + 1},
                                           {{"*.*", "liesmich.txt"}, files.size()}}) {
        std::vector<std::string> args = {"remove", "--dry-run", "c:\\qd\\"};
        args.insert(args.end(), c.patterns.begin(), c.patterns.end());
        Split r = admin(args);
        EXPECT_EQ(r.exit_code, 0) << c.patterns[0] << r.err;
        EXPECT_EQ(lines_of(r.out).size(), c.matches) << c.patterns[0];
    }
}

TEST_F(QdadminTest, ExitCodesForWrongUsageNothingMatchedAndNoIndexList) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* says;
    };
    for (const Case& c : std::vector<Case>{
             {{}, 2, "no command given"},
             {{"frobnicate", "c:\\qd\\"}, 2, "unknown command frobnicate"},
             {{"list"}, 2, "no index list given"},
             {{"list", "--jsn", "c:\\qd\\"}, 2, "unknown option --jsn"},
             {{"list", "c:\\qd\\", "extra"}, 2, "too many arguments"},
             {{"remove", "c:\\qd\\"}, 2, "at least one NAME"},
             {{"user", "c:\\qn\\", "anna"}, 2, "add or delete"},
             {{"label", "c:\\qd\\", "c:\\qd\\texte\\"}, 2, "label takes"},
             {{"label", "c:\\qd\\", "c:\\qd\\texte\\", std::string(31, 'x')}, 2, "at most 30"},
             {{"remove", "--dry-run", "c:\\qd\\", "nichts.*"}, 1, "no file of the index matches"},
             {{"label", "c:\\qd\\", "c:\\qd\\nirgends\\", "x"}, 1, "no entry for c:\\qd\\nirgends\\"},
             {{"list", "c:\\nirgends\\"}, 3, "no index list in c:\\nirgends\\"},
         }) {
        Split r = admin(c.args);
        EXPECT_EQ(r.exit_code, c.code) << (c.args.empty() ? "" : c.args[0]) << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// A drive that does not answer (here one whose directory is gone, as a file
// server cut off) is said to be not ready, not a directory without a list.
TEST_F(QdadminTest, ADriveThatIsNotReadyIsNotAMissingList) {
    Split r = run_split({qdtest::program("qdadmin"), "list", "d:\\qd\\"},
                        {"QDPC_DRIVES=C=" + root.str() + ";D=" + host("gone"), "QDPC_VIRTUAL_CLOCK=1"});
    EXPECT_EQ(r.exit_code, 3) << r.err;
    EXPECT_NE(r.err.find("d:\\qd\\: drive not ready"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("no index list"), std::string::npos) << r.err;
}

// A move of the list (menu M) that has copied every file to its target and
// stopped while it deleted the old ones: what is left in the old directory
// goes with the same move given again, so no command works on it there -
// a change made to it would be deleted with it and reported done. The list
// is the target's. A move still copying leaves the old directory the list:
// the same move copies again what changed there.
TEST_F(QdadminTest, AListWhoseMoveHasCopiedEveryFileIsTheTargetsAlone) {
    const fsys::path old_dir = root.path() / "qd";
    fsys::copy(old_dir, root.path() / "neu", fsys::copy_options::recursive);
    qdtest::write_file(old_dir / "qdmove.qdx", "dc:\\neu\\\r\nc:\\qd\r\n");
    fsys::remove(old_dir / "qd6.qdx");   // the first of the old files to go
    auto before = snapshot(root.path());
    for (std::vector<std::string> args : {std::vector<std::string>{"remove", "--yes", "c:\\qd\\", "LIESMICH.TXT"},
                                          {"label", "c:\\qd\\", "c:\\qd\\texte\\", "Neu"},
                                          {"recover", "c:\\qd\\"},
                                          {"list", "c:\\qd\\"}}) {
        SCOPED_TRACE(args[0]);
        Split r = admin(args);
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_NE(r.err.find("c:\\qd\\: the index list is being moved to c:\\neu\\ (qdmove.qdx)"), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("the same move again completes it"), std::string::npos) << r.err;
    }
    EXPECT_TRUE(changed(before, snapshot(root.path())).empty());
    Split there = admin({"remove", "c:\\neu\\", "LIESMICH.TXT"});
    EXPECT_EQ(there.exit_code, 0) << there.err;

    qdtest::write_file(old_dir / "qdmove.qdx", "cc:\\neu\\\r\nc:\\qd\r\n");
    Split copying = admin({"list", "c:\\qd\\"});
    EXPECT_EQ(copying.exit_code, 0) << copying.err;
}

// Every argument of every command is checked before a file is read: an
// empty or defaulted one, or a character without a code page 437 form (which
// would become the wildcard ?), is wrong usage and changes no byte.
TEST_F(QdadminTest, EveryArgumentIsCheckedBeforeAnythingIsRead) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const std::string qd = "c:\\qd\\", qn = "c:\\qn\\", texte = "c:\\qd\\texte\\";
    auto before = snapshot(root.path());
    for (const Case& c : std::vector<Case>{
             {{"list", ""}, "LIST is empty"},
             {{"users", "  "}, "LIST is empty"},
             {{"list", "c:\\q\u20ac\\"}, "code page 437"},
             {{"remove", qd, ""}, "NAME is empty"},
             {{"remove", "--dry-run", qd, ""}, "NAME is empty"},
             {{"remove", qd, " \t "}, "NAME is empty"},
             {{"remove", qd, "liesmich.txt", ""}, "NAME is empty"},
             {{"remove", qd, "c:\\qd\\texte\\briefe\\"}, "names no file"},
             {{"remove", qd, "c:"}, "names no file"},
             {{"remove", qd, "\u20ac" "BSAGE.TXT"}, "code page 437"},
             {{"remove", "--dry-run", qd, "\u20ac*.*"}, "code page 437"},
             {{"label", qd, "", "x"}, "the DIRECTORY is empty"},
             {{"label", qd, "\\", "x"}, "names no directory"},
             {{"label", qd, "c:\\qd\\t\u20acxte\\", "x"}, "code page 437"},
             {{"label", qd, texte, "Zeichen \x1b[2J"}, "codes 32 to 126"},
             {{"label", qd, texte, "B\u00fccher"}, "codes 32 to 126"},
             {{"label", qd, texte, "\u20ac"}, "code page 437"},
             {{"move-docs", qd, "", "c:\\qd\\neu"}, "the FROM is empty"},
             {{"move-docs", qd, "c:\\qd\\texte\\rezepte", ""}, "the TO is empty"},
             {{"move-docs", qd, "c:\\qd\\texte\\rezepte", "\\"}, "the TO \\ names no directory"},
             {{"move-docs", qd, "c:\\qd\\texte\\r\u20aczepte", "c:\\qd\\neu"}, "code page 437"},
             {{"move-docs", qd, "c:\\qd\\texte\\rezepte", "c:\\qd\\neu ordner"}, "TO: a directory holds only letters, digits"},
             {{"drive", qd, ""}, "a drive is given as a letter"},
             {{"drive", qd, " "}, "a drive is given as a letter"},
             {{"drive", qd, "\u20ac"}, "a drive is given as a letter"},
             {{"user", "add", qn, ""}, "user name is empty"},
             {{"user", "add", qn, " \t\r\n"}, "user name is empty"},
             {{"user", "add", qn, "Alle"}, "group of all users"},
             {{"user", "add", qn, "ALLE "}, "group of all users"},
             {{"user", "add", qn, std::string(81, 'a')}, "at most 80"},
             {{"user", "add", qn, "an\x01na"}, "control characters"},
             {{"user", "add", qn, "anna\u20ac"}, "code page 437"},
             {{"user", "delete", qn, ""}, "user name is empty"},
             {{"share", qn, ""}, "GROUP is empty"},
             {{"share", qn, " "}, "GROUP is empty"},
             {{"share", qn, "qd users"}, "a blank or a control character"},
         }) {
        Split r = admin(c.args);
        EXPECT_EQ(r.exit_code, 2) << c.args[0] << " " << c.args.back() << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args.back() << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.args.back();
    }
    // Not even the activity record knows of the refused runs.
    EXPECT_EQ(changed(before, snapshot(root.path())), std::vector<std::string>{});
    // The users editor's longest name is taken, cleaned as a typed one.
    Split r = admin({"user", "add", qn, " " + std::string(80, 'b') + "\r\n"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(admin({"users", qn}).out.find("\n" + std::string(80, 'b') + "\t"), std::string::npos);
}

TEST_F(QdadminTest, AStrayQd7WithoutALetterIsNoStateFile) {
    // The search for a state file finds qd7.qdx too; like the utility, qdadmin
    // takes a directory with no other state file for no index list.
    fsys::rename(root.path() / "qd" / "qd7a.qdx", root.path() / "qd" / "qd7.qdx");
    auto before = snapshot(root.path());
    for (std::vector<std::string> args : {std::vector<std::string>{"list", "c:\\qd\\"},
                                          {"remove", "c:\\qd\\", "liesmich.txt"},
                                          {"recover", "c:\\qd\\"},
                                          {"label", "c:\\qd\\", "c:\\qd\\texte\\", "x"}}) {
        Split r = admin(args);
        EXPECT_EQ(r.exit_code, 3) << args[0] << ": " << r.err;
        EXPECT_NE(r.err.find("no index list in c:\\qd\\"), std::string::npos) << args[0] << ": " << r.err;
        EXPECT_EQ(r.out, "") << args[0];
    }
    EXPECT_EQ(changed(before, snapshot(root.path())), std::vector<std::string>{});
}

// A control byte in a name of the list (another program wrote it) reaches
// no terminal: the text forms show it as the screens do, the JSON form
// escapes it, and qdcheck names the label.
TEST_F(QdadminTest, ControlBytesOfTheListAreShownNotSentToTheTerminal) {
    const fsys::path qd = root.path() / "qd";
    std::string reg = qdtest::read_file(qd / "qd3.qdx");
    reg[3] = '\x1b';   // LIESMICH.TXT -> LI<ESC>SMICH.TXT
    qdtest::write_file(qd / "qd3.qdx", reg);
    std::string table = qdtest::read_file(qd / "qd4.qdx");
    table[2 + static_cast<uint8_t>(table[0])] = '\x07';
    qdtest::write_file(qd / "qd4.qdx", table);
    Split plain = admin({"list", "c:\\qd\\"});
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    for (char c : plain.out) EXPECT_TRUE(static_cast<uint8_t>(c) >= 32 || c == '\t' || c == '\n') << int(c);
    EXPECT_NE(plain.out.find("1\tLI\u2190SMICH.TXT\t"), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("\t\u2022"), std::string::npos) << plain.out;   // the bell, as the screen shows it
    Split json = admin({"list", "--json", "c:\\qd\\"});
    EXPECT_NE(json.out.find("\"LI\\u001bSMICH.TXT\""), std::string::npos) << json.out;
    EXPECT_EQ(nlohmann::json::parse(json.out)["files"][0]["name"], "LI\x1bSMICH.TXT");
    qdtest::Ran check = qdtest::run_program({qdtest::program("qdcheck"), "c:\\qd\\"}, {"QDPC_DRIVES=C=" + root.str()});
    EXPECT_NE(check.exit_code, 0);
    EXPECT_EQ(check.output.find('\x1b'), std::string::npos);
    EXPECT_EQ(check.output.find('\x07'), std::string::npos);
    EXPECT_NE(check.output.find("holds a control byte"), std::string::npos) << check.output;
}

TEST_F(QdadminTest, LabelChangesTheDirectoryAsMenuADoes) {
    // Given in capitals and without the last backslash, the directory must still find its entry;
    // the list goes on showing the path as it was stored.
    Split r = admin({"label", "c:\\qd\\", "C:\\QD\\TEXTE", "Neue Bezeichnung"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    Split after = admin({"list", "c:\\qd\\"});
    EXPECT_EQ(lines_of(after.out)[0], "1\tLIESMICH.TXT\tc:\\qd\\texte\\\tNeue Bezeichnung");
    // An empty label is five blanks, as the menu stores it.
    r = admin({"label", "c:\\qd\\", "c:\\qd\\texte\\", ""});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(lines_of(admin({"list", "c:\\qd\\"}).out)[0], "1\tLIESMICH.TXT\tc:\\qd\\texte\\\t     ");
    // The list checks sound afterwards.
    Split check = run_split({qdtest::program("qdcheck"), "c:\\qd\\"}, {"QDPC_DRIVES=C=" + root.str()});
    EXPECT_EQ(check.exit_code, 0) << check.out;
}

TEST_F(QdadminTest, UsersAreAddedAndDeletedInNetworkModeOnly) {
    Split r = admin({"user", "add", "c:\\qn\\", "anna"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    Split users = admin({"users", "c:\\qn\\"});
    ASSERT_EQ(users.exit_code, 0) << users.err;
    EXPECT_NE(users.out.find("\nanna\t"), std::string::npos) << users.out;
    // Twice is refused, as the editor refuses it.
    r = admin({"user", "add", "c:\\qn\\", "ANNA"});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    r = admin({"user", "delete", "c:\\qn\\", "anna"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(admin({"users", "c:\\qn\\"}).out.find("anna"), std::string::npos);

    auto before = snapshot(root.path() / "qd");
    r = admin({"user", "add", "c:\\qd\\", "anna"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("network mode only"), std::string::npos) << r.err;
    EXPECT_EQ(changed(before, snapshot(root.path() / "qd")), std::vector<std::string>{});
}

TEST_F(QdadminTest, MoveDocsMovesTheFilesAndPointsTheIndexAtTheNewPlace) {
    const fsys::path from = root.path() / "qd" / "texte" / "rezepte";
    std::vector<std::string> names;
    for (const auto& e : fsys::directory_iterator(from)) names.push_back(e.path().filename().string());
    ASSERT_FALSE(names.empty());
    Split r = admin({"move-docs", "c:\\qd\\", "C:\\QD\\TEXTE\\REZEPTE", "c:\\qd\\kochbuch"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(fsys::exists(from));
    for (const std::string& n : names) EXPECT_TRUE(fsys::exists(root.path() / "qd" / "kochbuch" / n)) << n;
    Split after = admin({"list", "c:\\qd\\"});
    EXPECT_EQ(after.out.find("\\rezepte\\"), std::string::npos);
    // The entry keeps its label.
    EXPECT_NE(after.out.find("\tc:\\qd\\kochbuch\\\tRezepte aus der Kantine\n"), std::string::npos) << after.out;
    Split check = run_split({qdtest::program("qdcheck"), "c:\\qd\\"}, {"QDPC_DRIVES=C=" + root.str()});
    EXPECT_EQ(check.exit_code, 0) << check.out;

    // A target that exists, or a source that does not, changes nothing.
    auto before = snapshot(root.path());
    for (std::vector<std::string> args : {std::vector<std::string>{"move-docs", "c:\\qd\\", "c:\\qd\\texte\\briefe", "c:\\qd\\kochbuch"},
                                          {"move-docs", "c:\\qd\\", "c:\\qd\\nirgends", "c:\\qd\\neu"}}) {
        Split refused = admin(args);
        EXPECT_EQ(refused.exit_code, 1) << refused.err;
    }
    // Only the activity record keeps count of the refused runs.
    std::vector<std::string> differ = changed(before, snapshot(root.path()));
    EXPECT_TRUE(differ.empty() || differ == std::vector<std::string>{"qd/qd13.qdx"}) << differ[0];
}

// The index list's directory, the program directory and a directory above
// either are never a source: moved, the list would be gone from where its
// register and batch files say it is.
TEST_F(QdadminTest, MoveDocsRefusesTheIndexListsOwnDirectories) {
    // A copy of the list in c:\daten\qd\, its programs still in c:\qd\.
    fsys::create_directories(root.path() / "daten");
    fsys::copy(root.path() / "qd", root.path() / "daten" / "qd", fsys::copy_options::recursive);
    auto without_activity = [&] {
        auto files = snapshot(root.path());
        for (auto it = files.begin(); it != files.end();)
            it = it->first.ends_with("qd13.qdx") ? files.erase(it) : std::next(it);
        return files;
    };
    const auto before = without_activity();
    struct Case {
        const char *list, *from;
    };
    for (const Case& c : std::vector<Case>{{"c:\\qd\\", "c:\\qd"},
                                           {"c:\\qd\\", "C:\\QD\\TEXTE\\.."},
                                           {"c:\\daten\\qd\\", "c:\\daten\\qd"},
                                           {"c:\\daten\\qd\\", "c:\\daten"},
                                           {"c:\\daten\\qd\\", "c:\\qd"}}) {
        SCOPED_TRACE(std::string(c.list) + " " + c.from);
        Split r = admin({"move-docs", c.list, c.from, "c:\\neu"});
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_NE(r.err.find("holds the index list's own files"), std::string::npos) << r.err;
        EXPECT_FALSE(fsys::exists(root.path() / "neu"));
        EXPECT_EQ(changed(before, without_activity()), std::vector<std::string>{});
    }
}

TEST_F(QdadminTest, DriveChangesTheDocumentsDriveInEveryListOfTheRegister) {
    Split r = admin({"drive", "c:\\qd\\", "e:"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const std::string& line : lines_of(admin({"list", "c:\\qd\\"}).out))
        EXPECT_NE(line.find("\tE:\\qd\\texte\\"), std::string::npos) << line;   // as the menu writes it
    EXPECT_EQ(admin({"drive", "c:\\qd\\", "5"}).exit_code, 2);
    EXPECT_EQ(admin({"drive", "c:\\qd\\", "ef"}).exit_code, 2);
}

}  // namespace

namespace {

// The part of a system-log line after the program's tag, and the tag itself.
struct LogLine {
    std::string priority, tag, text;
};

LogLine parse_log_line(const std::string& line) {
    LogLine l;
    size_t close = line.find('>');
    size_t colon = line.find("]: ");
    if (line.empty() || line[0] != '<' || close == std::string::npos || colon == std::string::npos) return l;
    l.priority = line.substr(1, close - 1);
    // "<13>Jan  3 06:00:00 qdadmin[1234]: ..."
    size_t tag_end = line.rfind('[', colon);
    size_t tag_start = line.rfind(' ', tag_end) + 1;
    l.tag = line.substr(tag_start, tag_end - tag_start);
    l.text = line.substr(colon + 3);
    return l;
}

}  // namespace

// Each change is one line in the system log, facility user: who, which
// list (DOS and host directory), what and the result; a refusal says why,
// and a dry run or a reading command writes none.
TEST_F(QdadminTest, EveryChangeIsOneLineOfTheSystemLog) {
    qdtest::SystemLog log;
    ASSERT_TRUE(log.ok());
    const std::string login = "login=" + dos::host_login();
    const std::string where = "list=c:\\qd\\ host=" + host("qd") + " " + login + " user=\"default operator\"";

    Split r = admin({"remove", "c:\\qd\\", "liesmich.txt", "c:\\qd\\texte\\*.doc"}, log.setting());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    LogLine l = parse_log_line(lines[0]);
    EXPECT_EQ(l.priority, "13");   // user.notice
    EXPECT_EQ(l.tag, "qdadmin");
    EXPECT_EQ(l.text.rfind("remove " + where + " files=1 names=c:\\qd\\texte\\LIESMICH.TXT result=done", 0), 0u)
        << l.text;

    struct Case {
        std::vector<std::string> args;
        std::string line;   // what the line says after the list and the login ("": no line)
    } cases[] = {
        {{"remove", "c:\\qd\\", "nichtda.txt"}, "remove " + where + " result=refused reason=\"no file of the index matches\""},
        {{"label", "c:\\qd\\", "c:\\qd\\texte", "Neu = \"alt\""},
         "label " + where + " directory=c:\\qd\\texte label=\"Neu = \\\"alt\\\"\" result=done"},
        {{"recover", "c:\\qd\\"}, "recover " + where + " completed=no result=done"},
        {{"remove", "--dry-run", "c:\\qd\\", "*.*"}, ""},
        {{"list", "c:\\qd\\"}, ""},
        {{"users", "c:\\qn\\"}, ""},
    };
    for (const Case& c : cases) {
        Split ran = admin(c.args, log.setting());
        lines = log.lines();
        if (c.line.empty()) {
            EXPECT_EQ(lines.size(), 0u) << c.args[0] << ": " << (lines.empty() ? "" : lines[0]);
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << c.args[0] << ": " << ran.err;
        EXPECT_EQ(parse_log_line(lines[0]).text, c.line);
    }
    // Without a socket named, the test machine writes to no log at all.
    r = admin({"recover", "c:\\qd\\"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(log.lines().size(), 0u);
}

// --dry-run of every changing command says what would change, one line
// each, changes no byte of any file and writes no line to the system log;
// what the command would refuse it refuses the same way.
TEST_F(QdadminTest, DryRunOfEachChangingCommandSaysWhatWouldChangeAndChangesNothing) {
    qdtest::SystemLog log;
    ASSERT_TRUE(log.ok());
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        std::string first_line;   // of standard output, or the message on the error output
        size_t lines;
    } cases[] = {
        {{"label", "--dry-run", "c:\\qd\\", "c:\\qd\\texte", "Neu"}, 0, "c:\\qd\\texte\\\tAllgemeines\tNeu", 1},
        {{"label", "--dry-run", "c:\\qd\\", "c:\\qd\\texte", ""}, 0, "c:\\qd\\texte\\\tAllgemeines\t     ", 1},
        {{"label", "--dry-run", "c:\\qd\\", "c:\\nirgends", "Neu"}, 1,
         "qdadmin: the directory table of the index list has no entry for c:\\nirgends", 0},
        {{"drive", "--dry-run", "c:\\qd\\", "d:"}, 0, "c:\\qd\\\tc:\\qd\\texte\\\tD:\\qd\\texte\\", 7},
        {{"move-docs", "--dry-run", "c:\\qd\\", "c:\\qd\\texte", "c:\\neu"}, 0,
         "file\tc:\\qd\\texte\\liesmich.txt\tc:\\neu\\liesmich.txt", 2},
        {{"move-docs", "--dry-run", "c:\\qd\\", "c:\\qd", "c:\\neu"}, 1, "", 0},
        {{"recover", "--dry-run", "c:\\qd\\"}, 0, "nothing to complete", 1},
        {{"user", "add", "--dry-run", "c:\\qn\\", "anna"}, 0, "c:\\qn\\\tadd\tanna", 1},
        {{"user", "delete", "--dry-run", "c:\\qn\\", "anna"}, 1, "qdadmin: no such user", 0},
        {{"user", "add", "--dry-run", "c:\\qd\\", "anna"}, 1,
         "qdadmin: the users of an index list are kept in network mode only", 0},
    };
    auto before = snapshot(root.path());
    for (const Case& c : cases) {
        Split r = admin(c.args, log.setting());
        const std::string what = c.args[0] + " " + c.args[c.args.size() - 1];
        EXPECT_EQ(r.exit_code, c.exit_code) << what << ": " << r.err;
        std::vector<std::string> out = lines_of(r.out);
        if (c.lines > 0) {
            ASSERT_FALSE(out.empty()) << what << ": " << r.err;
            EXPECT_EQ(out[0], c.first_line) << what;
            EXPECT_EQ(out.size(), c.lines) << what << ": " << r.out;
        } else {
            EXPECT_EQ(r.out, "") << what;
            if (!c.first_line.empty()) {
                EXPECT_EQ(lines_of(r.err).at(0), c.first_line) << what;
            }
        }
        EXPECT_EQ(changed(before, snapshot(root.path())), std::vector<std::string>{}) << what;
    }
    EXPECT_EQ(log.lines().size(), 0u);
    // The users' dry run after a real add: the add is refused as the editor refuses it, the delete shown.
    ASSERT_EQ(admin({"user", "add", "c:\\qn\\", "anna"}).exit_code, 0);
    before = snapshot(root.path());
    EXPECT_EQ(admin({"user", "add", "--dry-run", "c:\\qn\\", "ANNA"}).exit_code, 1);
    Split del = admin({"user", "delete", "--dry-run", "c:\\qn\\", "anna"});
    EXPECT_EQ(del.exit_code, 0) << del.err;
    EXPECT_EQ(del.out, "c:\\qn\\\tdelete\tanna\n");
    EXPECT_EQ(changed(before, snapshot(root.path())), std::vector<std::string>{});
}

// --json on every command that reports: one object of format 1, the result
// with its exit code and message, the list as its DOS and host directory,
// and the command's own fields; a refusal and a failure are objects too.
TEST_F(QdadminTest, JsonIsOneObjectOfFormatOneForEveryCommandAndEveryEnd) {
    struct Case {
        std::vector<std::string> args;
        const char* result;
        int code;
        const char* field;   // the command's own key that must be there ("" none)
    } cases[] = {
        {{"users", "--json", "c:\\qn\\"}, "done", 0, "users"},
        {{"remove", "--json", "--dry-run", "c:\\qd\\", "*.txt"}, "done", 0, "files"},
        {{"label", "--json", "--dry-run", "c:\\qd\\", "c:\\qd\\texte", "Neu"}, "done", 0, "would_change"},
        {{"label", "--json", "c:\\qd\\", "c:\\qd\\texte", "Neu"}, "done", 0, "changes"},
        {{"recover", "--json", "c:\\qd\\"}, "done", 0, "completed"},
        {{"remove", "--json", "c:\\qd\\", "liesmich.txt"}, "done", 0, "files"},
        {{"remove", "--json", "c:\\qd\\", "nichtda.txt"}, "refused", 1, ""},
        {{"label", "--json", "c:\\qd\\", "c:\\nirgends", "x"}, "refused", 1, ""},
        {{"list", "--json", host("nichtda")}, "failure", 3, ""},
    };
    for (const Case& c : cases) {
        Split r = admin(c.args);
        const std::string what = c.args[0] + " " + c.args.back();
        EXPECT_EQ(r.exit_code, c.code) << what << ": " << r.err;
        nlohmann::json doc = nlohmann::json::parse(r.out, nullptr, false);
        ASSERT_FALSE(doc.is_discarded()) << what << ": " << r.out;
        EXPECT_EQ(doc["format"], 1) << what;
        EXPECT_EQ(doc["command"], c.args[0]) << what;
        EXPECT_EQ(doc["result"], c.result) << what;
        EXPECT_EQ(doc["code"], c.code) << what;
        ASSERT_TRUE(doc["list"].is_object()) << what;
        EXPECT_TRUE(doc["list"]["dos"].is_string()) << what;
        if (c.code == 0) {
            EXPECT_TRUE(doc["message"].is_null()) << what;
            const bool network = std::find(c.args.begin(), c.args.end(), "c:\\qn\\") != c.args.end();
            EXPECT_EQ(doc["list"]["host"], host(network ? "qn" : "qd")) << what;
        } else {
            // The message is what the error output said.
            ASSERT_TRUE(doc["message"].is_string()) << what;
            EXPECT_NE(r.err.find(doc["message"].get<std::string>()), std::string::npos) << what << ": " << r.err;
        }
        if (*c.field) {
            EXPECT_TRUE(doc.contains(c.field)) << what << ": " << r.out;
        }
    }
    // The removal named what it removed, its directory in both forms; the label what it set.
    Split label = admin({"label", "--json", "c:\\qd\\", "c:\\qd\\texte", "Zwei"});
    EXPECT_EQ(nlohmann::json::parse(label.out)["changes"]["label"], "Zwei");
    Split removed = admin({"remove", "--json", "c:\\qd\\", "edv.txt"});
    nlohmann::json doc = nlohmann::json::parse(removed.out);
    ASSERT_EQ(doc["files"].size(), 1u);
    EXPECT_EQ(doc["files"][0]["directory"]["host"], host("qd") + "/texte/berichte");
    EXPECT_EQ(doc["dry_run"], false);
    EXPECT_EQ(doc["changes"]["files"], "1");
}
