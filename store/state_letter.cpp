#include "store/state_letter.h"

#include "core/dos_path.h"
#include "core/file_layer.h"
#include "core/file_names.h"
#include "platform/dos.h"
#include "store/console.h"
#include "store/paths.h"
#include "store/store_state.h"

namespace qd::store {

namespace {

// Upper case as the other programs read the letter: codes above 90 less 32.
char upper_letter(char c) {
    uint8_t u = static_cast<uint8_t>(c);
    return static_cast<char>(u > 90 ? u - 32 : u);
}

[[noreturn]] void no_state_file(FrameState& fs, std::string_view path) {
    console_line(fs, "");
    console_line(fs, fetch_message(90, Msg::StateNotFound));
    console_line(fs, fetch_message(90, Msg::StateNowCalled) + std::string(path));
    console_line(fs, "");
    end_program(fs, 1);
}

// Whether the search that found the state file finds a second one. The
// search goes on without the file layer: its end is no failure to ring for.
bool another_state_file(dos::FindData& fd) {
    char letter = 0;
    while (dos::find_next(fd) == dos::kOk)
        if (state_letter_of(fd.name, letter)) return true;
    return false;
}

}  // namespace

bool state_letter_of(std::string_view name, char& letter) {
    if (name.size() != 8) return false;
    std::string lower = lower_ascii(name);
    if (lower != state_file_name(lower[3])) return false;
    char c = upper_letter(name[3]);
    if (c < 'A' || c > 'Z') return false;
    letter = c;
    return true;
}

StateInfo state_of_letter(char letter) {
    char c = upper_letter(letter);
    if (c < 'A' || c > 'Z') return {kStateUntrusted, true, Msg::IndexBeingProcessed};
    int state = c - 'A' + 1;
    switch (state) {
    case kStateFree: return {state, false, Msg::IndexBeingProcessed};
    case kStateRemovalMarked:
    case kStateRemovalMarking: return {state, true, Msg::UtilStopped};
    case kStateCleanupOtherPath:
    case kStateCleanupReadable: return {state, true, Msg::RurozudStoppedOtherPath};
    case kStateCleanupStopped: return {state, true, Msg::RurozudStopped};
    default: return {state, true, Msg::IndexBeingProcessed};
    }
}

namespace {

// The letter of the state file in `dir` (upper case) and `several` when the
// search finds a second one; false when there is none.
bool look_for_state_file(FrameState& fs, const std::string& dir, char& current, bool& several) {
    dos::FindData fd;
    current = 0;
    several = false;
    Status st = fl_find_first(fs, dir + std::string(kStateFilePattern), 0, fd);
    while (st == kStatusOk && !state_letter_of(fd.name, current)) st = fl_find_next(fs, fd);
    if (st != kStatusOk) return false;
    several = another_state_file(fd);
    return true;
}

// As above; a directory without a state file ends the program.
char find_state_letter(FrameState& fs, const std::string& dir, std::string_view path, bool& several) {
    char current = 0;
    if (!look_for_state_file(fs, dir, current, several)) no_state_file(fs, path);
    return current;
}

// Two letters at once: no program can tell which one holds, so the list
// counts as being changed and nobody starts on it.
StateInfo state_of_files(char current, bool several) {
    return several ? StateInfo{kStateUntrusted, true, Msg::IndexBeingProcessed} : state_of_letter(current);
}

Status switch_state_file(FrameState& fs, const std::string& dir, char current, bool several, char from, char to,
                         std::string& message, size_t max_message) {
    if (several || upper_letter(from) != current) {
        message = cut(fetch_message(90, Msg::SwitchImpossible) + upper_letter(from) + ">", max_message);
        return kSwitchNotCurrent;
    }
    return fl_rename(fs, dir + state_file_name(from), dir + state_file_name(to)) == kStatusOk ? kStatusOk
                                                                                             : kSwitchRenameFailed;
}

}  // namespace

Status state_file(FrameState& fs, StoreState& ss, std::string_view path, char from, char to,
                  int& state, std::string& message, size_t max_message) {
    message.clear();
    const std::string dir = directory_form(path);
    bool several = false;
    const char current = find_state_letter(fs, dir, path, several);
    if (to != kQueryOnly) return switch_state_file(fs, dir, current, several, from, to, message, max_message);
    StateInfo info = state_of_files(current, several);
    state = info.state;
    ss.state = info.state;
    if (info.has_message) message = cut(fetch_message(90, info.message), max_message);
    return kStatusOk;
}

int peek_state(FrameState& fs, std::string_view dir) {
    char current = 0;
    bool several = false;
    if (!look_for_state_file(fs, directory_form(dir), current, several)) return kStateUntrusted;
    return state_of_files(current, several).state;
}

Status switch_state(FrameState& fs, StoreState& ss, std::string_view path, int from, int to,
                    std::string& message) {
    int unchanged = ss.state;
    return state_file(fs, ss, path, letter_of_state(from), letter_of_state(to), unchanged, message);
}

Status query_state(FrameState& fs, StoreState& ss, std::string_view path, int& state,
                   std::string& message) {
    return state_file(fs, ss, path, letter_of_state(kStateFree), kQueryOnly, state, message);
}

}  // namespace qd::store
