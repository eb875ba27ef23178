#include "wordlist/runs.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "wordlist/streams.h"

namespace wordlist {

namespace {

constexpr uint32_t kInputBuffer = 60 * 1024;

struct MergeInput {
    explicit MergeInput(dos::Handle h) : handle(h), source(h), reader(source, kInputBuffer) {}
    dos::Handle handle;
    FileSource source;
    RecordReader reader;
    WordRecord current{};
};

void put_header(BufferedWriter& w, uint16_t n) {
    char bytes[2] = {static_cast<char>(n >> 8), static_cast<char>(n & 0xFF)};
    w.put(std::string_view(bytes, 2));
}

std::string decimal(unsigned v) { return std::to_string(v); }

void progress_line(Output& out, uint16_t written, const std::string& between, uint16_t total,
                   const std::string& behind) {
    out.write("      " + decimal(written) + between + decimal(total) + behind + "\r");
    out.flush();
}

}  // namespace

std::string run_file_name(const std::string& prefix, int number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "Q%02d", number);
    return prefix + digits;
}

uint16_t write_run(const std::string& prefix, int number, const WordRecord* records, size_t n) {
    dos::Handle h = 0;
    uint16_t status = dos::create_file(run_file_name(prefix, number), 0, h);
    if (status != 0) return status;
    dos::mark_scratch(h);
    BufferedWriter w(h, false);
    put_header(w, static_cast<uint16_t>(n));
    for (size_t i = 0; i < n; ++i) w.put_record(records[i]);
    status = w.flush();
    uint16_t closed = dos::close_file(h);
    return status ? status : closed;
}

uint16_t create_scratch(const std::string& name, dos::Handle& h) {
    uint16_t status = dos::delete_file(name);   // left by a run that failed
    if (status != 0 && status != dos::kFileNotFound) return status;
    return dos::create_file(name, 0, h);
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
        auto merge_groups = [&](std::vector<int> const& order, int from, int size) {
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

uint16_t merge_step(const MergeContext& ctx, const MergeStep& step) {
    std::vector<std::unique_ptr<MergeInput>> inputs;
    auto close_inputs = [&] {
        for (auto& in : inputs) dos::close_file(in->handle);
        inputs.clear();
    };
    // Each input's header joins the sum; a run is read to its end, not by its header.
    uint16_t header_sum = 0;
    std::vector<MergeInput*> live;   // inputs with a record, in input order
    const int count = static_cast<int>(step.inputs.size());
    auto input_name = [&](int i) { return run_file_name(ctx.run_prefix, step.inputs[static_cast<size_t>(i)]); };
    for (int i = 0; i < count; ++i) {
        dos::Handle h = 0;
        uint16_t status = dos::open_file(input_name(i),
                                         dos::kRead | dos::kDenyNone, h);
        if (status != 0) {
            close_inputs();
            return status;
        }
        inputs.push_back(std::make_unique<MergeInput>(h));
        MergeInput& in = *inputs.back();
        uint8_t header[2];
        if (!in.reader.read_raw(header, 2)) {
            close_inputs();
            return dos::kInvalidData;
        }
        header_sum = static_cast<uint16_t>(header_sum + ((header[0] << 8) | header[1]));  // wraps
        ReadResult r = in.reader.next(in.current);
        if (r == ReadResult::kDamaged) {
            close_inputs();
            return dos::kInvalidData;
        }
        if (r == ReadResult::kRecord) live.push_back(&in);
    }

    // Each merge writes under a number no run has; an intermediate run then
    // takes its first input's number, the word list replaces the old one.
    const std::string out_name = run_file_name(ctx.run_prefix, step.written_as);
    dos::Handle out_handle = 0;
    uint16_t status = create_scratch(out_name, out_handle);
    if (status != 0) {
        close_inputs();
        return status;
    }
    if (!step.final) dos::mark_scratch(out_handle);
    BufferedWriter w(out_handle, step.final);

    // Final merge: progress every p words, p = 2% of the total. Below 50
    // words p would be 0, so every word is shown.
    uint16_t interval = 1;
    std::string between, behind, total_line;
    if (step.final) {
        interval = static_cast<uint16_t>((2u * ctx.total) / 100u);
        if (interval == 0) interval = 1;
        total_line = decimal(ctx.total) + fetch_message(*ctx.messages, 97) + "\n";
        between = fetch_message(*ctx.messages, 81);
        behind = fetch_message(*ctx.messages, 82);
        w.put(total_line);
    } else {
        put_header(w, header_sum);
    }

    uint16_t written = 0;   // 16 bits like the total, so the two agree past 65535
    uint16_t result = 0;
    // Smallest word first; on equal words the earlier input (lower run number)
    // wins. `live` is in input order, so a strict comparison keeps the earlier.
    // The runner-up is kept too: while the chosen input's next word still comes
    // before it, no other input needs to be looked at.
    size_t best = 0, runner = 0;
    bool scan = true;
    while (!live.empty()) {
        if (scan) {
            best = 0;
            runner = live.size();   // none
            for (size_t i = 1; i < live.size(); ++i) {
                if (compare_words(live[i]->current, live[best]->current) < 0) {
                    runner = best;
                    best = i;
                } else if (runner == live.size() || compare_words(live[i]->current, live[runner]->current) < 0) {
                    runner = i;
                }
            }
            scan = false;
        }
        MergeInput& in = *live[best];
        if (step.final) {
            if (written % interval == 0) progress_line(*ctx.out, written, between, ctx.total, behind);
            w.put_word_line(in.current);
        } else {
            w.put_record(in.current);
        }
        if (w.failed()) {
            result = w.flush();
            break;
        }
        ++written;
        ReadResult r = in.reader.next(in.current);
        if (r == ReadResult::kEnd) {
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(best));
            scan = true;
        } else if (r == ReadResult::kDamaged) {
            result = dos::kInvalidData;
            break;
        } else if (runner != live.size()) {
            int c = compare_words(in.current, live[runner]->current);
            scan = c > 0 || (c == 0 && runner < best);
        }
    }
    if (result != 0) {
        close_inputs();
        dos::close_file(out_handle);
        if (step.final) dos::delete_file(out_name);
        return result;
    }

    if (!step.final) {
        for (int i = 0; i < count; ++i) {
            uint16_t closed = dos::close_file(inputs[i]->handle);
            uint16_t deleted = closed ? closed : dos::delete_file(input_name(i));
            if (closed || deleted) {
                for (int j = i + 1; j < count; ++j) dos::close_file(inputs[j]->handle);
                inputs.clear();
                dos::close_file(out_handle);
                return closed ? closed : deleted;
            }
        }
        inputs.clear();
        // The run is complete only once its last block is written and it is closed.
        status = w.flush();
        uint16_t closed = dos::close_file(out_handle);
        if (status || closed) return status ? status : closed;
        return dos::rename_file(out_name, input_name(0));
    }

    // The word list replaces the old one only when it is whole and closed;
    // until then a failure leaves the old list, and the runs to merge again.
    w.put(total_line);
    if (written % interval != 0) progress_line(*ctx.out, written, between, ctx.total, behind);
    status = w.flush();
    uint16_t closed = dos::close_file(out_handle);
    for (int i = 0; i < count; ++i) {
        uint16_t c = dos::close_file(inputs[i]->handle);
        if (!closed) closed = c;
    }
    inputs.clear();
    if (!status && !closed) status = dos::replace_file(out_name, ctx.word_list_path);
    if (status || closed) {
        dos::delete_file(out_name);
        return status ? status : closed;
    }
    for (int i = 0; i < count; ++i)
        if (uint16_t deleted = dos::delete_file(input_name(i))) return deleted;
    return 0;
}

}  // namespace wordlist
