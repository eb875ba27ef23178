#include "wordlist/runs.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "wordlist/streams.h"

namespace wordlist {

namespace {

struct MergeInput {
    MergeInput(dos::Handle h, uint8_t* storage)
        : handle(h), source(h), reader(source, storage, MergeBuffers::kInputBytes) {}
    dos::Handle handle;
    FileSource source;
    RecordReader reader;
    RecordView current;
    bool open = true;
};

// The order of the merge: the word's first eight bytes as a number that
// compares like them, then the rest of the word from the record's bytes,
// then the input, so that on equal words the earlier run comes first. An
// input that has ended (no bytes) compares after every record.
struct MergeKey {
    uint64_t hi;
    const uint8_t* bytes;
    uint64_t input;
};

inline MergeKey key_of(const RecordView& v, unsigned input) { return {v.hi, v.bytes, input}; }
inline MergeKey ended_key(unsigned input) { return {~0ull, nullptr, input}; }

// Two keys of the same first eight bytes: kept out of line, as it is seldom
// needed and the merge's loop stays small without it.
[[gnu::noinline]] bool tied_key_less(const MergeKey& a, const MergeKey& b) {
    if (!a.bytes || !b.bytes) return a.bytes != nullptr;
    // Two words of at most eight bytes: the same word (short words are the
    // ones that come again).
    if (std::max(a.bytes[0], b.bytes[0]) <= 8) return a.input < b.input;
    uint64_t a_mid, b_mid;
    uint32_t a_lo, b_lo;
    word_rest(a.bytes, a_mid, a_lo);
    word_rest(b.bytes, b_mid, b_lo);
    if (a_mid != b_mid) return a_mid < b_mid;
    if (a_lo != b_lo) return a_lo < b_lo;
    return a.input < b.input;
}

inline bool key_less(const MergeKey& a, const MergeKey& b) {
    return a.hi != b.hi ? a.hi < b.hi : tied_key_less(a, b);
}

// A tournament of losers over the inputs: each inner node keeps the input
// that lost the game there, so a new key of the winner's input plays only
// the games on its way to the root. Leaf i is node inputs + i (Knuth's
// layout, for any number of inputs). The keys stay with the caller; the
// first eight bytes of the words mostly decide a game.
class LoserTree {
public:
    LoserTree(const MergeKey* keys, unsigned inputs) : keys_(keys), inputs_(inputs) {
        unsigned won[2 * kMergeInputs];
        for (unsigned i = 0; i < inputs; ++i) won[inputs + i] = i;
        for (unsigned n = inputs - 1; n >= 1 && n < inputs; --n) {
            unsigned a = won[2 * n], b = won[2 * n + 1];
            bool b_first = key_less(keys[b], keys[a]);
            won[n] = b_first ? b : a;
            lost_[n] = b_first ? a : b;
        }
        winner_ = inputs > 1 ? won[1] : 0;
    }
    unsigned winner() const { return winner_; }
    // The winner's key has changed (an ended key once its input is used up).
    void replay() {
        uint64_t input = winner_;
        uint64_t hi = keys_[input].hi;
        for (unsigned n = (inputs_ + winner_) / 2; n >= 1; n /= 2) {
            uint64_t other = lost_[n];
            uint64_t other_hi = keys_[other].hi;
            uint64_t lost = other;
            if (__builtin_expect(other_hi == hi, 0)) {
                if (tied_key_less(keys_[other], keys_[input])) std::swap(lost, input);
            } else {
                // The winner of a game is as likely the one as the other, so
                // a branch would be mispredicted half the time; and the next
                // game waits for this one's key: conditional moves, which
                // the compiler does not choose here by itself.
#if defined(__x86_64__)
                asm("cmpq %[hi], %[other_hi]\n\t"
                    "cmovbq %[input], %[lost]\n\t"
                    "cmovbq %[other], %[input]\n\t"
                    "cmovbq %[other_hi], %[hi]"
                    : [lost] "+r"(lost), [input] "+r"(input), [hi] "+r"(hi)
                    : [other_hi] "r"(other_hi), [other] "r"(other)
                    : "cc");
#else
                uint64_t take = 0 - static_cast<uint64_t>(other_hi < hi);
                uint64_t swap = (input ^ other) & take;
                lost ^= swap;
                input ^= swap;
                hi ^= (hi ^ other_hi) & take;
#endif
            }
            lost_[n] = static_cast<unsigned>(lost);
        }
        winner_ = static_cast<unsigned>(input);
    }

private:
    const MergeKey* keys_;
    unsigned inputs_;
    unsigned lost_[kMergeInputs] = {};
    unsigned winner_ = 0;
};

// The records of the inputs, smallest word first, each handed to `put`
// and then replaced by its input's next. 0, the writer's failure, or
// kInvalidData for a damaged record.
struct MergeLoop {
    LoserTree& tree;
    MergeKey* keys;
    MergeInput** in;
    int live;
    BufferedWriter& w;

    template <typename Put>
    uint16_t run(Put put) {
        while (live > 0) {
            unsigned i = tree.winner();
            MergeInput& input = *in[i];
            put(input.current);
            if (w.failed()) return w.flush();
            ReadResult r = input.reader.next(input.current);
            if (r == ReadResult::kRecord) {
                keys[i] = key_of(input.current, i);
            } else if (r == ReadResult::kEnd) {
                keys[i] = ended_key(i);
                --live;
            } else {
                return dos::kInvalidData;
            }
            tree.replay();
        }
        return 0;
    }
};

// DOS names carry no case.
bool same_dos_name(const std::string& a, const std::string& b) {
    auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return fold(x) == fold(y); });
}

void put_header(BufferedWriter& w, uint16_t n) {
    char bytes[2] = {static_cast<char>(n >> 8), static_cast<char>(n & 0xFF)};
    w.put(std::string_view(bytes, 2));
}

std::string decimal(unsigned v) { return std::to_string(v); }

void progress_line(Output& out, uint16_t written, const std::string& between, uint16_t total,
                   const std::string& behind) {
    out.write("      " + decimal(written) + between + decimal(total) + behind + "\r");
    out.progress_shown();
}

}  // namespace

std::string run_file_name(const std::string& prefix, int number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "Q%02d", number);
    return prefix + digits;
}

namespace {

// A run of n records, the k-th given by `record(k)`.
template <class Record>
uint16_t write_run_of(const std::string& prefix, int number, size_t n, std::vector<uint8_t>* buffer, Record record) {
    dos::Handle h = 0;
    uint16_t status = create_scratch(run_file_name(prefix, number), h);
    if (status != 0) return status;
    dos::mark_scratch(h);
    std::vector<uint8_t> own;
    if (!buffer) buffer = &own;
    if (buffer->size() < kRunBufferBytes) buffer->resize(kRunBufferBytes);
    BufferedWriter w(h, false, buffer->data(), kRunBlock);
    put_header(w, static_cast<uint16_t>(n));
    for (size_t k = 0; k < n; ++k) w.put_record(record(k));
    status = w.flush();
    uint16_t closed = dos::close_file(h);
    return status ? status : closed;
}

}  // namespace

uint16_t write_run(const std::string& prefix, int number, const WordRecord* records, size_t n,
                   std::vector<uint8_t>* buffer) {
    return write_run_of(prefix, number, n, buffer, [&](size_t k) -> const WordRecord& { return records[k]; });
}

uint16_t write_run(const std::string& prefix, int number, const WordRecord* records, const SortSpace::Item* order,
                   size_t n, std::vector<uint8_t>* buffer) {
    return write_run_of(prefix, number, n, buffer,
                        [&](size_t k) -> const WordRecord& { return records[order[k].index]; });
}

uint16_t create_scratch(const std::string& name, dos::Handle& h) {
    // A new file rather than one cut to nothing: closing a truncated file
    // writes it to the disk at once, and these are read back in moments.
    uint16_t status = dos::create_new_file(name, 0, h);
    if (status != dos::kFileExists) return status;
    status = dos::delete_file(name);   // left by a run that failed
    return status ? status : dos::create_new_file(name, 0, h);
}

std::vector<MergeStep> merge_plan(int runs) {
    if (runs < 0) runs = 0;
    std::vector<int> live(static_cast<size_t>(runs));   // the runs in run order, by number
    for (int i = 0; i < runs; ++i) live[static_cast<size_t>(i)] = i;
    std::vector<MergeStep> plan;
    if (runs > 9) {
        // A tree of merges of nine inputs with the fewest passes over the
        // records: with d empty runs added, so that r + d = 8m + 1, it is
        // full, its leaves at two depths only. Runs at the shallower depth
        // come first; the deeper ones are merged by nine, the last group
        // taking k = 9 - d runs. After that first generation 9^(D-1) runs
        // are left, and each further generation merges them by nine.
        const int64_t filled = runs + ((1 - runs) % 8 + 8) % 8;
        int64_t level = 1;   // 9^(D-1): the runs left after the first generation
        while (level * 9 < filled) level *= 9;
        const int groups = static_cast<int>((filled - level) / 8);
        const int alone = static_cast<int>(level) - groups;
        // Groups of contiguous runs, the last first, as the earlier runs keep
        // their numbers; each merged run takes the number of its first input.
        auto merge_groups = [&](const std::vector<int>& order, int from, int size) {
            std::vector<int> next(order.begin(), order.begin() + from);
            std::vector<MergeStep> steps;
            for (int first = from; first < static_cast<int>(order.size()); first += size) {
                int last = std::min(first + size, static_cast<int>(order.size()));
                MergeStep step;
                step.inputs.assign(order.begin() + first, order.begin() + last);
                step.written_as = runs;
                steps.push_back(std::move(step));
                next.push_back(order[static_cast<size_t>(first)]);
            }
            plan.insert(plan.end(), steps.rbegin(), steps.rend());
            return next;
        };
        live = merge_groups(live, alone, 9);
        while (live.size() > 9) live = merge_groups(live, 0, 9);
    }
    MergeStep last;
    last.inputs = live;
    last.final = true;
    last.written_as = runs + 1;
    plan.push_back(std::move(last));
    return plan;
}

void Output::write(std::string_view bytes) {
    if (capture) {
        capture->append(bytes);
    } else {
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    }
}

void Output::flush() {
    if (!capture) std::fflush(stdout);
}

MergeBuffers::MergeBuffers() : output(kOutputBytes) {
    for (auto& in : inputs) in.resize(kInputBytes + RecordReader::kSlack);
}

namespace {

// One merge as its steps: the inputs opened, the output made and begun, the
// records merged into it, and the output put in the place of its inputs. A
// step that fails closes what is open and gives its error; each step tells
// what a failure leaves on disk.
class Merge {
public:
    Merge(const MergeContext& ctx, const MergeStep& step, MergeBuffers& buffers)
        : ctx_(ctx), step_(step), buffers_(buffers), count_(static_cast<int>(step.inputs.size())),
          out_name_(run_file_name(ctx.run_prefix, step.written_as)) {}

    uint16_t open_inputs();
    uint16_t create_output();
    void begin_output();
    uint16_t merge_records();
    uint16_t put_run_in_place();
    void end_word_list();
    uint16_t put_word_list_in_place();

private:
    std::string input_name(int i) const { return run_file_name(ctx_.run_prefix, step_.inputs[static_cast<size_t>(i)]); }
    uint16_t open_input(int i);
    uint16_t close_input(MergeInput& in) {
        in.open = false;
        return dos::close_file(in.handle);
    }
    uint16_t close_inputs();
    uint16_t delete_inputs();
    uint16_t delete_merged_runs();
    void show_progress(uint16_t written) const {
        progress_line(*ctx_.out, written, between_, ctx_.total, behind_);
    }

    const MergeContext& ctx_;
    const MergeStep& step_;
    MergeBuffers& buffers_;
    const int count_;
    std::vector<std::unique_ptr<MergeInput>> inputs_;
    MergeKey keys_[kMergeInputs];
    int live_ = 0;                // inputs that still have a record
    uint16_t header_sum_ = 0;     // of the inputs' headers, wrapping
    const std::string out_name_;
    dos::Handle out_handle_ = 0;
    std::optional<BufferedWriter> writer_;
    // The final merge's progress line and the first and last line of the list.
    uint16_t interval_ = 1;
    uint16_t written_ = 0;        // 16 bits like the total, so the two agree past 65535
    std::string between_, behind_, total_line_;
};

// Each input's header joins the sum, and its first record is read; a run is
// read to its end, not by its header. On a failure the inputs are closed.
uint16_t Merge::open_inputs() {
    for (int i = 0; i < count_; ++i) {
        if (uint16_t status = open_input(i)) {
            close_inputs();
            return status;
        }
    }
    return 0;
}

uint16_t Merge::open_input(int i) {
    dos::Handle h = 0;
    uint16_t status = dos::open_file(input_name(i), dos::kRead | dos::kDenyNone, h);
    if (status != 0) return status;
    inputs_.push_back(std::make_unique<MergeInput>(h, buffers_.inputs[i].data()));
    MergeInput& in = *inputs_.back();
    uint8_t header[2];
    if (!in.reader.read_raw(header, 2)) return dos::kInvalidData;
    header_sum_ = static_cast<uint16_t>(header_sum_ + ((header[0] << 8) | header[1]));  // wraps
    ReadResult r = in.reader.next(in.current);
    if (r == ReadResult::kDamaged) return dos::kInvalidData;
    keys_[i] = r == ReadResult::kRecord ? key_of(in.current, static_cast<unsigned>(i)) : ended_key(static_cast<unsigned>(i));
    if (r == ReadResult::kRecord) ++live_;
    return 0;
}

// The inputs still open, closed in run order: 0 or the first failure.
uint16_t Merge::close_inputs() {
    uint16_t first = 0;
    for (auto& in : inputs_) {
        if (!in->open) continue;
        uint16_t closed = close_input(*in);
        if (!first) first = closed;
    }
    inputs_.clear();
    return first;
}

// Each merge writes under a number no run has; an intermediate run then
// takes its first input's number, the word list replaces the old one.
uint16_t Merge::create_output() {
    uint16_t status = create_scratch(out_name_, out_handle_);
    if (status != 0) {
        close_inputs();
        return status;
    }
    if (!step_.final) dos::mark_scratch(out_handle_);
    writer_.emplace(out_handle_, step_.final, buffers_.output.data());
    return 0;
}

// A run begins with the sum of its inputs' headers, the word list with the
// total line; the final merge fetches the texts of its lines once.
void Merge::begin_output() {
    if (!step_.final) {
        put_header(*writer_, header_sum_);
        return;
    }
    // Progress every p words, p = 2% of the total. Below 50 words p would be
    // 0, so every word is shown.
    interval_ = static_cast<uint16_t>((2u * ctx_.total) / 100u);
    if (interval_ == 0) interval_ = 1;
    total_line_ = decimal(ctx_.total) + fetch_message(*ctx_.messages, 97) + "\n";
    between_ = fetch_message(*ctx_.messages, 81);
    behind_ = fetch_message(*ctx_.messages, 82);
    writer_->put(total_line_);
}

// The records of the inputs, smallest word first: run records into a run,
// word-list lines into the word list. On a failure everything is closed and
// a word list cut short is deleted; the inputs stay.
uint16_t Merge::merge_records() {
    LoserTree tree(keys_, static_cast<unsigned>(count_));
    MergeInput* in[kMergeInputs];
    for (int i = 0; i < count_; ++i) in[i] = inputs_[static_cast<size_t>(i)].get();
    BufferedWriter& w = *writer_;
    MergeLoop loop{tree, keys_, in, live_, w};
    uint16_t result = 0;
    if (step_.final) {
        // Progress before the words 0, p, 2p ... as the count wraps with the total.
        const uint16_t interval = interval_;
        uint16_t written = 0, next_progress = 0;
        result = loop.run([&](const RecordView& v) {
            if (written == next_progress) {
                show_progress(written);
                next_progress = static_cast<uint16_t>(next_progress + interval);
                if (next_progress < written) next_progress = 0;   // past 65535
            }
            w.put_word_line(v);
            ++written;
        });
        written_ = written;
    } else {
        result = loop.run([&](const RecordView& v) { w.put_record(v); });
    }
    if (result != 0) {
        close_inputs();
        dos::close_file(out_handle_);
        if (step_.final) dos::delete_file(out_name_);
    }
    return result;
}

// The inputs go, then the run is written whole, closed and given the number
// of its first input. A failure leaves the inputs not yet deleted and the
// new run under its own number.
uint16_t Merge::put_run_in_place() {
    if (uint16_t status = delete_inputs()) {
        dos::close_file(out_handle_);
        return status;
    }
    // The run is complete only once its last block is written and it is closed.
    uint16_t status = writer_->flush();
    uint16_t closed = dos::close_file(out_handle_);
    if (status || closed) return status ? status : closed;
    return dos::rename_file(out_name_, input_name(0));
}

// Each input closed and deleted in run order; at the first failure the
// others are closed and kept.
uint16_t Merge::delete_inputs() {
    for (int i = 0; i < count_; ++i) {
        uint16_t status = close_input(*inputs_[static_cast<size_t>(i)]);
        if (status == 0) status = dos::delete_file(input_name(i));
        if (status != 0) {
            close_inputs();
            return status;
        }
    }
    inputs_.clear();
    return 0;
}

// The total line again, and the progress line of the last word when the
// progress lines have not shown it.
void Merge::end_word_list() {
    writer_->put(total_line_);
    if (written_ % interval_ != 0) show_progress(written_);
}

// The word list replaces the old one only when it is whole and closed;
// until then a failure leaves the old list, and the runs to merge again.
uint16_t Merge::put_word_list_in_place() {
    uint16_t status = writer_->flush();
    uint16_t closed = dos::close_file(out_handle_);
    uint16_t inputs_closed = close_inputs();
    if (!closed) closed = inputs_closed;
    if (!status && !closed) status = dos::replace_file(out_name_, ctx_.word_list_path);
    if (status || closed) {
        dos::delete_file(out_name_);
        return status ? status : closed;
    }
    return delete_merged_runs();
}

// A run of the same name as the word list has given it its place.
uint16_t Merge::delete_merged_runs() {
    for (int i = 0; i < count_; ++i) {
        if (same_dos_name(input_name(i), ctx_.word_list_path)) continue;
        if (uint16_t deleted = dos::delete_file(input_name(i))) return deleted;
    }
    return 0;
}

}  // namespace

uint16_t merge_step(const MergeContext& ctx, const MergeStep& step) {
    if (step.inputs.size() > static_cast<size_t>(kMergeInputs)) return dos::kInvalidFunction;
    std::unique_ptr<MergeBuffers> own;
    if (!ctx.buffers) own = std::make_unique<MergeBuffers>();
    Merge merge(ctx, step, ctx.buffers ? *ctx.buffers : *own);
    if (uint16_t status = merge.open_inputs()) return status;
    if (uint16_t status = merge.create_output()) return status;
    merge.begin_output();
    if (uint16_t status = merge.merge_records()) return status;
    if (!step.final) return merge.put_run_in_place();
    merge.end_word_list();
    return merge.put_word_list_in_place();
}

bool word_list_whole(std::string_view bytes) {
    const size_t first_end = bytes.find("\r\n");
    if (first_end == std::string_view::npos || first_end == 0) return false;
    if (bytes[0] < '0' || bytes[0] > '9') return false;
    const std::string_view total_line = bytes.substr(0, first_end + 2);
    // At least the two total lines, the last ending the file.
    if (bytes.size() < 2 * total_line.size()) return false;
    const size_t last = bytes.size() - total_line.size();
    if (bytes.substr(last) != total_line) return false;
    return last >= total_line.size() && bytes[last - 1] == '\n';
}

}  // namespace wordlist
