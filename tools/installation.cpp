// An installation is made in three stages, so that a run that fails leaves
// the directory as it found it:
//   1. checks: options, kit, target, administrator, documents, the names the
//      machine gives them, and the documents' places; nothing is written;
//   2. building: the index list's files are written into a directory of
//      their own beside the target's (DIR\qdsetup.new\), the documents into
//      DIR\texte\ under names no file had;
//   3. putting in place: the old state file goes first, so that no program
//      takes the index list for one while its files change; the old files
//      are moved aside, the new ones take their places, and the new state
//      file goes last: only then does a program of the suite work on it.
// A failure in stage 2 or 3 takes back what this run wrote and moved.
#include "tools/installation.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/dos_path.h"
#include "core/file_names.h"
#include "core/frame_state.h"
#include "core/result.h"
#include "platform/dos.h"
#include "platform/host_files.h"
#include "platform/host_login.h"
#include "setup/access_code.h"
#include "store/batch_files.h"
#include "store/control_record.h"
#include "store/directory_table.h"
#include "store/file_bytes.h"
#include "store/file_register.h"
#include "store/file_set.h"
#include "store/index_register.h"
#include "store/state_letter.h"
#include "store/users_file.h"
#include "platform/host_group.h"
#include "tools/group_share.h"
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
// Messages are for people: DOS names in them are shown as the host spells them.
std::string shown(std::string_view cp437) { return dos::cp437_to_utf8(cp437); }

// ---- host files ----------------------------------------------------------------

// The whole file, never through a symbolic link: what is read from the
// documents is the file that lies there. `mode`: its permission bits.
bool read_host_file(const fsys::path& p, std::string& bytes, unsigned* mode = nullptr, std::string* why = nullptr) {
    unsigned m = 0;
    std::string reason;
    bool ok = dos::host::read_own_file(p.string(), bytes, m, reason);
    if (mode) *mode = m;
    if (why) *why = reason;
    return ok;
}

// Creates `p` with the bytes, at most as open as `mode` allows; never
// replaces a file that is there (a file that appeared since the checks is
// refused too).
bool create_host_file(const fsys::path& p, std::string_view bytes, std::string& why, unsigned mode = 0666) {
    return dos::host::create_new_file(p.string(), bytes, mode, why);
}

// ---- documents ------------------------------------------------------------------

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

// Documents of this machine are code page 437. A UTF-8 text is converted
// character by character, a character without a code page 437 form becoming
// '?' (a byte-order mark is no character of the text); anything else is
// taken as code page 437 already. The machine's own conversion gives each
// character's form; a table remembers the forms met so far, so a document
// converts at the speed of one look-up a character.
class Cp437Text {
public:
    // `out` gets the text in code page 437; the bytes as they are when they
    // are not UTF-8 or hold nothing but ASCII.
    void convert(const std::string& in, std::string& out) {
        if (!from_utf8(in, out)) out = in;
    }

private:
    // False, with `out` unspecified, when `in` is not well-formed UTF-8
    // (shortest forms, no surrogates, nothing above U+10FFFF) or is ASCII.
    bool from_utf8(std::string_view in, std::string& out) {
        if (in.substr(0, 3) == "\xEF\xBB\xBF") in.remove_prefix(3);
        out.resize(in.size());
        size_t o = 0, i = 0;
        bool wide = false;
        while (i < in.size()) {
            // Eight ASCII bytes at a time: most of a document is ASCII.
            if (i + 8 <= in.size()) {
                uint64_t eight;
                std::memcpy(&eight, in.data() + i, 8);
                std::memcpy(out.data() + o, &eight, 8);
                uint64_t high = eight & 0x8080808080808080u;
                // The ASCII bytes before the first that is not (the copy
                // beyond them is written over).
                size_t ascii = high == 0 ? 8 : static_cast<size_t>(std::countr_zero(high)) / 8;
                o += ascii;
                i += ascii;
                if (ascii == 8) continue;
            }
            uint8_t b = static_cast<uint8_t>(in[i]);
            if (b < 0x80) {
                out[o++] = static_cast<char>(b);
                ++i;
                continue;
            }
            wide = true;
            size_t len;
            uint8_t lo = 0x80, hi = 0xBF;   // the range of the second byte
            if (b >= 0xC2 && b <= 0xDF) len = 2;
            else if (b == 0xE0) len = 3, lo = 0xA0;
            else if (b == 0xED) len = 3, hi = 0x9F;
            else if (b >= 0xE1 && b <= 0xEF) len = 3;
            else if (b == 0xF0) len = 4, lo = 0x90;
            else if (b == 0xF4) len = 4, hi = 0x8F;
            else if (b >= 0xF1 && b <= 0xF3) len = 4;
            else return false;
            if (i + len > in.size()) return false;
            uint8_t second = static_cast<uint8_t>(in[i + 1]);
            if (second < lo || second > hi) return false;
            char32_t c = b & (0xFF >> (len + 1));
            for (size_t k = 1; k < len; ++k) {
                uint8_t next = static_cast<uint8_t>(in[i + k]);
                if ((next & 0xC0) != 0x80) return false;
                c = (c << 6) | (next & 0x3F);
            }
            out[o++] = form_of(c, in.substr(i, len));
            i += len;
        }
        out.resize(o);
        return wide;
    }

    char form_of(char32_t c, std::string_view utf8) {
        if (c >= known_.size()) return dos::utf8_to_cp437(utf8)[0];
        int16_t& k = known_[c];
        if (k < 0) k = static_cast<uint8_t>(dos::utf8_to_cp437(utf8)[0]);
        return static_cast<char>(k);
    }

    std::vector<int16_t> known_ = std::vector<int16_t>(0x3000, -1);   // -1: not asked yet
};

std::string as_cp437(const std::string& bytes) {
    static Cp437Text converter;
    std::string out;
    converter.convert(bytes, out);
    return out;
}

// For each byte of code page 437: its lower-case form when it is a letter or
// digit that words are made of (the case pairs the utility's name comparison
// uses), else 0.
const std::array<uint8_t, 256>& word_chars() {
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> t{};
        for (int c = 0; c < 256; ++c) {
            if (c >= 'A' && c <= 'Z') t[c] = static_cast<uint8_t>(c + 32);
            else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) t[c] = static_cast<uint8_t>(c);
            else if ((c >= 0x81 && c <= 0x98) || (c >= 0xA0 && c <= 0xA4) || c == 0xE1) t[c] = static_cast<uint8_t>(c);
        }
        static const std::string_view upper = "\x80\x8E\x8F\x90\x99\x9A\xA5";
        static const std::string_view lower = "\x87\x84\x86\x82\x94\x81\xA4";
        for (size_t i = 0; i < upper.size(); ++i) t[static_cast<uint8_t>(upper[i])] = static_cast<uint8_t>(lower[i]);
        return t;
    }();
    return table;
}

// The words of the documents with their counts, in order of first
// appearance. An open-addressing table of their places in that list, hashed
// while a word is read, so that each word costs one look-up.
class WordCounts {
public:
    std::vector<std::pair<std::string, uint16_t>> words;

    void add_text(std::string_view text) {
        const std::array<uint8_t, 256>& wc = word_chars();
        char word[kMaxWord];
        size_t length = 0;   // of the word so far, beyond the 20 kept too
        uint64_t hash = kHashStart;
        for (char ch : text) {
            uint8_t w = wc[static_cast<uint8_t>(ch)];
            if (w) {
                if (length < kMaxWord) {
                    word[length] = static_cast<char>(w);
                    hash = (hash ^ w) * kHashStep;
                }
                ++length;
            } else if (length) {
                add(std::string_view(word, std::min(length, kMaxWord)), hash);
                length = 0;
                hash = kHashStart;
            }
        }
        if (length) add(std::string_view(word, std::min(length, kMaxWord)), hash);
    }

private:
    // FNV-1a: words are short.
    static constexpr uint64_t kHashStart = 14695981039346656037u, kHashStep = 1099511628211u;
    struct Slot {
        uint64_t hash = 0;
        uint32_t word = 0;   // place in `words` + 1; 0 = free
    };

    void add(std::string_view word, uint64_t hash) {
        if ((words.size() + 1) * 2 > slots_.size()) grow();
        size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& s = slots_[i];
            if (s.word == 0) {
                s = {hash, static_cast<uint32_t>(words.size() + 1)};
                words.emplace_back(std::string(word), 1);
                return;
            }
            const std::string& known = words[s.word - 1].first;
            if (s.hash == hash && known.size() == word.size() && std::equal(word.begin(), word.end(), known.begin())) {
                uint16_t& n = words[s.word - 1].second;
                if (n != 0xFFFF) ++n;   // the word file's counts are 16-bit: they stop at the top
                return;
            }
        }
    }

    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
        size_t mask = slots_.size() - 1;
        for (const Slot& s : old) {
            if (s.word == 0) continue;
            size_t i = s.hash & mask;
            while (slots_[i].word != 0) i = (i + 1) & mask;
            slots_[i] = s;
        }
    }

    std::vector<Slot> slots_;
};

struct Document {
    fsys::path source;
    std::string name;        // 8.3, upper case, as the register holds it
    bool in_place = false;   // texte\ holds it already, byte for byte as it would be copied
};

struct DocumentDir {
    std::string relative;    // below the documents' root, '/'-separated, lower case; "" for the root
    std::string label;
    std::string dos_path;    // the directory as the directory table names it
    fsys::path host;         // where its documents go: the spelling the host has, as far as it exists
    std::vector<Document> files;
};

// "dir/sub = Label" lines of the documents' .labels file.
std::map<std::string, std::string> read_labels(const fsys::path& docs, std::vector<std::string>& notes) {
    std::map<std::string, std::string> labels;
    std::string bytes, why;
    std::error_code ec;
    if (!read_host_file(docs / kLabelsFile, bytes, nullptr, &why)) {
        if (fsys::exists(fsys::symlink_status(docs / kLabelsFile, ec)))
            notes.push_back("skipped " + std::string(kLabelsFile) + ": " + why);
        return labels;
    }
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

// A label as menu A takes it: the characters from blank to ~ (a label typed
// there holds no other), at most 30.
std::string menu_a_label(std::string_view cp437) {
    std::string label;
    for (char c : cp437)
        if (store::is_label_character(static_cast<uint8_t>(c))) label += c;
    if (label.size() > store::kLabelMax) label.resize(store::kLabelMax);
    return label;
}

// A label from a directory's name: "briefe/kunden" -> "Briefe kunden".
std::string default_label(const std::string& relative) {
    if (relative.empty()) return "Dokumente";
    std::string l = relative;
    std::replace(l.begin(), l.end(), '/', ' ');
    l[0] = upper_ascii(l[0]);
    return l;
}

bool collect_documents(const fsys::path& docs, std::vector<DocumentDir>& dirs,
                       std::vector<std::string>& notes, std::string& error) {
    std::error_code ec;
    if (!fsys::is_directory(docs, ec)) {
        error = "the documents directory " + docs.string() + " does not exist";
        return false;
    }
    std::map<std::string, std::string> labels = read_labels(docs, notes);
    std::map<std::string, DocumentDir> by_dir;
    // The walk names every entry as DOCS/..., so what lies below DOCS is the
    // rest of the name: no lookups on the host for it.
    const std::string& root = docs.native();
    const size_t skip = root.size() + (root.empty() || root.back() == '/' ? 0 : 1);
    // The directory the walk goes into next: a failure to read it names it.
    fsys::path entering = docs;
    for (auto it = fsys::recursive_directory_iterator(docs, ec);
         !ec && it != fsys::recursive_directory_iterator(); it.increment(ec)) {
        entering.clear();
        const std::string& full = it->path().native();
        std::string rel = full.size() > skip ? full.substr(skip) : std::string();
        size_t slash = rel.rfind('/');
        std::string leaf = slash == std::string::npos ? rel : rel.substr(slash + 1);
        std::error_code type_ec;
        // A link is not followed: it could bring in a file from anywhere on
        // the host (a directory link the walk never follows either).
        if (it->is_symlink(type_ec)) {
            notes.push_back("skipped " + rel + ": a symbolic link, which is not followed");
            continue;
        }
        if (it->is_directory(type_ec)) {
            if (!is_8_3(leaf)) {
                notes.push_back("skipped directory " + rel + ": not an 8.3 name");
                it.disable_recursion_pending();
            } else {
                entering = it->path();
            }
            continue;
        }
        if (!it->is_regular_file(type_ec) || rel == kLabelsFile) continue;
        if (!is_8_3(leaf)) {
            notes.push_back("skipped " + rel + ": not an 8.3 name");
            continue;
        }
        std::string dir = slash == std::string::npos ? std::string() : lower_ascii(rel.substr(0, slash));
        DocumentDir& d = by_dir[dir];
        d.relative = dir;
        d.files.push_back({it->path(), upper_ascii(leaf)});
    }
    if (ec) {
        error = "cannot read the documents directory " + (entering.empty() ? docs : entering).string() + ": " +
                ec.message();
        return false;
    }
    size_t total = 0;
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
        std::string given = dos::utf8_to_cp437(l != labels.end() ? l->second : default_label(rel));
        d.label = menu_a_label(given);
        if (d.label != given.substr(0, store::kLabelMax))
            notes.push_back("the label of " + (rel.empty() ? std::string(".") : rel) +
                            " is taken as menu A takes it, from blank to ~ only: \"" + shown(d.label) + "\"");
        total += d.files.size();
        dirs.push_back(std::move(d));
    }
    if (total > 0xFFFF) {
        error = "too many documents: the file register holds at most 65535";
        return false;
    }
    return true;
}

bool has_state_file(const fsys::path& dir) {
    std::error_code ec;
    for (auto it = fsys::directory_iterator(dir, ec); !ec && it != fsys::directory_iterator(); it.increment(ec))
        if (store::is_state_file_name(it->path().filename().string())) return true;
    return false;
}

bool has_index_list(const fsys::path& dir) {
    std::error_code ec;
    for (auto it = fsys::directory_iterator(dir, ec); !ec && it != fsys::directory_iterator();
         it.increment(ec)) {
        std::string n = it->path().filename().string();
        if (lower_ascii(n) == kControlRecordName || store::is_state_file_name(n)) return true;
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
    std::string cp;
    if (!dos::utf8_to_cp437_exact(given, cp)) {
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

// A failed DOS call's cause in words; the host's own words where the call
// just made gave them.
std::string dos_error_text(uint16_t e) {
    return cause_words(e, e == dos::extended_error() ? dos::last_host_error() : 0);
}

// A status of the file layer in words: the cause of the call that just gave
// it (the layer's own codes say less: an open's 3 is any refusal).
std::string status_text(Status st) {
    if (is_dos_status(st) && dos_error_of(st) != dos::extended_error()) return cause_words(dos_error_of(st), 0);
    return cause_words(dos::extended_error(), dos::last_host_error());
}

// The control record's reader's and writer's answers.
std::string record_text(store::RecordResult r) {
    switch (r) {
        case store::RecordResult::kOk: return "done";
        case store::RecordResult::kReadFailed: return "it could not be read whole";
        case store::RecordResult::kFailed: return "it could not be opened or written";
    }
    return "";
}

// What the documents give the index list.
struct Index {
    std::vector<store::RegisterRecord> records;
    std::string table;
    WordCounts counts;
};

// One run of qdsetup: each step below is one thing the installation needs;
// a step that fails says why in the result and returns false.
class Installer {
public:
    explicit Installer(const InstallOptions& o) : o_(o) {}

    InstallResult run();

private:
    void steps();
    // Stage 1.
    bool check_options();
    bool check_kit();
    bool check_target();
    bool check_administrator() { return administrator_name(o_, r_.administrator, r_.error) || refuse(kSetupRefused); }
    bool check_group();
    bool check_documents();
    bool name_on_the_machine();
    bool check_document_places();
    // Stage 2.
    bool make_target();
    bool make_build_dir();
    bool build_kit_files();
    bool build_users_list();
    bool build_batch_files();
    bool build_register();
    bool build_access_code();
    bool copy_documents(Index& index);
    bool build_index_files(Index& index);
    bool build_control_record(const Index& index);
    bool share_what_was_built();
    // Stage 3.
    bool put_in_place();
    bool share_the_directory();
    void take_back();

    bool refuse(int code, std::string why = {}) {
        r_.exit_code = code;
        if (!why.empty()) r_.error = std::move(why);
        return false;
    }
    // The answer is no: nothing was written (exit code 1).
    bool refused(std::string why) { return refuse(kSetupRefused, std::move(why)); }
    // A file or directory could not be read or written (exit code 3).
    bool failed(std::string why) { return refuse(kSetupFailed, std::move(why)); }
    bool host_dir_made(const fsys::path& dir);
    bool maps_to_target();

    std::string build_dos() const { return r_.dos_dir + std::string(kSetupBuildDirName) + "\\"; }
    std::string aside_dos() const { return r_.dos_dir + std::string(kSetupAsideDirName) + "\\"; }

    const InstallOptions& o_;
    InstallResult r_;
    FrameState fs_;
    fsys::path kit_, target_;
    std::vector<fsys::path> help_files_;
    std::vector<DocumentDir> docs_;
    bool docs_given_ = false;
    // What this run wrote on the host, in order, to be taken back after a failure.
    std::vector<fsys::path> made_dirs_, made_files_;
    bool build_made_ = false, aside_made_ = false;
    // Moves of stage 3, in the order done: DOS names through the machine, or host paths.
    struct Move {
        std::string from, to;
        bool machine;
    };
    std::vector<Move> moved_;
    ShareGroup group_;   // with --group
};

bool Installer::check_options() {
    if (o_.terminal != "pc" && o_.terminal != "vt100") return refuse(kSetupUsage, "--terminal takes pc or vt100");
    if (!o_.admin.empty() && !o_.network) return refuse(kSetupUsage, "--admin is for --network");
    if (!o_.group.empty() && !o_.network) return refuse(kSetupUsage, "--group is for --network");
    if (o_.target.empty()) return refuse(kSetupUsage, "no installation directory given");
    if (!o_.access_code.empty()) {
        std::string folded;
        if (!setup::fold_access_code(o_.access_code, folded))
            return refuse(kSetupUsage, "the access code must be seven letters A-Z");
    }
    return true;
}

// The group must be one the installing user may give files to, and a
// directory that is there one this user may give (its owner's or root's).
bool Installer::check_group() {
    if (o_.group.empty()) return true;
    if (!share_group(o_.group, group_, r_.error)) return refuse(kSetupRefused);
    dos::host::HostEntry there;
    if (dos::host::host_entry(target_.string(), there) && there.uid != dos::host::process_uid() &&
        dos::host::process_uid() != 0)
        return refused(target_.string() + " belongs to " + dos::host::user_name(there.uid) +
                      ": only its owner can give it to the group " + group_.name);
    return true;
}

bool Installer::check_kit() {
    std::error_code ec;
    kit_ = o_.kit;
    for (const std::string& name : required_kit_files())
        if (!fsys::is_regular_file(kit_ / name, ec))
            return failed("the kit in " + o_.kit + " has no " + name + " (build target qd_kit)");
    for (auto it = fsys::directory_iterator(kit_, ec); !ec && it != fsys::directory_iterator(); it.increment(ec)) {
        std::string n = it->path().filename().string();
        if (n.rfind("qdh", 0) == 0 && n.size() > 7 && n.substr(n.size() - 4) == ".qdx") help_files_.push_back(it->path());
    }
    if (help_files_.empty()) return failed("the kit in " + o_.kit + " has no help files");
    return true;
}

bool Installer::check_target() {
    std::error_code ec;
    target_ = fsys::weakly_canonical(fsys::absolute(o_.target, ec), ec);
    if (ec) return failed("cannot resolve " + o_.target + ": " + ec.message());
    if (fsys::exists(target_, ec) && !fsys::is_directory(target_, ec))
        return refused(target_.string() + " is not a directory");
    if (fsys::is_directory(target_, ec) && has_index_list(target_) && !o_.force)
        return refused(target_.string() + " already holds an index list; --force overwrites it");
    // A run stopped while it put its files in place left the old ones aside
    // and no state file: they are not this run's to drop.
    if (fsys::exists(target_ / kSetupAsideDirName, ec) && !has_state_file(target_))
        return refused((target_ / kSetupAsideDirName).string() + " holds the files of an index list that a stopped run of "
                      "qdsetup moved aside; put them back or remove the directory, then run again");
    return true;
}

bool Installer::check_documents() {
    docs_given_ = !o_.demo_docs.empty();
    if (!docs_given_) return true;
    // An installation inside its documents would index its own files the
    // next time, and copy texte\ into itself.
    std::error_code ec;
    const fsys::path docs = fsys::weakly_canonical(fsys::absolute(o_.demo_docs, ec), ec);
    if (!ec) {
        auto [d, t] = std::mismatch(docs.begin(), docs.end(), target_.begin(), target_.end());
        if (d == docs.end())
            return refused("the installation directory " + target_.string() + " lies in the documents directory " +
                          docs.string() + "; install it elsewhere");
    }
    return collect_documents(o_.demo_docs, docs_, r_.notes, r_.error) || refuse(kSetupFailed);
}

bool Installer::name_on_the_machine() {
    if (!dos_directory_of(target_.string(), r_.dos_dir, r_.error)) return refuse(kSetupRefused);
    // A blank would split the words of the batch files' command lines.
    if (r_.dos_dir.find(' ') != std::string::npos)
        return refused("the DOS path " + shown(r_.dos_dir) + " holds a blank, which the batch files cannot carry");
    if (r_.dos_dir.size() > kIndexPathMax)
        return refused("the DOS path " + shown(r_.dos_dir) + " is longer than " + std::to_string(kIndexPathMax) +
                      " characters, more than the utility takes for an index list");
    for (DocumentDir& d : docs_) {
        std::string p = r_.dos_dir + std::string(kDocumentsDir) + "\\" + d.relative;
        std::replace(p.begin(), p.end(), '/', '\\');
        if (p.size() + 1 > kDocumentPathMax || p.find(' ') != std::string::npos)
            return refused("the document directory " + shown(p) + " is too long or holds a blank");
        d.dos_path = p;
    }
    return true;
}

// texte\ may hold files already: none is ever replaced. One with the very
// bytes the copy would have is taken as the copy; any other is a refusal.
bool Installer::check_document_places() {
    std::error_code ec;
    const bool target_there = fsys::is_directory(target_, ec);
    if (target_there && !maps_to_target()) return false;
    for (DocumentDir& d : docs_) {
        std::string host;
        // Below a directory that is not there yet, nothing is either.
        if (!target_there) host = (target_ / kDocumentsDir / d.relative).string();
        else if (!dos::host_path(d.dos_path, host)) return refused("the drive map gives no place for " + shown(d.dos_path));
        d.host = host;
        fsys::file_status st = fsys::status(d.host, ec);
        if (!fsys::exists(st)) continue;
        if (!fsys::is_directory(st)) return refused(d.host.string() + " is not a directory");
        // One look at the directory for all its documents; DOS names match in any case.
        std::map<std::string, fsys::directory_entry> there;
        for (auto it = fsys::directory_iterator(d.host, ec); !ec && it != fsys::directory_iterator();
             it.increment(ec))
            there.emplace(upper_ascii(it->path().filename().string()), *it);
        if (ec) return failed("cannot read " + d.host.string() + ": " + ec.message());
        for (Document& doc : d.files) {
            auto found = there.find(doc.name);
            if (found == there.end()) continue;
            const fsys::path& p = found->second.path();
            std::string copy, have;
            std::error_code type_ec;
            if (!found->second.is_regular_file(type_ec) || !read_host_file(doc.source, copy) ||
                !read_host_file(p, have) || have != as_cp437(copy))
                return refused(p.string() + " already exists and is not the copy of " + doc.source.string() +
                              "; qdsetup replaces no file it did not write");
            doc.in_place = true;
        }
    }
    return true;
}

// A directory this run made, to be removed again after a failure.
bool Installer::host_dir_made(const fsys::path& dir) {
    std::vector<fsys::path> missing;
    std::error_code ec;
    for (fsys::path p = dir; !p.empty() && !fsys::exists(p, ec); p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (!fsys::create_directory(*it, ec) && ec) return failed("cannot create " + it->string() + ": " + ec.message());
        made_dirs_.push_back(*it);
    }
    return true;
}

// The DOS path names the target itself, and no other directory of another
// letter case beside it.
bool Installer::maps_to_target() {
    std::string back;
    std::error_code ec;
    if (!dos::host_path(r_.dos_dir, back) || fsys::weakly_canonical(back, ec) != target_)
        return refused("the drive map gives " + shown(r_.dos_dir) + " another host directory than " + target_.string());
    return true;
}

bool Installer::make_target() { return host_dir_made(target_) && maps_to_target(); }

bool Installer::make_build_dir() {
    // Left by a run that was stopped: its name is this program's own.
    std::error_code ec;
    fsys::remove_all(target_ / kSetupBuildDirName, ec);
    fsys::remove_all(target_ / kSetupAsideDirName, ec);
    uint16_t e = dos::make_dir(directory_name(build_dos()));
    if (e != dos::kOk) return failed("cannot create " + (target_ / kSetupBuildDirName).string() + ": " + dos_error_text(e));
    build_made_ = true;
    return true;
}

bool Installer::build_kit_files() {
    const fsys::path build = target_ / kSetupBuildDirName;
    auto copy = [&](const fsys::path& from, std::string_view name) {
        std::error_code ec;
        fsys::copy_file(from, build / name, ec);
        return !ec || failed("cannot copy " + from.string() + " to " + (build / name).string() + ": " + ec.message());
    };
    for (const std::string& name : required_kit_files()) {
        if (name.rfind("qd6-", 0) == 0 || name == kUsersFileName) continue;
        if (!copy(kit_ / name, name)) return false;
    }
    for (const fsys::path& h : help_files_)
        if (!copy(h, h.filename().string())) return false;
    return copy(kit_ / ("qd6-" + o_.terminal + ".qdx"), kTerminalProfileName) &&
           copy(kit_ / std::string(kTemplateRecordName), kControlRecordName);
}

bool Installer::build_users_list() {
    Status st = store::write_users_file(fs_, build_dos(), first_users_file(r_.administrator));
    return st == kStatusOk || failed("cannot write " + std::string(kUsersFileName) + ": " + status_text(st));
}

// Short form: the index list is the program directory's own.
bool Installer::build_batch_files() {
    for (const char* name : kBatchFileNames) {
        Status st = store::write_whole_file(fs_, file_in(build_dos(), name),
                                                  store::short_form(store::Variant::L, name, r_.dos_dir));
        if (st != kStatusOk) return failed("cannot write " + std::string(name) + ": " + status_text(st));
    }
    return true;
}

// The register keeps the index lists it names and gains this one.
bool Installer::build_register() {
    std::string bytes;
    Status st = store::read_register_bytes(fs_, r_.dos_dir, bytes);
    if (st != kStatusOk) return failed("cannot read " + std::string(kIndexRegisterName) + ": " + status_text(st));
    std::vector<std::string> lines = store::register_lines(bytes);
    std::string own = lower_ascii(r_.dos_dir);
    bool listed = false;
    for (std::string& l : lines) {
        l = lower_ascii(l);
        if (l.back() != '\\') l += '\\';
        listed = listed || l == own;
    }
    if (!listed) lines.push_back(own);
    // Put in place in one step, through the machine: the last step of the
    // build, so that its rename sends what the build wrote to the disk before
    // any file of it moves.
    st = store::replace_register(fs_, build_dos(), store::register_bytes(lines));
    return st == kStatusOk || failed("cannot write " + std::string(kIndexRegisterName) + ": " + status_text(st));
}

bool Installer::build_access_code() {
    if (o_.access_code.empty()) return true;
    Status st = setup::write_access_code_file(fs_, build_dos(), o_.access_code);
    return st == kStatusOk || failed("cannot write " + std::string(kAccessCodeFileName) + ": " + status_text(st));
}

// Each document once: read, converted, counted and written under a name no
// file had.
bool Installer::copy_documents(Index& index) {
    Cp437Text converter;
    std::string bytes, text;
    for (const DocumentDir& d : docs_) {
        if (!host_dir_made(d.host)) return false;
        uint16_t offset = 0;
        if (!store::append_directory_entry(index.table, d.dos_path, d.label, offset))
            return refused("the directory table is full at " + shown(d.dos_path));
        for (const Document& doc : d.files) {
            unsigned mode = 0;
            std::string why;
            if (!read_host_file(doc.source, bytes, &mode, &why))
                return failed("cannot read " + doc.source.string() + ": " + why);
            converter.convert(bytes, text);
            if (!doc.in_place) {
                fsys::path to = d.host / lower_ascii(doc.name);
                // The copy is no more open than the document.
                if (!create_host_file(to, text, r_.error, mode)) return refuse(kSetupFailed);
                made_files_.push_back(to);
            }
            index.counts.add_text(text);
            store::RegisterRecord rr;
            rr.name = doc.name;
            rr.directory = offset;
            index.records.push_back(rr);
        }
        ++r_.directories;
    }
    return true;
}

bool Installer::build_index_files(Index& index) {
    if (!docs_given_) return true;
    Status st = store::write_file_register(fs_, build_dos(), index.records);
    if (st != kStatusOk) return failed("cannot write " + std::string(kFileRegisterName) + ": " + status_text(st));
    st = store::write_directory_table(fs_, build_dos(), index.table);
    if (st != kStatusOk) return failed("cannot write " + std::string(kDirectoryTableName) + ": " + status_text(st));
    uint16_t e = wordlist::write_word_file(build_dos() + std::string(kWordFile), index.counts.words);
    if (e != dos::kOk) return failed("cannot write " + std::string(kWordFile) + ": " + dos_error_text(e));
    r_.documents = index.records.size();
    r_.words = index.counts.words.size();
    return true;
}

bool Installer::build_control_record(const Index& index) {
    store::ControlRecord rec;
    store::RecordResult io = store::read_control_record(fs_, build_dos(), rec);
    if (io != store::RecordResult::kOk)
        return failed("cannot read the new " + std::string(kControlRecordName) + ": " +
                      record_text(io));
    if (o_.network)
        store::cr_set(rec, store::Cw::control_word,
                      store::cr_get(rec, store::Cw::control_word) | store::kCwNetworkMode);
    if (docs_given_) {
        store::cr_set(rec, store::Cw::fil_exist, static_cast<uint16_t>(index.records.size()));
        // Where the next directory entry goes: the end of the table.
        store::cr_set(rec, store::Cw::fodxtrec, static_cast<uint16_t>(index.table.size()));
    }
    // The files' times go with them into place.
    Status st = store::refresh_time_stamps(fs_, build_dos(), rec);
    if (st != kStatusOk) return failed("cannot scan the index files: " + status_text(st));
    io = store::write_control_record(fs_, build_dos(), rec);
    return io == store::RecordResult::kOk ||
           failed("cannot write " + std::string(kControlRecordName) + ": " + record_text(io));
}

// The programs of the suite find an index list by its terminal profile and
// work on it only with its state file: the old state file goes first, the
// new profile next to last and the new state file last. The state files
// move through the machine, so that the last move is the commit point it
// makes of a rename (what was written goes to the disk first); the files
// between them move on the host, without a disk sync for each.
bool Installer::put_in_place() {
    auto machine_move = [&](const std::string& from, const std::string& to) {
        uint16_t e = dos::rename_file(from, to);
        if (e != dos::kOk)
            return failed("cannot move " + shown(from) + " to " + shown(to) + ": " + dos_error_text(e));
        moved_.push_back({from, to, true});
        return true;
    };
    auto host_move = [&](const fsys::path& from, const fsys::path& to) {
        std::error_code ec;
        fsys::rename(from, to, ec);
        if (ec) return failed("cannot move " + from.string() + " to " + to.string() + ": " + ec.message());
        moved_.push_back({from.string(), to.string(), false});
        return true;
    };
    std::vector<std::string> built, old_state;
    std::map<std::string, std::string> there;   // lower-case name -> the name as found
    dos::FindData fd;
    uint16_t e = dos::find_first(build_dos() + "*.*", 0, fd);
    for (; e == dos::kOk; e = dos::find_next(fd)) built.push_back(fd.name);
    if (e != dos::kNoMoreFiles) return failed("cannot list " + (target_ / kSetupBuildDirName).string() + ": " + dos_error_text(e));
    e = dos::find_first(r_.dos_dir + "*.*", dos::kAttrHidden | dos::kAttrSystem, fd);
    for (; e == dos::kOk; e = dos::find_next(fd)) {
        there[lower_ascii(fd.name)] = fd.name;
        if (store::is_state_file_name(fd.name)) old_state.push_back(fd.name);
    }
    if (e != dos::kNoMoreFiles && e != dos::kFileNotFound)
        return failed("cannot list " + target_.string() + ": " + dos_error_text(e));
    auto rank = [](const std::string& n) {
        return store::is_state_file_name(n) ? 2 : lower_ascii(n) == kTerminalProfileName ? 1 : 0;
    };
    std::stable_sort(built.begin(), built.end(),
                     [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
    if (built.empty() || !store::is_state_file_name(built.back()))
        return failed("the new index list in " + (target_ / kSetupBuildDirName).string() + " has no state file");

    e = dos::make_dir(directory_name(aside_dos()));
    if (e != dos::kOk) return failed("cannot create " + (target_ / kSetupAsideDirName).string() + ": " + dos_error_text(e));
    aside_made_ = true;
    for (const std::string& name : old_state)
        if (!machine_move(r_.dos_dir + name, aside_dos() + name)) return false;
    const fsys::path build = target_ / kSetupBuildDirName, aside = target_ / kSetupAsideDirName;
    auto move_aside = [&](const std::string& found) {
        std::string host;
        if (!dos::host_path(r_.dos_dir + found, host)) return failed("the drive map lost " + target_.string());
        return host_move(host, aside / fsys::path(host).filename());
    };
    // The old list's own files that the new one does not write go too (an
    // access code, a removal or a move under way, word files the new list
    // has not got): the new list starts without them.
    std::set<std::string> written;
    for (const std::string& name : built) written.insert(lower_ascii(name));
    for (const auto& [lower, found] : there)
        if (!store::is_state_file_name(found) && dos::wildcard_match(kIndexFilesPattern, lower) && !written.count(lower) &&
            !move_aside(found))
            return false;
    for (size_t i = 0; i + 1 < built.size(); ++i) {
        const std::string& name = built[i];
        std::string lower = lower_ascii(name);
        auto old = there.find(lower);
        if (old != there.end() && !move_aside(old->second)) return false;
        if (!host_move(build / name, target_ / lower)) return false;
    }
    if (!machine_move(build_dos() + built.back(), r_.dos_dir + lower_ascii(built.back()))) return false;
    // Complete: what was moved aside and the empty build directory go.
    moved_.clear();
    std::error_code ec;
    fsys::remove_all(aside, ec);
    fsys::remove_all(build, ec);
    return true;
}

// With --group: the list's files in the build directory, and the document
// directories and documents this run made, go to the group before any of
// them is in place.
bool Installer::share_what_was_built() {
    if (o_.group.empty()) return true;
    std::vector<std::string> given;
    if (!share_directory((target_ / kSetupBuildDirName).string(), group_, given, r_.error)) return refuse(kSetupFailed);
    const fsys::path texte = target_ / kDocumentsDir;
    auto below_texte = [&](const fsys::path& p) {
        auto rel = p.lexically_relative(texte);
        return !rel.empty() && *rel.begin() != "..";
    };
    for (const fsys::path& d : made_dirs_)
        if (below_texte(d) && !dos::host::give_to_group(d.string(), group_.gid, kSharedDirBits, r_.error))
            return refuse(kSetupFailed);
    for (const fsys::path& f : made_files_)
        if (below_texte(f) && !dos::host::give_to_group(f.string(), group_.gid, kWrittenFileBits, r_.error))
            return refuse(kSetupFailed);
    return true;
}

// The list is in place: its directory goes to the group last (its owner was
// checked before anything was written). Should the host still refuse, the
// list stays as it is and the result says how to share it.
bool Installer::share_the_directory() {
    if (o_.group.empty()) return true;
    std::string why;
    if (dos::host::give_to_group(target_.string(), group_.gid, kSharedDirBits, why)) return true;
    r_.exit_code = kSetupFailed;
    r_.error = "the index list is in place, but its directory is not shared: " + why +
               "; qdadmin share " + target_.string() + " " + group_.name + " shares it";
    return false;
}

// After a failure: every move undone, last first, then what this run wrote removed.
void Installer::take_back() {
    bool all_back = true;
    for (auto it = moved_.rbegin(); it != moved_.rend(); ++it) {
        bool back = true;
        if (it->machine) {
            back = dos::rename_file(it->to, it->from) == dos::kOk;
        } else {
            std::error_code ec;
            fsys::rename(it->to, it->from, ec);
            back = !ec;
        }
        all_back = all_back && back;
    }
    moved_.clear();
    std::error_code ec;
    // What could not be moved back stays where it is, and the note says where.
    if (!all_back)
        r_.notes.push_back("the old index list's files that could not be put back are in " +
                           (target_ / kSetupAsideDirName).string());
    else if (aside_made_)
        fsys::remove_all(target_ / kSetupAsideDirName, ec);
    if (build_made_) fsys::remove_all(target_ / kSetupBuildDirName, ec);
    for (auto it = made_files_.rbegin(); it != made_files_.rend(); ++it) fsys::remove(*it, ec);
    // Only directories left empty: what else is in them is not this run's.
    for (auto it = made_dirs_.rbegin(); it != made_dirs_.rend(); ++it) fsys::remove(*it, ec);
    r_.documents = r_.directories = r_.words = 0;
}

InstallResult Installer::run() {
    // The machine, as its own settings configure it, names the directory:
    // a malformed drive map would name another one.
    dos::Settings machine;
    if (!dos::load_settings_for_change(machine, r_.error)) {
        r_.exit_code = kSetupFailed;
        return r_;
    }
    dos::configure(machine);
    // A drive that is not ready fails the call: nobody is asked on the console.
    dos::CriterrHandler saved = dos::get_criterr_handler();
    dos::set_criterr_handler([](uint16_t, uint16_t) -> uint8_t { return 3; });
    steps();
    dos::set_criterr_handler(saved);
    return r_;
}

void Installer::steps() {
    if (!check_options() || !check_kit() || !check_target() || !check_administrator() || !check_group() ||
        !check_documents() ||
        !name_on_the_machine() || !check_document_places())
        return;
    // From here on files are written.
    Index index;
    bool done = make_target() && make_build_dir() && build_kit_files() && build_users_list() &&
                build_batch_files() && build_access_code() && copy_documents(index) && build_index_files(index) &&
                build_control_record(index) && build_register() && share_what_was_built() && put_in_place();
    if (!done) take_back();
    else share_the_directory();
}

}  // namespace

std::vector<std::string> required_kit_files() {
    std::vector<std::string> names = {std::string(kScreenTextName), std::string(kWordProcessorListName),
                                      std::string(kMessageFileName), "qd6-pc.qdx", "qd6-vt100.qdx"};
    for (const KitFile& f : kit_record_files()) names.push_back(f.name);
    return names;
}

InstallResult install(const InstallOptions& options) { return Installer(options).run(); }

}  // namespace qd::tools
