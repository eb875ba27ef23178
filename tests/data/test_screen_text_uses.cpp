// Every screen text line the utility's code asks for is in the shipped qd5.qdx
// with real text, no wider than the width its place on the screen allows.
//
// The line numbers are read from the code itself: the calls of every function
// that takes a screen text line (a parameter `int line` or `int ..._line`,
// table 1 where the function also takes a table number), with the argument
// followed back to its literal, its named constant, its array, its loop or the
// struct field it was initialised into; and every named constant whose name
// says it is a line (k...Line..., kLine..., k...Title).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/kit_text.h"
#include "testkit/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using qdtest::read_file;

const fs::path kit_dir = QD_KIT_DIR;
const fs::path data_dir = QD_DATA_DIR;
// The folders of qdutil's code; qdlist has its own message file.
const char* const code_folders[] = {"core", "app", "ui", "store", "users", "maintenance", "setup"};

struct Token {
    std::string text;
    int line = 0;
    bool is_number() const { return !text.empty() && std::isdigit(static_cast<unsigned char>(text[0])); }
    bool is_name() const {
        return !text.empty() && (std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_');
    }
};

// Comments, strings and character literals dropped; names, numbers and
// punctuation (two-character operators kept whole).
std::vector<Token> tokenize(const std::string& s) {
    std::vector<Token> out;
    int line = 1;
    size_t i = 0;
    auto at = [&](size_t k) { return k < s.size() ? s[k] : '\0'; };
    while (i < s.size()) {
        char c = s[i];
        if (c == '\n') { ++line; ++i; continue; }
        if (std::isspace(static_cast<unsigned char>(c))) { ++i; continue; }
        if (c == '/' && at(i + 1) == '/') { while (i < s.size() && s[i] != '\n') ++i; continue; }
        if (c == '/' && at(i + 1) == '*') {
            i += 2;
            while (i < s.size() && !(s[i] == '*' && at(i + 1) == '/')) { if (s[i] == '\n') ++line; ++i; }
            i += 2;
            continue;
        }
        if (c == '#') { while (i < s.size() && s[i] != '\n') ++i; continue; }   // directives
        if (c == '"' || c == '\'') {
            ++i;
            while (i < s.size() && s[i] != c) { if (s[i] == '\\') ++i; else if (s[i] == '\n') ++line; ++i; }
            ++i;
            out.push_back({"\"\"", line});
            continue;
        }
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
            size_t j = i;
            while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
            out.push_back({s.substr(i, j - i), line});
            i = j;
            continue;
        }
        static const char* const pairs[] = {"::", "->", "==", "!=", "<=", ">=", "&&", "||", "++", "--"};
        std::string two = s.substr(i, 2);
        bool paired = false;
        for (const char* p : pairs) paired = paired || two == p;
        out.push_back({paired ? two : std::string(1, c), line});
        i += paired ? 2 : 1;
    }
    return out;
}

std::optional<int> number_of(const Token& t) {
    if (!t.is_number()) return std::nullopt;
    for (char c : t.text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;   // hex, suffixes: no line
    return std::stoi(t.text);
}

using Range = std::vector<Token>;   // a run of tokens

// Splits the tokens between an opening bracket at `open` and its partner into
// top-level comma-separated pieces; `end` gets the partner's index.
std::vector<Range> split_args(const std::vector<Token>& t, size_t open, size_t& end) {
    std::vector<Range> args(1);
    int depth = 0;
    for (size_t i = open; i < t.size(); ++i) {
        const std::string& x = t[i].text;
        if (x == "(" || x == "[" || x == "{") {
            if (depth++ > 0) args.back().push_back(t[i]);
        } else if (x == ")" || x == "]" || x == "}") {
            if (--depth == 0) { end = i; break; }
            args.back().push_back(t[i]);
        } else if (x == "," && depth == 1) {
            args.emplace_back();
        } else {
            args.back().push_back(t[i]);
        }
    }
    if (args.size() == 1 && args[0].empty()) args.clear();
    return args;
}

struct Source {
    std::string name;
    std::vector<Token> tokens;
};

// A function that takes a screen text line: the index of its line parameter
// and, where it takes a table number too, the index of that one.
struct Fetcher {
    size_t line_arg = 0;
    std::optional<size_t> table_arg;
    size_t params = 0;
    std::string line_name;
    const Source* home = nullptr;   // a function of one .cpp serves only that file
    size_t body = 0, body_end = 0;
};

bool is_line_param(const std::string& name) {
    return name == "line" || (name.size() > 5 && name.ends_with("_line"));
}

// Reads the parameter list at `open`; a fetcher when one is `int <line name>`.
std::optional<Fetcher> fetcher_of(const std::vector<Token>& t, size_t open, size_t& end) {
    std::vector<Range> params = split_args(t, open, end);
    Fetcher f;
    f.params = params.size();
    bool found = false;
    for (size_t k = 0; k < params.size(); ++k) {
        const Range& p = params[k];
        for (const Token& x : p)
            if (x.text == "TextTable") return std::nullopt;   // any table, chosen by the caller
        if (p.size() < 2 || p[p.size() - 2].text != "int") continue;
        const std::string& name = p.back().text;
        if (is_line_param(name)) { f.line_arg = k; f.line_name = name; found = true; }
        if (name == "table" || name == "number") f.table_arg = k;
    }
    return found ? std::optional<Fetcher>(f) : std::nullopt;
}

// Whether `name(` at token i is the definition of a member function,
// `Type Class::name(`: declared in its class, in a header, it serves every file.
bool member_definition(const std::vector<Token>& t, size_t i) {
    return i >= 3 && t[i - 1].text == "::" && t[i - 2].is_name() && t[i - 3].is_name() && t[i - 3].text != "return" &&
           t[i - 3].text != "else";
}

struct Use {
    int number;
    std::string where;
    // Where the code shows it, when the call says: the first column, and
    // whether typed input follows the line directly on its row.
    std::optional<int> column = std::nullopt;
    bool input_follows = false;
    // A column on the same named row further right where the code shows
    // something else (a field beside its caption), when there is one.
    std::optional<int> next_on_row = std::nullopt;
};

// The calls that show a text from a column: the argument count, the column's
// and the text's argument. Input follows the prompt of the line input.
struct Placer {
    const char* name;
    size_t params, row_arg, column_arg, text_arg;
    bool input_follows;
};
constexpr Placer kPlacers[] = {
    {"show_text", 7, 2, 3, 5, false},  {"show_at", 5, 1, 2, 3, false},    {"flash", 5, 1, 2, 3, false},
    {"flash", 6, 1, 2, 3, false},      {"show_alone", 6, 2, 3, 4, false}, {"put_text", 5, 1, 2, 3, false},
    {"read_input_line", 5, 1, 2, 3, true}, {"show_table_line", 9, 2, 3, 5, false},
};

class Scanner {
public:
    explicit Scanner(std::vector<Source> sources) : sources_(std::move(sources)) {
        for (const Source& s : sources_) collect_definitions(s);
        drop_other_tables();
        collect_row_places();
    }

    std::vector<Use> uses() {
        std::vector<Use> out;
        for (const Source& s : sources_) {
            calls(s, out);
            named_constants(s, out);
        }
        return out;
    }
    std::vector<std::string> unresolved;   // arguments that could not be followed

private:
    std::vector<Source> sources_;
    std::multimap<std::string, Fetcher> fetchers_;
    std::multimap<std::string, std::pair<const Source*, Range>> scalars_;   // name = expression
    std::multimap<std::string, std::pair<const Source*, std::vector<Range>>> arrays_;
    std::map<std::string, std::pair<std::string, size_t>> fields_;   // field -> struct, position
    std::map<std::pair<const Source*, std::string>, std::set<int>> row_places_;

    // A function that hands its line on with a table other than 1 (a help
    // page line) fetches no screen text.
    void drop_other_tables() {
        for (auto it = fetchers_.begin(); it != fetchers_.end();) {
            const Fetcher& f = it->second;
            bool other = false;
            if (f.home && f.body_end > f.body) {
                const auto& t = f.home->tokens;
                for (size_t i = f.body; i + 1 < f.body_end; ++i) {
                    if (!t[i].is_name() || t[i + 1].text != "(") continue;
                    auto [lo, hi] = fetchers_.equal_range(t[i].text);
                    for (auto g = lo; g != hi; ++g) {
                        if (!g->second.table_arg) continue;
                        size_t end = 0;
                        std::vector<Range> args = split_args(t, i + 1, end);
                        if (args.size() != g->second.params) continue;
                        const Range& table = args[*g->second.table_arg];
                        const Range& line = args[g->second.line_arg];
                        bool passes_line = line.size() == 1 && line[0].text == f.line_name;
                        bool table_one = table.size() == 1 && number_of(table[0]) == 1;
                        if (passes_line && !table_one) other = true;
                    }
                }
            }
            it = other ? fetchers_.erase(it) : std::next(it);
        }
    }

    void collect_definitions(const Source& s) {
        const auto& t = s.tokens;
        for (size_t i = 0; i + 1 < t.size(); ++i) {
            // A definition `name(params) [const] {` or a function object `function<R(params)> name`.
            if (t[i].is_name() && t[i + 1].text == "(") {
                size_t end = 0;
                auto f = fetcher_of(t, i + 1, end);
                if (f && end + 1 < t.size()) {
                    size_t after = end + 1;
                    if (t[after].text == "const") ++after;
                    if (!s.name.ends_with(".h") && !member_definition(t, i)) f->home = &s;
                    if (after < t.size() && t[after].text == "{") {
                        f->body = after;
                        split_args(t, after, f->body_end);
                    }
                    if (after < t.size() && (t[after].text == "{" || t[after].text == ";")) fetchers_.insert({t[i].text, *f});
                    if (t[after].text == ">" && after + 1 < t.size() && t[after + 1].is_name())
                        fetchers_.insert({t[after + 1].text, *f});
                }
            }
            // `name = expression` and `name[N] = {a, b}` in declarations.
            // Later assignments too: a variable that holds one of several lines.
            if (t[i].is_name() && t[i + 1].text == "=" && i > 0 &&
                (t[i - 1].text == "int" || t[i - 1].text == "," || t[i - 1].text == ";" ||
                 t[i - 1].text == "{" || t[i - 1].text == "}" || t[i - 1].text == ")" ||
                 t[i - 1].text == "else")) {
                Range r;
                size_t j = i + 2;
                for (; j < t.size() && t[j].text != ";" && t[j].text != ","; ++j) r.push_back(t[j]);
                scalars_.insert({t[i].text, {&s, r}});
            }
            if (t[i].is_name() && t[i + 1].text == "[") {
                size_t j = i + 1;
                while (j < t.size() && t[j].text != "]") ++j;
                if (j + 2 < t.size() && t[j + 1].text == "=" && t[j + 2].text == "{") {
                    size_t end = 0;
                    arrays_.insert({t[i].text, {&s, split_args(t, j + 2, end)}});
                }
            }
            // The plain int fields of a struct, by position.
            if (t[i].text == "struct" && t[i + 1].is_name() && i + 2 < t.size() && t[i + 2].text == "{") {
                size_t pos = 0;
                for (size_t j = i + 3; j < t.size() && t[j].text != "}"; ++j) {
                    if (t[j].text == ";") ++pos;
                    if (t[j].text == "int" && j + 2 < t.size() && t[j + 1].is_name() && t[j + 2].text == ";")
                        fields_[t[j + 1].text] = {t[i + 1].text, pos};
                }
            }
        }
    }

    // The values an expression may have at token `at` of `s`; false when it
    // could not be followed.
    bool values(const Source& s, const Range& e, size_t at, std::set<int>& out, int depth = 0) {
        if (e.empty() || depth > 8) return false;
        if (e.front().text == "(" && e.back().text == ")") {   // (expression) when the brackets pair up
            int d = 0;
            size_t close = 0;
            for (size_t k = 0; k < e.size() && close == 0; ++k) {
                if (e[k].text == "(") ++d;
                if (e[k].text == ")" && --d == 0) close = k;
            }
            if (close == e.size() - 1) return values(s, Range(e.begin() + 1, e.end() - 1), at, out, depth + 1);
        }
        for (size_t k = 0; k < e.size(); ++k) {   // c ? a : b
            if (e[k].text != "?") continue;
            int nest = 0;
            for (size_t m = k + 1; m < e.size(); ++m) {
                if (e[m].text == "?") ++nest;
                if (e[m].text == ":" && nest-- == 0) {
                    return values(s, Range(e.begin() + k + 1, e.begin() + m), at, out, depth + 1) &
                           values(s, Range(e.begin() + m + 1, e.end()), at, out, depth + 1);
                }
            }
        }
        if (e.size() == 1 && number_of(e[0])) { out.insert(*number_of(e[0])); return true; }
        if (e.size() == 1 && e[0].is_name()) return constant(s, e[0].text, out, depth);
        if (e.size() >= 4 && e[0].is_name() && e[1].text == "[" && e.back().text == "]")
            return array(s, e[0].text, out, depth);
        if (e.size() == 3 && e[1].text == "." && fields_.count(e[2].text)) return field(e[2].text, out, depth);
        // N + i (- M) with i a loop counter
        if (e.size() >= 3 && number_of(e[0]) && e[1].text == "+" && e[2].is_name()) {
            int offset = *number_of(e[0]);
            if (e.size() == 5 && e[3].text == "-" && number_of(e[4])) offset -= *number_of(e[4]);
            else if (e.size() != 3) return false;
            return loop(s, e[2].text, at, offset, out);
        }
        return false;
    }

    bool constant(const Source& s, const std::string& name, std::set<int>& out, int depth) {
        auto [lo, hi] = scalars_.equal_range(name);
        bool here = false;
        for (auto it = lo; it != hi; ++it) here = here || it->second.first == &s;
        bool any = false;
        std::set<int> found;
        for (auto it = lo; it != hi; ++it) {
            if (here && it->second.first != &s) continue;   // the file's own definition wins
            any = values(*it->second.first, it->second.second, 0, found, depth + 1) || any;
        }
        // "= 0" beside other values is a variable's "none yet", never shown.
        if (found.size() > 1) found.erase(0);
        out.insert(found.begin(), found.end());
        return any;
    }

    bool array(const Source& s, const std::string& name, std::set<int>& out, int depth) {
        auto [lo, hi] = arrays_.equal_range(name);
        bool any = false;
        for (auto it = lo; it != hi; ++it) {
            if (it->second.first != &s) continue;
            for (const Range& r : it->second.second) any = values(s, r, 0, out, depth + 1) || any;
        }
        return any;
    }

    // Every `Struct name{...}` or `Struct{...}`: the argument at the field's place.
    bool field(const std::string& name, std::set<int>& out, int depth) {
        auto [type, pos] = fields_[name];
        bool any = false;
        for (const Source& s : sources_) {
            const auto& t = s.tokens;
            for (size_t i = 0; i + 2 < t.size(); ++i) {
                if (t[i].text != type) continue;
                size_t open = t[i + 1].text == "{" ? i + 1 : (t[i + 1].is_name() && t[i + 2].text == "{" ? i + 2 : 0);
                if (open == 0) continue;
                size_t end = 0;
                std::vector<Range> args = split_args(t, open, end);
                if (pos < args.size()) any = values(s, args[pos], open, out, depth + 1) || any;
            }
        }
        return any;
    }

    // The nearest `for (int i = A; i < B` (or <=) before token `at`.
    bool loop(const Source& s, const std::string& var, size_t at, int offset, std::set<int>& out) {
        const auto& t = s.tokens;
        for (size_t i = at; i-- > 0;) {
            if (!(t[i].text == "for" && i + 9 < t.size() && t[i + 2].text == "int" && t[i + 3].text == var))
                continue;
            auto first = number_of(t[i + 5]);
            std::set<int> last;
            bool inclusive = t[i + 8].text == "<=";
            if (!first || t[i + 7].text != var || (!inclusive && t[i + 8].text != "<")) return false;
            if (!values(s, Range{t[i + 9]}, i, last, 1) || last.size() != 1) return false;
            int stop = *last.begin() + (inclusive ? 1 : 0);
            for (int v = *first; v < stop; ++v) out.insert(offset + v);
            return true;
        }
        return false;
    }

    void calls(const Source& s, std::vector<Use>& out) {
        const auto& t = s.tokens;
        for (size_t i = 0; i + 1 < t.size(); ++i) {
            if (!t[i].is_name() || t[i + 1].text != "(" || !fetchers_.count(t[i].text)) continue;
            if (member_definition(t, i)) continue;
            if (i > 0 && (t[i - 1].text == "int" || (t[i - 1].is_name() && t[i - 1].text != "return"))) {
                // a declaration or definition, not a call
                if (t[i - 1].text != "else") continue;
            }
            size_t end = 0;
            std::vector<Range> args = split_args(t, i + 1, end);
            auto [lo, hi] = fetchers_.equal_range(t[i].text);
            for (auto it = lo; it != hi; ++it) {
                const Fetcher& f = it->second;
                if (f.home && f.home != &s) continue;
                if (args.size() != f.params || f.line_arg >= args.size()) continue;
                if (f.table_arg) {
                    auto table = args[*f.table_arg].size() == 1 ? number_of(args[*f.table_arg][0]) : std::nullopt;
                    if (table != 1) continue;   // another table (help pages, control strings)
                }
                const Range& arg = args[f.line_arg];
                std::set<int> found;
                // A line handed in by the caller is found at the caller's call.
                bool parameter = arg.size() == 1 && arg[0].is_name() && is_line_param(arg[0].text);
                if (!values(s, arg, i, found) && !parameter) {
                    std::string text;
                    for (const Token& a : arg) text += a.text;
                    unresolved.push_back(s.name + ":" + std::to_string(t[i].line) + " " + t[i].text + "(" + text + ")");
                }
                Use place{0, s.name + ":" + std::to_string(t[i].line)};
                place_of_call(s, i, args, place);
                // A function handed the line shows it where its body does.
                if (!place.column && !place.input_follows) places_in_body(f, place);
                for (int n : found) {
                    place.number = n;
                    out.push_back(place);
                }
                break;
            }
        }
    }

    void place_of_call(const Source& s, size_t i, const std::vector<Range>& args, Use& place) {
        if (s.tokens[i].text == "show_table_line" && args.size() == 9) {
            std::set<int> column;
            if (values(s, args[3], i, column) && column.size() == 1) place.column = *column.begin();
            next_on_row(s, args[2], place);
        } else if (s.tokens[i].text == "show_screen_line" && args.size() == 3) {
            // The place as designated members: {.area = 1, .row = r, .column = c}.
            Range column = member(args[1], "column"), row = member(args[1], "row");
            std::set<int> at;
            if (column.empty()) place.column = 0;
            else if (values(s, column, i, at) && at.size() == 1) place.column = *at.begin();
            next_on_row(s, row, place);
        } else {
            placed(s, i, place);
        }
    }

    // The expression given to `.name =` in a braced initializer, or nothing.
    static Range member(const Range& braced, const std::string& name) {
        Range out;
        for (size_t k = 0; k + 2 < braced.size(); ++k) {
            if (braced[k].text != "." || braced[k + 1].text != name || braced[k + 2].text != "=") continue;
            int depth = 0;
            for (size_t m = k + 3; m < braced.size(); ++m) {
                const std::string& x = braced[m].text;
                if (x == "(" || x == "[" || x == "{") ++depth;
                if (x == ")" || x == "]" || x == "}") {
                    if (depth == 0) break;
                    --depth;
                }
                if (x == "," && depth == 0) break;
                out.push_back(braced[m]);
            }
            break;
        }
        return out;
    }

    // Rows named by a constant: the columns at which each source shows
    // something on them.
    void collect_row_places() {
        for (const Source& s : sources_) {
            const auto& t = s.tokens;
            for (size_t i = 0; i + 1 < t.size(); ++i) {
                if (!t[i].is_name() || t[i + 1].text != "(") continue;
                if (t[i].text == "show_screen_line") {
                    size_t end = 0;
                    std::vector<Range> args = split_args(t, i + 1, end);
                    if (args.size() != 3) continue;
                    Range row = member(args[1], "row"), column = member(args[1], "column");
                    std::set<int> at;
                    if (row.size() != 1 || !row[0].is_name()) continue;
                    if (column.empty()) at.insert(0);
                    else if (!values(s, column, i, at) || at.size() != 1) continue;
                    row_places_[{&s, row[0].text}].insert(*at.begin());
                    continue;
                }
                for (const Placer& p : kPlacers) {
                    if (t[i].text != p.name) continue;
                    size_t end = 0;
                    std::vector<Range> args = split_args(t, i + 1, end);
                    if (args.size() != p.params) continue;
                    const Range& row = args[p.row_arg];
                    if (row.size() != 1 || !row[0].is_name()) continue;
                    std::set<int> column;
                    if (values(s, args[p.column_arg], i, column) && column.size() == 1)
                        row_places_[{&s, row[0].text}].insert(*column.begin());
                }
            }
        }
    }
    void next_on_row(const Source& s, const Range& row, Use& place) {
        if (!place.column || row.size() != 1 || !row[0].is_name()) return;
        auto it = row_places_.find({&s, row[0].text});
        if (it == row_places_.end()) return;
        auto next = it->second.upper_bound(*place.column);
        if (next != it->second.end()) place.next_on_row = *next;
    }

    // Where the body of `f` shows its line parameter: the rightmost column of
    // its places, and input following when one of them is a prompt.
    void places_in_body(const Fetcher& f, Use& place) {
        if (!f.home || f.body_end <= f.body) return;
        const auto& t = f.home->tokens;
        for (size_t k = f.body; k + 1 < f.body_end; ++k) {
            if (!t[k].is_name() || t[k + 1].text != "(") continue;
            auto [lo, hi] = fetchers_.equal_range(t[k].text);
            for (auto g = lo; g != hi; ++g) {
                size_t end = 0;
                std::vector<Range> args = split_args(t, k + 1, end);
                if (args.size() != g->second.params) continue;
                const Range& line = args[g->second.line_arg];
                if (line.size() != 1 || line[0].text != f.line_name) continue;
                Use inner{0, ""};
                place_of_call(*f.home, k, args, inner);
                if (inner.column) place.column = std::max(place.column.value_or(0), *inner.column);
                if (inner.next_on_row) place.next_on_row = inner.next_on_row;
                place.input_follows = place.input_follows || inner.input_follows;
                break;
            }
        }
    }

    // The fetch at token `at` as the text of a call that shows it from a
    // column: the column (when it is a constant) and whether input follows.
    // Only a fetch that begins the text is placed by the call's column.
    void placed(const Source& s, size_t at, Use& place) {
        const auto& t = s.tokens;
        size_t start = at;   // the fetch with its qualifiers (ui::, qd::ui::)
        while (start >= 2 && t[start - 1].text == "::" && t[start - 2].is_name()) start -= 2;
        int depth = 0;
        size_t arg = 0, open = 0;
        bool begins_arg = false, found = false;
        for (size_t k = start; k-- > 0;) {
            const std::string& x = t[k].text;
            if (x == ")" || x == "]" || x == "}") ++depth;
            else if (x == "(" || x == "[" || x == "{") {
                if (depth == 0) { open = k; found = true; break; }
                --depth;
            } else if (x == ";" && depth == 0) return;
            else if (x == "," && depth == 0) {
                if (k + 1 == start) begins_arg = true;
                ++arg;
            }
        }
        if (!found || open == 0 || t[open].text != "(" || !t[open - 1].is_name()) return;
        if (open + 1 == start) begins_arg = true;
        if (arg == 0 && open + 1 != start) begins_arg = false;
        size_t end = 0;
        std::vector<Range> args = split_args(t, open, end);
        for (const Placer& p : kPlacers) {
            if (t[open - 1].text != p.name || args.size() != p.params || arg != p.text_arg || !begins_arg) continue;
            std::set<int> column;
            if (values(s, args[p.column_arg], open, column) && column.size() == 1) place.column = *column.begin();
            next_on_row(s, args[p.row_arg], place);
            // The fetch alone is the prompt: nothing of the code's stands between it and the input.
            size_t fetch_end = 0;
            split_args(t, at + 1, fetch_end);
            place.input_follows = p.input_follows && fetch_end + 1 < t.size() &&
                                  (t[fetch_end + 1].text == "," || t[fetch_end + 1].text == ")");
        }
    }

    static bool line_constant_name(const std::string& n) {
        if (n.size() < 2 || n[0] != 'k' || !std::isupper(static_cast<unsigned char>(n[1]))) return false;
        return n.starts_with("kLine") || n.ends_with("Line") || n.ends_with("Title");
    }

    void named_constants(const Source& s, std::vector<Use>& out) {
        for (const auto& [name, def] : scalars_) {
            if (def.first != &s || !line_constant_name(name)) continue;
            std::set<int> found;
            if (!values(s, def.second, 0, found)) continue;   // not a number: a text, a row
            for (int n : found) out.push_back({n, s.name + " " + name});
        }
    }
};

std::vector<Source> read_code() {
    std::vector<Source> sources;
    fs::path root = data_dir.parent_path();
    for (const char* folder : code_folders) {
        for (const auto& e : fs::directory_iterator(root / folder)) {
            std::string ext = e.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            sources.push_back({std::string(folder) + "/" + e.path().filename().string(),
                               tokenize(read_file(e.path()))});
        }
    }
    return sources;
}

// Line n of the built file as the reader fetches it (trailing blanks dropped),
// or nothing when the file has no such line.
std::optional<std::string> shipped_line(const std::string& bytes, int n) {
    int line = 1;
    size_t start = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r') continue;
        if (line == n) {
            std::string text = bytes.substr(start, i - start);
            while (!text.empty() && text.back() == ' ') text.pop_back();
            return text;
        }
        ++line;
        start = i + 2;   // CR LF, checked by the kit test
    }
    return std::nullopt;
}

TEST(ScreenTextUses, EveryLineTheCodeAsksForHasTextWithinItsWidth) {
    Scanner scanner(read_code());
    std::vector<Use> uses = scanner.uses();

    kit::Problems problems;
    kit::NumberedList source = kit::parse_numbered(read_file(data_dir / "qd5.txt"), problems);
    ASSERT_TRUE(problems.empty()) << kit::describe(problems, "qd5.txt");
    std::map<int, int> width;
    for (const kit::NumberedLine& l : source.lines) width[l.number] = l.width;
    std::string bytes = read_file(kit_dir / "qd5.qdx");

    std::set<int> used, placed, prompts, captions;
    for (const Use& u : uses) {
        used.insert(u.number);
        std::optional<std::string> text = shipped_line(bytes, u.number);
        if (!width.count(u.number) || !text) {
            ADD_FAILURE() << "line " << u.number << " (" << u.where << ") is not in qd5.txt or qd5.qdx";
            continue;
        }
        EXPECT_FALSE(text->empty()) << "line " << u.number << " (" << u.where << ") is empty";
        EXPECT_NE(*text, "?***********?") << "line " << u.number << " (" << u.where << ")";
        EXPECT_LE(kit::shown_width(*text), width[u.number]) << "line " << u.number << " (" << u.where << ")";
        if (u.column) {
            EXPECT_LE(*u.column + kit::shown_width(*text), 80)
                << "line " << u.number << " (" << u.where << ") runs past the end of its row from column " << *u.column;
            EXPECT_LE(*u.column + width[u.number], 80)
                << "line " << u.number << " (" << u.where << ") has a width its row cannot give from column "
                << *u.column;
            placed.insert(u.number);
            if (u.next_on_row) {
                EXPECT_LT(*u.column + kit::shown_width(*text), *u.next_on_row)
                    << "line " << u.number << " (" << u.where << ") from column " << *u.column
                    << " leaves no blank before column " << *u.next_on_row;
                EXPECT_LT(*u.column + width[u.number], *u.next_on_row)
                    << "line " << u.number << " (" << u.where << ") has a width that reaches column "
                    << *u.next_on_row;
                captions.insert(u.number);
            }
        }
        // Typed input follows the prompt directly: the line ends in a blank of
        // its own, one the fetch keeps.
        if (u.input_follows && !text->empty()) {
            EXPECT_EQ(text->back(), '\xFF') << "line " << u.number << " (" << u.where << ") runs into the input";
            prompts.insert(u.number);
        }
    }
    // The scan reaches every module and the indirect forms: lines of its own
    // choosing from each, found through a constant, an array, a loop, a
    // ternary, a struct field and a member function.
    struct Case { int line; const char* how; } expected[] = {
        {1, "frame title"},           {85, "main menu heading"},   {157, "loop 149 + i"},
        {334, "menu item array"},     {30, "help viewer"},         {335, "batch status constant"},
        {375, "first-group refusal"}, {376, "partly added user"},  {299, "ternary"},
        {309, "struct field"},        {256, "struct field, ternary"}, {241, "array, index m - 1"},
        {229, "maintenance constant"}, {162, "busy wait"},     {259, "local variable, nested ternary"},
    };
    for (const Case& c : expected) EXPECT_TRUE(used.count(c.line)) << c.line << " " << c.how;
    // The places are found through the calls that show a text: a column
    // constant, a literal, show_table_line's own column; the prompts of the
    // line input.
    for (int n : {295, 303, 302, 85, 345}) EXPECT_TRUE(placed.count(n)) << n << " placed";
    for (int n : {341, 342}) EXPECT_TRUE(prompts.count(n)) << n << " a prompt";
    for (int n : {302, 303}) EXPECT_TRUE(captions.count(n)) << n << " a caption";
    EXPECT_GT(used.size(), 150u);
    // An argument the scan cannot follow would hide its line from this test.
    EXPECT_TRUE(scanner.unresolved.empty()) << [&] {
        std::string s;
        for (const std::string& u : scanner.unresolved) s += u + "\n";
        return s;
    }();
}

}  // namespace
