// qdutil in a pseudo-terminal on a demo installation made by qdsetup: menu
// T moves a document directory and the index follows it; menu A relabels
// the moved directory, and the next A shows it first.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "platform/dos.h"
#include "qdutil_installation.h"
#include "testkit/temp_dir.h"

namespace {

namespace fsys = std::filesystem;
using qdtest::Launch;
using qdtest::Terminal;

// Line n of the demo's screen texts, as the terminal shows it.
std::string screen_line(const fsys::path& dir, int n) {
    std::string text = qdtest::read_file(dir / "qd5.qdx");
    size_t at = 0;
    // Line n starts after n - 1 line feeds, so n = 3 skips two. A text with too few lines gives an
    // empty string.
    for (int i = 1; i < n && at != std::string::npos; ++i) {
        at = text.find('\n', at);
        if (at != std::string::npos) ++at;
    }
    std::string line = at == std::string::npos ? "" : text.substr(at, text.find('\r', at) - at);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    while (!line.empty() && line.front() == ' ') line.erase(0, 1);
    // Converted last, so the cutting and trimming above work on single CP437 bytes.
    return dos::cp437_to_utf8(line);
}

// The offset is the entry's byte position in the table, the value by which a register record
// refers to its directory.
struct Entry {
    size_t offset;
    std::string path, label;
};

// An entry is a length byte, the path, a second length byte and the label. A path of 16 and a
// label of 6 bytes take 24, so the next entry starts at 24. The casts keep lengths over 127 from
// turning negative.
std::vector<Entry> table_entries(const std::string& t) {
    std::vector<Entry> out;
    for (size_t i = 0; i < t.size();) {
        size_t p = static_cast<uint8_t>(t[i]), m = static_cast<uint8_t>(t[i + 1 + p]);
        out.push_back({i, t.substr(i + 1, p), t.substr(i + 2 + p, m)});
        i += 2 + p + m;
    }
    return out;
}

// Each file has a record of 21 bytes with its directory's table offset in bytes 18 and 19, low
// byte first. An incomplete record at the end is ignored.
std::vector<uint16_t> register_dirs(const std::string& r) {
    std::vector<uint16_t> d;
    for (size_t at = 0; at + 21 <= r.size(); at += 21)
        d.push_back(static_cast<uint16_t>(static_cast<uint8_t>(r[at + 18]) | (static_cast<uint8_t>(r[at + 19]) << 8)));
    return d;
}

TEST(QdutilDocuments, MoveADocumentDirectoryThenRelabelIt) {
    qdtest::Installation inst(qdtest::SetUp::demo("vt100"), "demo");
    ASSERT_TRUE(inst.set_up_ok());
    const fsys::path demo = inst.dir;
    const std::vector<Entry> before = table_entries(qdtest::read_file(demo / "qd4.qdx"));
    const std::vector<uint16_t> dirs_before = register_dirs(qdtest::read_file(demo / "qd3.qdx"));
    size_t rezepte = 0;
    while (rezepte < before.size() && before[rezepte].path != "c:\\demo\\texte\\rezepte\\") ++rezepte;
    ASSERT_LT(rezepte, before.size());
    const fsys::path old_dir = demo / "texte" / "rezepte";
    std::vector<std::string> docs;
    // Listed before the move, because the old directory no longer exists when the names are
    // checked.
    for (auto& e : fsys::directory_iterator(old_dir)) docs.push_back(e.path().filename().string());
    ASSERT_FALSE(docs.empty());

    Launch l = inst.qdutil({"C:\\DEMO"});
    Terminal t;
    ASSERT_TRUE(t.start(l));
    // Ends the wait as soon as qdutil exits and reports that as a failure, so a crash does not use
    // up the whole time limit.
    auto until = [&](const std::string& text) {
        return t.wait_until([&] { return t.contains(text) || t.exited(); }, 10000) && !t.exited();
    };
    // The expected texts are read from the installation's own text file, so the test waits for
    // what qdutil was given to show.
    const std::string menu_item = screen_line(demo, 194), t_entry = screen_line(demo, 198),
                      source_prompt = screen_line(demo, 213), target_prompt = screen_line(demo, 214),
                      path_caption = screen_line(demo, 302);
    ASSERT_TRUE(until(menu_item)) << t.screen_text();
    t.type("T");
    ASSERT_TRUE(until(t_entry)) << t.screen_text();
    t.type("M");
    ASSERT_TRUE(until(source_prompt)) << t.screen_text();
    t.type("c:\\demo\\texte\\rezepte\r");
    ASSERT_TRUE(until(target_prompt)) << t.screen_text();
    t.type("c:\\demo\\kantine\r");
    // The menu counts as back only when the prompt has gone as well.
    ASSERT_TRUE(t.wait_until([&] { return t.contains(t_entry) && !t.contains(target_prompt); }, 10000)) << t.screen_text();
    t.type("E");
    ASSERT_TRUE(until(menu_item)) << t.screen_text();
    t.type("A");
    ASSERT_TRUE(until("c:\\demo\\kantine\\")) << t.screen_text();
    // The rows of the entry arrive one after the other: wait for each.
    EXPECT_TRUE(until(path_caption)) << t.screen_text();
    EXPECT_TRUE(until("Rezepte aus der Kantine")) << t.screen_text();
    // The first Enter keeps the path as it stands; the text after it replaces the label.
    t.type("\rKantine neu\r");
    ASSERT_TRUE(t.wait_until([&] { return t.contains(menu_item) && !t.contains(path_caption); }, 10000)) << t.screen_text();
    t.type("A");
    ASSERT_TRUE(until("Kantine neu")) << t.screen_text();
    EXPECT_TRUE(until("c:\\demo\\kantine\\")) << t.screen_text();
    // Escape leaves the entry as it is. A further replacement here would break the count of two
    // checked below.
    t.type("\x1b");
    ASSERT_TRUE(t.wait_until([&] { return t.contains(menu_item) && !t.contains(path_caption); }, 10000)) << t.screen_text();
    t.type("E");
    ASSERT_TRUE(t.wait_exit(10000)) << t.screen_text();
    EXPECT_EQ(t.exit_code(), 0);

    // The files are in the new directory; the old one is gone.
    EXPECT_FALSE(fsys::exists(old_dir));
    for (const std::string& d : docs) EXPECT_TRUE(fsys::is_regular_file(demo / "kantine" / d)) << d;
    // Two replacements: the move's entry, then the relabelled one, each at the end.
    std::vector<Entry> after = table_entries(qdtest::read_file(demo / "qd4.qdx"));
    ASSERT_EQ(after.size(), before.size() + 2);
    const Entry& moved = after[before.size()];   // blanked again by the relabel
    const Entry& relabelled = after.back();
    EXPECT_EQ(relabelled.path, "c:\\demo\\kantine\\");
    EXPECT_EQ(relabelled.label, "Kantine neu");
    // A replaced entry is overwritten with spaces of the same length and its length bytes stay, so
    // the entries behind it keep their offsets and the register stays valid for them.
    EXPECT_EQ(moved.path, std::string(relabelled.path.size(), ' '));
    EXPECT_EQ(moved.label, std::string(std::string("Rezepte aus der Kantine").size(), ' '));
    EXPECT_EQ(after[rezepte].path, std::string(before[rezepte].path.size(), ' '));
    EXPECT_EQ(after[rezepte].label, std::string(before[rezepte].label.size(), ' '));
    std::vector<uint16_t> dirs = register_dirs(qdtest::read_file(demo / "qd3.qdx"));
    ASSERT_EQ(dirs.size(), dirs_before.size());
    // Files of the moved directory must point at the final entry, not at the blanked one in
    // between; all others must keep their offset.
    size_t repointed = 0;
    for (size_t k = 0; k < dirs.size(); ++k) {
        if (dirs_before[k] == before[rezepte].offset) {
            EXPECT_EQ(dirs[k], relabelled.offset) << k;
            ++repointed;
        } else {
            EXPECT_EQ(dirs[k], dirs_before[k]) << k;
        }
    }
    // Guards against a loop that found nothing to check: as many records were repointed as there
    // were documents in the old directory.
    EXPECT_EQ(repointed, docs.size());
}

}  // namespace
