#include "tools/installation.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>
#include <unordered_map>

#include "core/frame_state.h"
#include "maintenance/directory_table.h"
#include "store/file_register.h"
#include "platform/dos.h"
#include "platform/host_login.h"
#include "store/batch_files.h"
#include "store/control_record.h"
#include "store/file_set.h"
#include "store/index_register.h"
#include "store/users_file.h"
#include "tools/kit_records.h"
#include "wordlist/word_file_writer.h"

namespace qd::tools {
namespace fsys = std::filesystem;

namespace {

// The longest path the utility accepts for an index list it is started on.
constexpr size_t kIndexPathMax = 70;
// Longest directory the directory table and the machine's DOS paths hold.
constexpr size_t kDocumentPathMax = 120;
constexpr std::string_view kDocumentsDir = "texte";
constexpr std::string_view kLabelsFile = ".labels";
constexpr std::string_view kWordFile = "qlista";
constexpr size_t kMaxWord = 20;

std::string lower_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string upper_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool read_host_file(const fsys::path& p, std::string& bytes) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool write_host_file(const fsys::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

// A file name DOS can hold: 1-8 characters, optionally '.' and 1-3 more, of
// letters, digits and the punctuation DOS allows in names.
bool is_8_3(std::string_view name) {
    auto ok = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
    };
    size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (dot != std::string_view::npos && ext.empty()) return false;
    return std::all_of(base.begin(), base.end(), ok) && std::all_of(ext.begin(), ext.end(), ok);
}

// Documents of this machine are code page 437. A text in UTF-8 whose every
// character has a code page 437 form is converted; anything else is taken
// as already being code page 437.
std::string as_cp437(const std::string& bytes) {
    bool ascii = std::all_of(bytes.begin(), bytes.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) return bytes;
    std::string cp = dos::utf8_to_cp437(bytes);
    return dos::cp437_to_utf8(cp) == bytes ? cp : bytes;
}

// Letters of code page 437 that words are made of, with their lower-case form
// (the case pairs the utility's name comparison uses).
uint8_t word_char(uint8_t c) {
    if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c + 32);
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return c;
    static const std::string_view upper = "\x80\x8E\x8F\x90\x99\x9A\xA5";
    static const std::string_view lower = "\x87\x84\x86\x82\x94\x81\xA4";
    size_t i = upper.find(static_cast<char>(c));
    if (i != std::string_view::npos) return static_cast<uint8_t>(lower[i]);
    if ((c >= 0x81 && c <= 0x98) || (c >= 0xA0 && c <= 0xA4) || c == 0xE1) return c;
    return 0;
}

struct WordCounts {
    std::vector<std::pair<std::string, uint16_t>> words;   // in order of first appearance
    std::unordered_map<std::string, size_t> index;

    void add_text(std::string_view text) {
        std::string word;
        auto flush = [&] {
            if (word.empty()) return;
            if (word.size() > kMaxWord) word.resize(kMaxWord);
            auto [it, fresh] = index.emplace(word, words.size());
            if (fresh) words.emplace_back(word, 0);
            uint16_t& n = words[it->second].second;
            if (n != 0xFFFF) ++n;   // the word file's counts are 16-bit: they stop at the top
            word.clear();
        };
        for (char ch : text) {
            uint8_t w = word_char(static_cast<uint8_t>(ch));
            if (w) word += static_cast<char>(w);
            else flush();
        }
        flush();
    }
};

struct Document {
    fsys::path source;
    std::string name;        // 8.3, upper case, as the register holds it
};

struct DocumentDir {
    std::string relative;    // below the documents' root, '/'-separated, "" for the root
    std::string label;
    std::vector<Document> files;
};

// "dir/sub = Label" lines of the documents' .labels file.
std::map<std::string, std::string> read_labels(const fsys::path& docs) {
    std::map<std::string, std::string> labels;
    std::string bytes;
    if (!read_host_file(docs / kLabelsFile, bytes)) return labels;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(pos, end - pos);
        pos = end + 1;
        size_t eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
        auto trim = [](std::string s) {
            size_t b = s.find_first_not_of(" \t\r");
            size_t e = s.find_last_not_of(" \t\r");
            return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
        };
        std::string dir = trim(line.substr(0, eq));
        while (!dir.empty() && dir.back() == '/') dir.pop_back();
        labels[lower_ascii(dir)] = trim(line.substr(eq + 1));
    }
    return labels;
}

// A label from a directory's name: "briefe/kunden" -> "Briefe kunden".
std::string default_label(const std::string& relative) {
    if (relative.empty()) return "Dokumente";
    std::string l = relative;
    std::replace(l.begin(), l.end(), '/', ' ');
    if (l[0] >= 'a' && l[0] <= 'z') l[0] = static_cast<char>(l[0] - 32);
    return l;
}

bool collect_documents(const fsys::path& docs, std::vector<DocumentDir>& dirs,
                       std::vector<std::string>& notes, std::string& error) {
    std::error_code ec;
    if (!fsys::is_directory(docs, ec)) {
        error = "the documents directory " + docs.string() + " does not exist";
        return false;
    }
    std::map<std::string, std::string> labels = read_labels(docs);
    std::map<std::string, DocumentDir> by_dir;
    std::vector<fsys::path> paths;
    for (auto it = fsys::recursive_directory_iterator(docs, ec);
         !ec && it != fsys::recursive_directory_iterator(); it.increment(ec)) {
        const fsys::path rel = fsys::relative(it->path(), docs, ec);
        std::string leaf = it->path().filename().string();
        if (it->is_directory(ec)) {
            if (!is_8_3(leaf)) {
                notes.push_back("skipped directory " + rel.string() + ": not an 8.3 name");
                it.disable_recursion_pending();
            }
            continue;
        }
        if (!it->is_regular_file(ec) || leaf == kLabelsFile) continue;
        if (!is_8_3(leaf)) {
            notes.push_back("skipped " + rel.string() + ": not an 8.3 name");
            continue;
        }
        paths.push_back(it->path());
    }
    if (ec) {
        error = "cannot read the documents directory " + docs.string() + ": " + ec.message();
        return false;
    }
    for (const fsys::path& p : paths) {
        std::string dir = lower_ascii(fsys::relative(p.parent_path(), docs, ec).generic_string());
        if (dir == ".") dir.clear();
        DocumentDir& d = by_dir[dir];
        d.relative = dir;
        d.files.push_back({p, upper_ascii(p.filename().string())});
    }
    for (auto& [rel, d] : by_dir) {
        std::sort(d.files.begin(), d.files.end(),
                  [](const Document& a, const Document& b) { return a.name < b.name; });
        // Two host names that differ only in case are one name on DOS.
        auto dup = std::adjacent_find(d.files.begin(), d.files.end(),
                                      [](const Document& a, const Document& b) { return a.name == b.name; });
        if (dup != d.files.end()) {
            error = "two documents in " + (rel.empty() ? std::string(".") : rel) +
                    " have the same DOS name " + dup->name;
            return false;
        }
        auto l = labels.find(rel);
        std::string label = dos::utf8_to_cp437(l != labels.end() ? l->second : default_label(rel));
        if (label.size() > maintenance::kLabelMax) label.resize(maintenance::kLabelMax);
        d.label = label;
        dirs.push_back(std::move(d));
    }
    size_t total = 0;
    for (const DocumentDir& d : dirs) total += d.files.size();
    if (total > 0xFFFF) {
        error = "too many documents: the file register holds at most 65535";
        return false;
    }
    return true;
}

bool has_index_list(const fsys::path& dir) {
    std::error_code ec;
    for (auto it = fsys::directory_iterator(dir, ec); !ec && it != fsys::directory_iterator();
         it.increment(ec)) {
        std::string n = lower_ascii(it->path().filename().string());
        if (n == "qd1.qdx" || (n.size() == 8 && n.rfind("qd7", 0) == 0 && n.substr(4) == ".qdx"))
            return true;
    }
    return false;
}

// The administrator's name as the users list holds it.
bool administrator_name(const InstallOptions& o, std::string& name, std::string& error) {
    if (!o.network) {
        name = std::string(kDefaultOperator);
        return true;
    }
    std::string given = o.admin.empty() ? dos::host_login() : o.admin;
    if (given.empty()) {
        error = "cannot tell the login of the user installing; give --admin NAME";
        return false;
    }
    std::string cp = dos::utf8_to_cp437(given);
    if (dos::cp437_to_utf8(cp) != given) {
        error = "the administrator name " + given + " has no code page 437 spelling";
        return false;
    }
    if (std::any_of(cp.begin(), cp.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }) ||
        cp.find_first_not_of(" \t") == std::string::npos || cp.front() == ' ' || cp.back() == ' ') {
        error = "the administrator name must be printable, without blanks at either end";
        return false;
    }
    // The users list keeps 31 characters of the administrator; a longer name
    // would never compare equal to the user's own and lock everybody out.
    if (cp.size() > store::kAdminNameMax) {
        error = "the administrator name " + given + " is longer than 31 characters";
        return false;
    }
    name = cp;
    return true;
}

bool copy_host_file(const fsys::path& from, const fsys::path& to, std::string& error) {
    std::error_code ec;
    fsys::copy_file(from, to, fsys::copy_options::overwrite_existing, ec);
    if (ec) error = "cannot copy " + from.string() + " to " + to.string() + ": " + ec.message();
    return !ec;
}

std::string status_text(Status st) { return "status " + std::to_string(st); }

}  // namespace

std::vector<std::string> required_kit_files() {
    std::vector<std::string> names = {"qd5.qdx", "qd9.qdx", "qd15.qdx", "qd6-pc.qdx", "qd6-vt100.qdx"};
    for (const KitFile& f : kit_record_files()) names.push_back(f.name);
    return names;
}

bool dos_directory_of(const std::string& host_dir, std::string& dos_dir, std::string& why) {
    std::string d;
    if (dos::dos_path_of(host_dir, d, why) != dos::kOk) return false;
    d = lower_ascii(d);
    if (d.back() != '\\') d += '\\';
    dos_dir = d;
    return true;
}

InstallResult install(const InstallOptions& o) {
    InstallResult r;
    auto fail = [&r](int code, std::string why) {
        r.exit_code = code;
        r.error = std::move(why);
        return r;
    };
    if (o.terminal != "pc" && o.terminal != "vt100") return fail(2, "--terminal takes pc or vt100");
    if (!o.admin.empty() && !o.network) return fail(2, "--admin is for --network");
    if (o.target.empty()) return fail(2, "no installation directory given");

    // The kit.
    std::error_code ec;
    fsys::path kit(o.kit);
    for (const std::string& name : required_kit_files())
        if (!fsys::is_regular_file(kit / name, ec))
            return fail(1, "the kit in " + o.kit + " has no " + name + " (build target qd_kit)");
    std::vector<fsys::path> help_files;
    for (auto it = fsys::directory_iterator(kit, ec); !ec && it != fsys::directory_iterator(); it.increment(ec)) {
        std::string n = it->path().filename().string();
        if (n.rfind("qdh", 0) == 0 && n.size() > 7 && n.substr(n.size() - 4) == ".qdx") help_files.push_back(it->path());
    }
    if (help_files.empty()) return fail(1, "the kit in " + o.kit + " has no help files");

    // The target.
    fsys::path target = fsys::weakly_canonical(fsys::absolute(o.target, ec), ec);
    if (ec) return fail(1, "cannot resolve " + o.target + ": " + ec.message());
    if (fsys::exists(target, ec) && !fsys::is_directory(target, ec))
        return fail(1, target.string() + " is not a directory");
    if (fsys::is_directory(target, ec) && has_index_list(target) && !o.force)
        return fail(1, target.string() + " already holds an index list; --force overwrites it");

    if (!administrator_name(o, r.administrator, r.error)) return fail(1, r.error);

    std::vector<DocumentDir> docs;
    if (!o.demo_docs.empty() && !collect_documents(o.demo_docs, docs, r.notes, r.error))
        return fail(1, r.error);

    // The machine, as its own settings configure it, names the directory.
    dos::configure(dos::load_settings());
    if (!dos_directory_of(target.string(), r.dos_dir, r.error)) return fail(1, r.error);
    // A blank would split the words of the batch files' command lines.
    if (r.dos_dir.find(' ') != std::string::npos)
        return fail(1, "the DOS path " + r.dos_dir + " holds a blank, which the batch files cannot carry");
    if (r.dos_dir.size() > kIndexPathMax)
        return fail(1, "the DOS path " + r.dos_dir + " is longer than " + std::to_string(kIndexPathMax) +
                           " characters, more than the utility takes for an index list");
    for (const DocumentDir& d : docs) {
        std::string p = r.dos_dir + std::string(kDocumentsDir) + "\\" + d.relative;
        std::replace(p.begin(), p.end(), '/', '\\');
        if (p.size() + 1 > kDocumentPathMax || p.find(' ') != std::string::npos)
            return fail(1, "the document directory " + p + " is too long or holds a blank");
    }

    // From here on files are written.
    fsys::create_directories(target, ec);
    if (ec) return fail(1, "cannot create " + target.string() + ": " + ec.message());
    std::string back;
    if (!dos::host_path(r.dos_dir, back) || fsys::weakly_canonical(back, ec) != target)
        return fail(1, "the drive map gives " + r.dos_dir + " another host directory than " + target.string());

    if (o.force) {
        // Exactly one state file counts: a forced installation starts idle.
        for (auto it = fsys::directory_iterator(target, ec); !ec && it != fsys::directory_iterator(); it.increment(ec)) {
            std::string n = lower_ascii(it->path().filename().string());
            if (n.size() == 8 && n.rfind("qd7", 0) == 0 && n.substr(4) == ".qdx") {
                std::error_code rm;
                fsys::remove(it->path(), rm);
            }
        }
    }
    for (const std::string& name : required_kit_files()) {
        if (name.rfind("qd6-", 0) == 0 || name == qd::kUsersFileName) continue;
        if (!copy_host_file(kit / name, target / name, r.error)) return fail(1, r.error);
    }
    for (const fsys::path& h : help_files)
        if (!copy_host_file(h, target / h.filename(), r.error)) return fail(1, r.error);
    if (!copy_host_file(kit / ("qd6-" + o.terminal + ".qdx"), target / "qd6.qdx", r.error) ||
        !copy_host_file(kit / std::string(kTemplateName), target / "qd1.qdx", r.error))
        return fail(1, r.error);

    FrameState fs;
    if (o.network) {
        Status st = store::write_users_file(fs, r.dos_dir, first_users_file(r.administrator));
        if (st != kStatusOk) return fail(1, "cannot write qd12.qdx: " + status_text(st));
    } else if (!copy_host_file(kit / std::string(qd::kUsersFileName), target / qd::kUsersFileName, r.error)) {
        return fail(1, r.error);
    }

    Status st = store::write_short_form_l(fs, r.dos_dir);
    if (st != kStatusOk) return fail(1, "cannot write the batch files: " + status_text(st));

    // The register keeps the index lists it names and gains this one.
    std::string reg_bytes;
    st = store::read_register_bytes(fs, r.dos_dir, reg_bytes);
    if (st != kStatusOk) return fail(1, "cannot read qd8.qdx: " + status_text(st));
    std::vector<std::string> lines = store::register_lines(reg_bytes);
    std::string own = lower_ascii(r.dos_dir);
    bool listed = false;
    for (std::string& l : lines) {
        l = lower_ascii(l);
        if (l.back() != '\\') l += '\\';
        listed = listed || l == own;
    }
    if (!listed) lines.push_back(own);
    st = store::replace_register(fs, r.dos_dir, store::register_bytes(lines));
    if (st != kStatusOk) return fail(1, "cannot write qd8.qdx: " + status_text(st));

    store::ControlRecord rec;
    st = store::read_control_record(fs, r.dos_dir, rec);
    if (st != kStatusOk) return fail(1, "cannot read the new qd1.qdx: " + status_text(st));
    if (o.network)
        store::cr_set(rec, store::Cw::control_word,
                      store::cr_get(rec, store::Cw::control_word) | store::kCwNetworkMode);

    if (!o.demo_docs.empty()) {
        std::vector<store::RegisterRecord> records;
        std::string table;
        WordCounts counts;
        for (const DocumentDir& d : docs) {
            fsys::path host_dir = target / kDocumentsDir / d.relative;
            fsys::create_directories(host_dir, ec);
            if (ec) return fail(1, "cannot create " + host_dir.string() + ": " + ec.message());
            std::string dos_path = r.dos_dir + std::string(kDocumentsDir) + "\\" + d.relative;
            std::replace(dos_path.begin(), dos_path.end(), '/', '\\');
            uint16_t offset = 0;
            if (!maintenance::append_directory_entry(table, dos_path, d.label, offset))
                return fail(1, "the directory table is full at " + dos_path);
            for (const Document& doc : d.files) {
                std::string bytes;
                if (!read_host_file(doc.source, bytes)) return fail(1, "cannot read " + doc.source.string());
                std::string text = as_cp437(bytes);
                if (!write_host_file(host_dir / lower_ascii(doc.name), text))
                    return fail(1, "cannot write " + (host_dir / lower_ascii(doc.name)).string());
                counts.add_text(text);
                store::RegisterRecord rr;
                rr.name = doc.name;
                rr.directory = offset;
                records.push_back(rr);
            }
            ++r.directories;
        }
        st = store::write_file_register(fs, r.dos_dir, records);
        if (st != kStatusOk) return fail(1, "cannot write qd3.qdx: " + status_text(st));
        st = maintenance::write_directory_table(fs, r.dos_dir, table);
        if (st != kStatusOk) return fail(1, "cannot write qd4.qdx: " + status_text(st));
        uint16_t e = wordlist::write_word_file(r.dos_dir + std::string(kWordFile), counts.words);
        if (e != dos::kOk) return fail(1, "cannot write qlista: DOS error " + std::to_string(e));
        store::cr_set(rec, store::Cw::fil_exist, static_cast<uint16_t>(records.size()));
        // Where the next directory entry goes: the end of the table.
        store::cr_set(rec, store::Cw::fodxtrec, static_cast<uint16_t>(table.size()));
        r.documents = records.size();
        r.words = counts.words.size();
    }

    st = store::refresh_time_stamps(fs, r.dos_dir, rec);
    if (st != kStatusOk) return fail(1, "cannot scan the index files: " + status_text(st));
    st = store::write_control_record(fs, r.dos_dir, rec);
    if (st != kStatusOk) return fail(1, "cannot write qd1.qdx: " + status_text(st));
    return r;
}

}  // namespace qd::tools
