#include "wordlist/qdlist.h"

#include <memory>

#include "wordlist/streams.h"

namespace wordlist {

namespace {

static_assert(2 + kRunLength * (1 + kMaxWord + 2) <= static_cast<int>(kRunBlock), "a run goes out in one write");
static_assert(kRunBlock <= 0xFFFF, "a block is one DOS write");

constexpr size_t kPrefixChars = 68;
constexpr size_t kNameChars = 13;
constexpr size_t kPathChars = 79;

std::string cut(const std::string& s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }

std::string arg(const std::vector<std::string>& args, size_t i) {
    return i < args.size() ? args[i] : std::string();
}

bool is_directory(const std::string& path) {
    uint16_t attributes = 0;
    return dos::get_attributes(path, attributes) == 0 && (attributes & dos::kAttrDirectory);
}

}  // namespace

std::string argument_refusal(const std::vector<std::string>& args) {
    const size_t limits[] = {kPrefixChars, kPrefixChars, kNameChars, kPrefixChars};
    for (size_t i = 0; i < args.size() && i < 4; ++i)
        if (args[i].size() > limits[i])
            return "Argument " + std::to_string(i + 1) + " is longer than " + std::to_string(limits[i]) +
                   " characters.";
    if (arg(args, 1).size() + arg(args, 2).size() > kPathChars)
        return "Arguments 2 and 3 together are longer than " + std::to_string(kPathChars) + " characters.";
    return {};
}

Paths build_paths(const std::vector<std::string>& args) {
    Paths p;
    std::string dir = cut(arg(args, 0), kPrefixChars);
    // Some batch files pass the index list directory without its backslash.
    if (!dir.empty() && dir.back() != '\\' && dir.back() != ':' && is_directory(dir)) dir += '\\';
    p.word_file = dir + "qlista";
    p.run_prefix = cut(arg(args, 1), kPrefixChars);
    p.word_list = cut(p.run_prefix + cut(arg(args, 2), kNameChars), kPathChars);
    p.message_file = args.size() >= 4 ? cut(args[3], kPrefixChars) + "\\qd15.qdx" : dir + "qd15.qdx";
    return p;
}

namespace {

// A path made whole by the machine's path rules ("X:\\A\\B", ".." resolved,
// the directories spelled as on disk), in capitals: two spellings of one
// file come out the same.
std::string whole_path(const std::string& path) {
    std::string whole;
    if (dos::host_spelling(path, whole) != dos::kOk) whole = path;
    for (char& c : whole)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return whole;
}

// Whether `name` is a run file's name of the prefix: its stem, then a
// number as the run names write it ("%02d").
bool is_run_name(const std::string& name, const std::string& stem) {
    if (name.size() <= stem.size() + 1 || name.compare(0, stem.size(), stem) != 0) return false;
    const std::string digits = name.substr(stem.size());
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    return run_file_name("", std::stoi(digits)) == "Q" + digits;
}

}  // namespace

std::string word_list_refusal(const Paths& paths) {
    const std::string list = whole_path(paths.word_list);
    if (list == whole_path(paths.word_file))
        return "The word list " + paths.word_list + " is the word file: name another.";
    // Run 0's whole name less its two digits is the stem of every run name.
    std::string stem = whole_path(run_file_name(paths.run_prefix, 0));
    stem.resize(stem.size() - 2);
    if (is_run_name(list, stem))
        return "The word list " + paths.word_list + " is named as a run file: name another.";
    return {};
}

namespace {

// One run of the word-list program as its steps: the arguments checked, the
// message file opened, the word file distributed into sorted runs and the
// runs merged into the word list. Once the message file is open every end
// goes through finish, which closes it.
class WordListRun {
public:
    WordListRun(const std::vector<std::string>& args, Output& out) : args_(args), out_(out) {}

    int run();

private:
    bool accepted(const std::string& refusal);
    bool open_messages();
    bool open_word_file();
    bool distribute();
    bool merge_runs();
    int finish(int code, int message);

    const std::vector<std::string>& args_;
    Output& out_;
    Paths paths_;
    MessageFile messages_;
    dos::Handle word_handle_ = 0;
    int runs_ = 0;
    uint16_t total_ = 0;   // 16 bits, wrapping, as the word list has always shown it
};

int WordListRun::run() {
    // Cut short, an argument names other files: another index list's word
    // file (sorted, then deleted), other run files, another word list.
    if (!accepted(argument_refusal(args_))) return 3;
    paths_ = build_paths(args_);
    if (!args_.empty() && !accepted(word_list_refusal(paths_))) return 3;
    if (!open_messages()) return 3;
    if (args_.empty()) return finish(1, 83);
    if (!open_word_file()) return finish(3, 0);
    bool distributed = distribute();
    dos::close_file(word_handle_);
    if (!distributed || !merge_runs()) return finish(3, 79);
    dos::delete_file(paths_.word_file);   // the word list is complete; the result is not needed
    return finish(0, 98);
}

// Arguments refused end the program with their one line, before any file
// is opened.
bool WordListRun::accepted(const std::string& refusal) {
    if (refusal.empty()) return true;
    out_.write(refusal + "\n");
    out_.flush();
    return false;
}

// Without its message file the program has only its one built-in text.
bool WordListRun::open_messages() {
    if (open_message_file(messages_, paths_.message_file) == 0) return true;
    out_.write("Unable to open file or file damaged:" + paths_.message_file + "\n");
    out_.flush();
    return false;
}

bool WordListRun::open_word_file() {
    if (dos::open_file(paths_.word_file, dos::kRead | dos::kDenyNone, word_handle_) == 0) return true;
    out_.write(fetch_message(messages_, 91) + " " + paths_.word_file + "\n");
    return false;
}

// Sorted runs of up to 2500 records, each written as a run file; the read
// progress line counts the records so far. The sort's memory is given back
// before the merge takes its own.
bool WordListRun::distribute() {
    const std::string read_text = fetch_message(messages_, 82);
    auto chunk = std::make_unique<WordRecord[]>(kRunLength);
    SortSpace sort_space;
    std::vector<uint8_t> run_buffer;
    FileSource source(word_handle_);
    RecordReader reader(source);
    for (;;) {
        int n = 0;
        ReadResult r = ReadResult::kRecord;
        while (n < kRunLength && (r = reader.next(chunk[n])) == ReadResult::kRecord) ++n;
        if (r == ReadResult::kDamaged) return false;
        if (n == 0) return true;
        const SortSpace::Item* order = sort_order(chunk.get(), static_cast<size_t>(n), sort_space);
        if (write_run(paths_.run_prefix, runs_, chunk.get(), order, static_cast<size_t>(n), &run_buffer) != 0)
            return false;
        ++runs_;
        total_ = static_cast<uint16_t>(total_ + n);
        out_.write("      " + std::to_string(total_) + read_text + "\r");
        out_.progress_shown();
        if (r == ReadResult::kEnd) return true;
    }
}

bool WordListRun::merge_runs() {
    MergeBuffers buffers;
    MergeContext ctx{paths_.run_prefix, paths_.word_list, total_, &messages_, &out_, &buffers};
    for (const MergeStep& step : merge_plan(runs_))
        if (merge_step(ctx, step) != 0) return false;
    return true;
}

// The last message, if any, then the output flushed and the message file closed.
int WordListRun::finish(int code, int message) {
    if (message) out_.write(fetch_message(messages_, message) + "\n");
    out_.flush();
    close_message_file(messages_);
    return code;
}

}  // namespace

int run_qdlist(const std::vector<std::string>& args, Output& out) { return WordListRun(args, out).run(); }

}  // namespace wordlist
