/*
 * Carries a configuration screen's change from the working control record to disk. A screen edits
 * the working copy while its caller keeps a copy from before; save_step asks for the state of the
 * index list and lets store_changes write the differences only when it is free. After a good write
 * the working and reference copies both hold the record as written, and the screen takes its
 * colours. A busy list refuses the save, and a changed record is then read again from disk.
 */
#include "setup/config_common.h"

#include <algorithm>

#include "core/file_names.h"
#include "core/messages.h"
#include "store/state_letter.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/text_table.h"
#include "ui/messages.h"

namespace qd::setup {

using qd::store::Cw;

void apply_colors(ConfigEnv& env) {
    const uint16_t colors[4] = {qd::store::cr_get(working(env), Cw::color1),
                                qd::store::cr_get(working(env), Cw::color2),
                                qd::store::cr_get(working(env), Cw::color3),
                                qd::store::cr_get(working(env), Cw::color4)};
    ui::set_colors(env.ui, colors);
}

int query_index_state(ConfigEnv& env, std::string& message) {
    int state = 0;
    message.clear();
    qd::Status st = qd::store::query_state(env.fs, env.ss, index_path(env), state, message);
    // A query that fails is reported as kStateUntrusted, so callers that test for kStateFree
    // refuse to write.
    if (st != qd::kStatusOk) return qd::store::kStateUntrusted;
    return state;
}

void show_busy(ConfigEnv& env, const std::string& message) {
    // Trailing blanks go first, as the text is placed by its right end and they would push the
    // visible words to the left.
    std::string text = message;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    show_right(env, kInfoRow, text, kStyleHighlight);
    ui::timed_wait(env.ui, kMessagePause);
    ui::timed_wait(env.ui, kMessagePause);
    clear_row(env, kInfoRow);
}

void reread_control_record(ConfigEnv& env) {
    if (qd::store::read_control_record(env.fs, index_path(env), working(env)) != qd::store::RecordResult::kOk)
        qd::ui::show_file_error(env.fs, qd::kFileMissingOrDamaged, qd::kControlRecordName);
    // Runs after a failed read too, so the screen colours follow whatever the working copy holds
    // now.
    apply_colors(env);
}

namespace {

// The words a screen changed, by name (and "binary" for the bytes after
// them), for the trail of changes.
std::string changed_words(const qd::store::ControlRecord& before, const qd::store::ControlRecord& after) {
    std::string names;
    auto add = [&names](std::string_view name) {
        if (!names.empty()) names += ' ';
        names += name;
    };
    for (size_t i = 0; i < qd::store::kNamedWordCount; ++i)
        if (qd::store::cr_get_index(before, i) != qd::store::cr_get_index(after, i))
            add(qd::store::kControlWordNames[i]);
    if (!std::equal(before.bytes.begin() + qd::store::kBinaryOffset, before.bytes.end(),
                    after.bytes.begin() + qd::store::kBinaryOffset))
        add(qd::store::kBinaryName);
    return names;
}

}  // namespace

bool store_changes(ConfigEnv& env, const qd::store::ControlRecord& before) {
    // Taken before the update, because a successful save overwrites the working copy.
    const std::string words = changed_words(before, working(env));
    qd::store::ControlRecord written;
    const bool saved = qd::store::update_control_record(env.fs, index_path(env), before, working(env), written) ==
                       qd::store::RecordResult::kOk;
    if (saved) {
        env.ss.working = env.ss.reference = written;
        apply_colors(env);
    }
    // A save that changes no word leaves no entry in the trail, while a failed one with changes is
    // told with its reason.
    if (env.tell && !words.empty()) {
        qd::Change change("configure", index_path(env));
        change.add("record", qd::kControlRecordName);
        change.add("words", words);
        if (!saved) change.failed("the control record could not be written");
        env.tell(change);
    }
    return saved;
}

bool save_step(ConfigEnv& env, const qd::store::ControlRecord& before, bool changed) {
    std::string message;
    int state = query_index_state(env, message);
    if (state != qd::store::kStateFree) {
        // An unchanged record has nothing to lose, so its refusal passes without message or
        // reread.
        if (changed) {
            show_busy(env, message);
            reread_control_record(env);
        }
        return false;
    }
    if (!store_changes(env, before)) {
        // Not saved: say so rather than let the change look stored.
        qd::ui::show_file_error(env.fs, qd::kFileNotSaved, qd::kControlRecordName);
        return false;
    }
    return true;
}

}  // namespace qd::setup
