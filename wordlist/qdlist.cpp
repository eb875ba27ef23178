#include "wordlist/qdlist.h"

#include <memory>

#include "wordlist/streams.h"

namespace wordlist {

namespace {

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

int run_qdlist(const std::vector<std::string>& args, Output& out) {
    // Cut short, an argument names other files: another index list's word
    // file (sorted, then deleted), other run files, another word list.
    if (std::string refusal = argument_refusal(args); !refusal.empty()) {
        out.write(refusal + "\n");
        out.flush();
        return 3;
    }
    Paths paths = build_paths(args);
    MessageFile messages;
    if (open_message_file(messages, paths.message_file) != 0) {
        out.write("Unable to open file or file damaged:" + paths.message_file + "\n");
        out.flush();
        return 3;
    }
    auto finish = [&](int code, int message) {
        if (message) out.write(fetch_message(messages, message) + "\n");
        out.flush();
        close_message_file(messages);
        return code;
    };
    if (args.empty()) return finish(1, 83);

    dos::Handle word_handle = 0;
    if (dos::open_file(paths.word_file, dos::kRead | dos::kDenyNone, word_handle) != 0) {
        out.write(fetch_message(messages, 91) + " " + paths.word_file + "\n");
        return finish(3, 0);
    }
    const std::string read_text = fetch_message(messages, 82);

    // Distribution: sorted runs of up to 2500 records.
    auto chunk = std::make_unique<WordRecord[]>(kRunLength);
    SortSpace sort_space;
    std::vector<uint8_t> run_buffer;
    FileSource source(word_handle);
    RecordReader reader(source);
    int runs = 0;
    uint16_t total = 0;   // 16 bits, wrapping, as the word list has always shown it
    bool ended = false;
    while (!ended) {
        int n = 0;
        while (n < kRunLength) {
            ReadResult r = reader.next(chunk[n]);
            if (r == ReadResult::kEnd) {
                ended = true;
                break;
            }
            if (r == ReadResult::kDamaged) {
                dos::close_file(word_handle);
                return finish(3, 79);
            }
            ++n;
        }
        if (n == 0) break;
        sort_chunk(chunk.get(), n, sort_space);
        if (write_run(paths.run_prefix, runs, chunk.get(), n, &run_buffer) != 0) {
            dos::close_file(word_handle);
            return finish(3, 79);
        }
        ++runs;
        total = static_cast<uint16_t>(total + n);
        out.write("      " + std::to_string(total) + read_text + "\r");
        out.flush();
    }
    dos::close_file(word_handle);
    chunk.reset();
    sort_space = SortSpace();
    run_buffer = std::vector<uint8_t>();

    MergeBuffers buffers;
    MergeContext ctx{paths.run_prefix, paths.word_list, total, &messages, &out, &buffers};
    for (const MergeStep& step : merge_plan(runs)) {
        if (merge_step(ctx, step) != 0) return finish(3, 79);
    }
    dos::delete_file(paths.word_file);   // the word list is complete; the result is not needed
    return finish(0, 98);
}

}  // namespace wordlist
