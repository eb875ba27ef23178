// The message catalog, the standard message table, the kinds and flags of a
// file-error report and the memory message; the routines that show them are
// the screens' (ui/messages.h).
//
// The catalog is one block of code page 437 text between "@@@@@" and "~~~~~";
// each message ends in '$', and a '-' inside one ends it early for the
// length-prefixed fetch. Messages are addressed by their position in the block;
// the names below stand for those positions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/status.h"

namespace qd {

struct FrameState;

enum class Msg : uint16_t {
    // standard message table defaults (positions 0-15)
    IndexDamaged, StdMsg1, NotEnoughMemory, IndexNotFound, FileNotFound, CannotSave, StdMsg6,
    HelpNotPossible, KAvailable, KNeeded, StdMsg10, StdMsg11, StdMsg12, StdMsg13, StdMsg14, StdMsg15,
    // start-up and locating
    PathTooLong, Searching, WrongVersion,
    // state file
    StateNotFound, StateNowCalled, SwitchImpossible, UtilStopped, RurozudStoppedOtherPath,
    RurozudStopped, IndexBeingProcessed,
    // user identification
    YourUserName, EnterUserName,
    // activity records
    Unknown, TheUser /* Der Benutzer " */, QuoteBlank /* " + blank */, IndexingActive, CleaningActive,
    ListingActive, UtilityActive, You /* "Sie" */, WorkingElsewhere, ContinueQuestion,
    // status reporter
    Busy, Ending /* Ich beende ... */, InvalidUser, InvalidGroup, GroupExists, UserExists,
    TooManyGroups, NotFound, GroupsRenewing, InvalidAdministrator,
    // users and groups
    All /* "Alle" */,
    // screen text tables
    TooManyApplications, ProgramAbort,
    // sub index lists
    ErrorOpening, PressKey, GiveAdministrator,
    // configuration
    CharUsedAsParen, InvalidCharsChosen,
    // restricted field editor
    NotImplemented,
};

// Length-prefixed fetch: the message up to its '$' or '-', plus one blank; at most 90.
std::string fetch_message(int n, Msg m);
// Zero-terminated fetch: a blank, the message up to its '$' ('-' copied), a
// blank unless the text already ends in one.
std::string fetch_message_z(Msg m);

// Standard message table (16 entries of at most 85 characters).
void load_standard_messages(FrameState& fs);
// Refills it from lines 149-164 of screen text table 1 (given by the caller).
void reload_standard_messages(FrameState& fs, const std::string lines[16]);
const std::string& standard_message(const FrameState& fs, int position);

// The kind of a file error: the file is missing or damaged (standard
// message 4; also a negative kind), or saving it failed (message 5).
constexpr int kFileMissingOrDamaged = 0;
constexpr int kFileNotSaved = 1;

// report_file_error's display flags (high byte: row 24; low byte: the end),
// destination and pause.
constexpr uint16_t kReportKeepsRow24 = 0x0000;
constexpr uint16_t kReportClearsRow24First = 0x0100;
constexpr uint16_t kReportClearsRow24After = 0x0200;
constexpr uint16_t kReportEndsProgram = 0x0001;   // exit code 1
constexpr int kReportToOutput = 0;                // a line on the standard output
constexpr int kReportOnRow1 = 1;                  // screen row 1, column 0, style 0
constexpr int kReportGoesOn = 0;
constexpr int kReportWaitsForKey = 1;             // pending keys discarded, then one read
std::string build_memory_message(FrameState& fs, uint16_t location, uint16_t needed_paragraphs,
                                 uint16_t free_paragraphs, int max_length);

}  // namespace qd
