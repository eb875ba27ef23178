#include "store/state_letter.h"

#include "core/dos_path.h"
#include "core/file_layer.h"
#include "core/file_names.h"
#include "platform/dos.h"
#include "store/paths.h"
#include "store/store_state.h"

namespace qd::store {

namespace {

// Upper case as the other programs read the letter: codes above 90 less 32.
char upper_letter(char c) {
    uint8_t u = static_cast<uint8_t>(c);
    return static_cast<char>(u > 90 ? u - 32 : u);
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

// What a look at the state files of a directory found.
enum class Look { kFound, kNone, kSwitching };

// The letter of the state file in `dir` (upper case) and `several` when the
// search finds a second one. kNone when there is none; kSwitching when the
// search listed a state file that had gone when it was looked at, every time
// it was searched again: another run is switching the letter right now.
Look look_once(FrameState& fs, const std::string& dir, char& current, bool& several, bool& vanished) {
    dos::FindData fd;
    current = 0;
    several = false;
    Status st = fl_find_first(fs, dir + std::string(kStateFilePattern), 0, fd);
    while (st == kStatusOk && !state_letter_of(fd.name, current)) st = fl_find_next(fs, fd);
    vanished = fd.vanished > 0;
    if (st != kStatusOk) return Look::kNone;
    several = another_state_file(fd);
    return Look::kFound;
}

// A directory listing is not atomic against a rename either: a search that
// meets another run's switch may list neither name or both (on a local disk
// now and then, on a file server often), with no name seen to go. So none
// and two are searched for again too before they count.
Look look_for_state_file(FrameState& fs, const std::string& dir, char& current, bool& several) {
    bool went = false;
    Look look = Look::kNone;
    for (int tries = 0; tries < kStateSearchTries; ++tries) {
        bool vanished = false;
        look = look_once(fs, dir, current, several, vanished);
        if (look == Look::kFound && !several) return look;
        went = went || vanished;
    }
    if (look == Look::kFound) return look;   // two state files at every search
    // Nothing was there, not even a name that went: no state file.
    return went ? Look::kSwitching : Look::kNone;
}

// Two letters at once: no program can tell which one holds, so the list
// counts as being changed and nobody starts on it.
StateInfo state_of_files(char current, bool several) {
    return several ? StateInfo{kStateUntrusted, true, Msg::IndexBeingProcessed} : state_of_letter(current);
}

constexpr int kLookTries = 10;
constexpr uint16_t kLookPause = 2;   // hundredths

std::string refused_switch_text(char from, size_t max_message) {
    return cut(fetch_message(90, Msg::SwitchImpossible) + upper_letter(from) + ">", max_message);
}

Status switch_state_file(FrameState& fs, const std::string& dir, char current, bool several, char from, char to,
                         std::string& message, size_t max_message) {
    if (several || upper_letter(from) != current) {
        message = refused_switch_text(from, max_message);
        return kSwitchNotCurrent;
    }
    Status st = fl_rename(fs, dir + state_file_name(from), dir + state_file_name(to));
    // A look that tells a change under way from a stopped one (qdcheck) opens
    // the state file for a moment: a rename refused for sharing is tried again.
    for (int tries = 0; st == kRenameDenied && dos::extended_error() == dos::kSharingViolation && tries < kLookTries;
         ++tries) {
        dos::idle(kLookPause);
        st = fl_rename(fs, dir + state_file_name(from), dir + state_file_name(to));
    }
    if (st == kStatusOk) return kStatusOk;
    // Gone between the look and the rename: another run switched it first.
    if (st == kRenameNotFound) {
        message = refused_switch_text(from, max_message);
        return kSwitchNotCurrent;
    }
    return kSwitchRenameFailed;
}

}  // namespace

Status state_file(FrameState& fs, StoreState& ss, std::string_view path, char from, char to,
                  int& state, std::string& message, size_t max_message) {
    message.clear();
    const std::string dir = directory_form(path);
    bool several = false;
    char current = 0;
    const Look look = look_for_state_file(fs, dir, current, several);
    if (look == Look::kNone) {
        if (to == kQueryOnly) state = ss.state = kStateUntrusted;
        return kStateFileMissing;
    }
    if (look == Look::kSwitching) {
        if (to != kQueryOnly) {
            message = refused_switch_text(from, max_message);
            return kSwitchNotCurrent;
        }
        state = ss.state = kStateUntrusted;
        message = cut(fetch_message(90, Msg::IndexBeingProcessed), max_message);
        return kStateSwitching;
    }
    if (to != kQueryOnly) return switch_state_file(fs, dir, current, several, from, to, message, max_message);
    StateInfo info = state_of_files(current, several);
    state = info.state;
    ss.state = info.state;
    if (info.has_message) message = cut(fetch_message(90, info.message), max_message);
    return kStatusOk;
}

bool state_file_present(FrameState& fs, std::string_view dir) {
    char current = 0;
    bool several = false;
    return look_for_state_file(fs, directory_form(dir), current, several) != Look::kNone;
}

int peek_state(FrameState& fs, std::string_view dir) {
    char current = 0;
    bool several = false;
    if (look_for_state_file(fs, directory_form(dir), current, several) != Look::kFound) return kStateUntrusted;
    return state_of_files(current, several).state;
}

namespace {

// The one state file of `dir` by its name, without a file-layer call.
bool single_state_file(std::string_view dir, std::string& name) {
    dos::FindData fd;
    int found = 0;
    for (uint16_t e = dos::find_first(directory_form(dir) + std::string(kStateFilePattern), 0, fd); e == dos::kOk;
         e = dos::find_next(fd)) {
        char c = 0;
        if (!state_letter_of(fd.name, c)) continue;
        if (++found > 1) return false;
        name = directory_form(dir) + fd.name;
    }
    return found == 1;
}

// The holder reads; a look that denies reading is refused while it holds.
constexpr uint8_t kHoldMode = dos::kRead | dos::kDenyNone;
constexpr uint8_t kLookMode = dos::kRead | dos::kDenyRead;

}  // namespace

bool hold_state_file(FrameState& fs, std::string_view dir, OpenFile& hold) {
    std::string name;
    return single_state_file(dir, name) && fl_open(fs, name, kHoldMode, hold) == kStatusOk;
}

bool state_file_held(std::string_view dir) {
    std::string name;
    if (!single_state_file(dir, name)) return false;
    dos::Handle h = 0;
    uint16_t error = dos::open_file(name, fl_effective_open_mode(kLookMode), h);
    if (error == dos::kOk) dos::close_file(h);
    return error == dos::kSharingViolation ||
           (error == dos::kAccessDenied && dos::extended_error() == dos::kSharingViolation);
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
