#include "setup/config_common.h"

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
    if (st != qd::kStatusOk) return qd::store::kStateUntrusted;
    return state;
}

void show_busy(ConfigEnv& env, const std::string& message) {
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
    apply_colors(env);
}

bool store_changes(ConfigEnv& env, const qd::store::ControlRecord& before) {
    qd::store::ControlRecord written;
    if (qd::store::update_control_record(env.fs, index_path(env), before, working(env), written) !=
        qd::store::RecordResult::kOk)
        return false;
    env.ss.working = env.ss.reference = written;
    apply_colors(env);
    return true;
}

bool save_step(ConfigEnv& env, const qd::store::ControlRecord& before, bool changed) {
    std::string message;
    int state = query_index_state(env, message);
    if (state != qd::store::kStateFree) {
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
