// The machine underneath: the DOS services the programs were written against,
// implemented over Linux. Nothing above platform/ includes a POSIX header.
//
// Conventions of every call here:
//  - Paths and names are bytes of code page 437 in DOS form ("C:\QD\QD1.QDX",
//    "qd1.qdx", "..\X"); they are resolved against the drive map and matched
//    case-insensitively, component by component, on the host.
//  - A call that can fail returns a DOS error number (0 = success), never throws.
//  - Counts are 16-bit where DOS has 16-bit registers; no call reads or writes
//    outside the caller's buffer, whatever the arguments.
//  - A condition DOS raises as a critical error (drive not ready, write protect,
//    read or write fault) first goes through the installed interrupt 24h handler
//    (set_criterr_handler); the call then fails with the error the handler's
//    answer implies (83, "fail on INT 24", for the answer Fail).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// ---- DOS error numbers (as function 59h reports them) ----------------------
enum Error : uint16_t {
    kOk = 0,
    kInvalidFunction = 1,
    kFileNotFound = 2,
    kPathNotFound = 3,
    kTooManyOpenFiles = 4,
    kAccessDenied = 5,
    kInvalidHandle = 6,
    kArenaTrashed = 7,
    kNotEnoughMemory = 8,
    kInvalidBlock = 9,
    kInvalidAccess = 12,
    kInvalidData = 13,
    kInvalidDrive = 15,
    kCurrentDirectory = 16,   // attempt to remove the current directory
    kNotSameDevice = 17,
    kNoMoreFiles = 18,
    kWriteProtect = 19,
    kNotReady = 21,
    kCrcError = 23,
    kSeekError = 25,
    kWriteFault = 29,
    kReadFault = 30,
    kGeneralFailure = 31,
    kSharingViolation = 32,
    kLockViolation = 33,
    kDiskFull = 39,
    kFileExists = 80,
    kCannotMake = 82,
    kFailOnInt24 = 83,
};

// The error in a few words ("file not found", ...) for a report; empty for
// an error without a name of its own.
std::string_view error_name(uint16_t error);

// ---- Machine settings ------------------------------------------------------
// The machine is configured as a PC is, by its own settings; read from its
// settings files and the environment (variables beginning QDPC_, see README)
// by load_settings(), or set directly by tests. configure() (re)starts the machine with them: all
// handles closed, memory arena empty, drive map and current drive reset.
struct Settings {
    // Drive letter ('A'..'Z') -> host directory. Default: C -> "/".
    std::vector<std::pair<char, std::string>> drives;
    uint8_t dos_major = 6, dos_minor = 22;
    uint32_t memory_paragraphs = 560u * 64u;  // conventional memory left for the program
    bool monochrome = false;                  // adapter: colour (B800h) or monochrome (B000h)
    // Free space reported for a drive (bytes), overriding the host figure.
    std::vector<std::pair<char, uint64_t>> free_bytes;
    bool virtual_clock = false;               // tests: idle time jumps ahead instead of sleeping
    uint32_t clock_start_hundredths = 0;      // virtual clock: hundredths since midnight at start
    uint16_t clock_start_date = 0;            // virtual clock: DOS packed date at start, 0 = the host's date
    // Test hook for kill tests: the process ends itself with SIGKILL when it
    // is about to make its n-th changing file operation (create, write, close
    // of a written file, delete, rename, replace, make/remove directory). 0 = off.
    uint32_t kill_at_file_op = 0;
    // The same count, but the process stops itself (SIGSTOP) there, for tests
    // that start a second program while the first is in the middle of its
    // work and then let it go on (SIGCONT). 0 = off.
    uint32_t stop_at_file_op = 0;
    // Fault-injecting mode (platform/fault.h): the n-th file call the fault
    // can meet fails as that fault makes it fail, once. 0 = off.
    uint32_t fail_at_file_op = 0;
    uint8_t fail_error = 0;                   // a dos::Fault, kDiskFull by default
    // Crash tests: before its n-th file call the machine loses what a power
    // cut would lose, then the process is killed. 0 = off.
    uint32_t crash_at_file_op = 0;
    bool crash_journal = false;               // keep the journal without a set crash (simulate_crash())
};
void configure(const Settings& settings);  // start (or restart) the machine
const Settings& settings();

// Where the machine's settings are read, each later source over the earlier:
// the system file, the user's file, the environment. A file holds one
// NAME=VALUE a line (the names of the environment variables; blanks around
// either are dropped, lines beginning '#' and empty lines are comments).
enum class SettingSource : uint8_t { kDefault, kSystemFile, kUserFile, kEnvironment };
struct SettingPlace {
    SettingSource source = SettingSource::kDefault;
    std::string file;     // a file's host path; in the environment, another variable that gave it
    unsigned line = 0;    // its line, from 1
};
// "default", "the system file /etc/qd/machine.conf line 3", "the user file
// ... line 2", "the environment", "the environment (NO_COLOR)".
std::string place_text(const SettingPlace& place);

// Host paths of the two files; empty: none is read.
struct SettingsFiles {
    std::string system;
    std::string user;
};
// This machine's: /etc/qd/machine.conf and the user's file below
// $XDG_CONFIG_HOME (~/.config when unset). The test machine reads none
// unless QDPC_SYSTEM_SETTINGS is set, and then the system file it names
// (empty: none) and the user's file below XDG_CONFIG_HOME alone, so that no
// test meets the host's own.
SettingsFiles settings_files();
// The user's file by the XDG rule: XDG_CONFIG_HOME/qd/machine.conf when it
// is an absolute path, else HOME/.config/qd/machine.conf; empty without
// either. Null or empty arguments count as unset.
std::string user_settings_file(const char* xdg_config_home, const char* home);

// A line or value that was ignored, and why.
struct SettingProblem {
    std::string name, value;   // name empty: the line or the file itself
    std::string why;
    SettingPlace place;
    std::string text() const;  // "<place>: NAME=VALUE ignored: <why>"
};
// A setting as it applies, with where it came from.
struct SettingShown {
    std::string name, value;
    SettingPlace place;
};
struct LoadedSettings {
    Settings settings;
    SettingsFiles files;
    std::vector<SettingShown> shown;          // every setting of the machine, in the README's order
    std::vector<SettingProblem> problems;     // each ignored: what is below it applies
    // The drive map that would apply is malformed (the default took its
    // place): a program that changes files must not work on another tree.
    bool drive_map_malformed = false;
    SettingProblem drive_map_problem;
};
// Reads the files and the environment; writes nothing anywhere.
LoadedSettings read_settings(const SettingsFiles& files);
// This machine's settings; each problem is one line on the error output.
Settings load_settings();
// For a program that changes files: as load_settings(), but a malformed
// drive map that would apply is refused instead of replaced by C=/: false,
// with `why` naming the file and line (or the variable) that is wrong.
bool load_settings_for_change(Settings& out, std::string& why);

// ---- Drives and directories -----------------------------------------------
uint8_t current_drive();                           // 19h: 0 = A
uint16_t select_drive(uint8_t drive);              // 0Eh: 0 = A; kInvalidDrive if unmapped
uint16_t get_current_dir(uint8_t drive, std::string& dir);  // 47h: 0 = default, 1 = A; no drive, no leading '\'
uint16_t change_dir(std::string_view path);        // 3Bh
uint16_t make_dir(std::string_view path);          // 39h
uint16_t remove_dir(std::string_view path);        // 3Ah

struct DiskFree {                                  // 36h
    uint16_t sectors_per_cluster = 0;
    uint16_t available_clusters = 0;
    uint16_t bytes_per_sector = 0;
    uint16_t total_clusters = 0;
};
// Returns false for an invalid drive (DOS: AX = FFFFh). 0 = default, 1 = A.
// Figures are scaled (larger clusters) so that a large disk is never shown
// smaller than 65535 clusters' worth; available_clusters saturates, never wraps.
bool get_free_space(uint8_t drive, DiskFree& out);
uint64_t free_bytes(uint8_t drive);                // convenience: the exact figure, 0 if invalid

// Host path of a DOS path (for tools and tests; programs do not need it).
// Returns false when the drive is invalid. Components that do not exist yet
// are appended as given.
bool host_path(std::string_view dos_path, std::string& host);

// The DOS path the drive map gives a host directory: the inverse of
// host_path(), for tools that are handed a host directory. `host_dir` (UTF-8,
// relative to the host's working directory or absolute) is resolved first:
// symlinks, "." and ".." (components that do not exist yet are kept as given,
// so a directory about to be made can be named). The drive whose host root
// covers it is chosen; where roots nest, the longest root wins; where two
// letters map to one host directory, the lower letter (as the machine picks
// its current drive at start). `dos_path` gets "X:\PART\..." in code page
// 437, each part as the host spells it, "X:" for a root itself.
// Errors, each with a reason in English in `why`: kPathNotFound when the host
// path cannot be resolved, a name has no code page 437 form or the DOS path
// would be longer than a DOS path holds (127 bytes); kInvalidDrive when no
// drive covers the directory.
uint16_t dos_path_of(const std::string& host_dir, std::string& dos_path, std::string& why);

// `path` made whole ("X:\A\B", from the drive's current directory, "." and
// ".." resolved) and spelled as the host spells each component that exists;
// the rest as given. A caller that names many files of one directory spells
// the directory so, and every later call finds it at the first try.
// kPathNotFound / kInvalidDrive as for any path.
uint16_t host_spelling(std::string_view path, std::string& out);

// ---- Files ----------------------------------------------------------------
using Handle = uint16_t;
// Open-mode byte: bits 0-2 access, bits 4-6 sharing.
enum : uint8_t {
    kRead = 0x00, kWrite = 0x01, kReadWrite = 0x02,
    kCompat = 0x00, kDenyAll = 0x10, kDenyWrite = 0x20, kDenyRead = 0x30, kDenyNone = 0x40,
};
enum : uint8_t { kSeekSet = 0, kSeekCur = 1, kSeekEnd = 2 };
enum : uint8_t {
    kAttrReadOnly = 0x01, kAttrHidden = 0x02, kAttrSystem = 0x04,
    kAttrVolume = 0x08, kAttrDirectory = 0x10, kAttrArchive = 0x20,
};

uint16_t create_file(std::string_view path, uint16_t attributes, Handle& h);  // 3Ch (truncates; opened read/write compat)
// 5Bh: as 3Ch, but only a file that does not exist yet is made: kFileExists
// when the name is taken, and nothing is truncated (on the host, closing a
// file truncated to nothing writes it back at once).
uint16_t create_new_file(std::string_view path, uint16_t attributes, Handle& h);
uint16_t open_file(std::string_view path, uint8_t mode, Handle& h);           // 3Dh
uint16_t close_file(Handle h);                                                // 3Eh
uint16_t read_file(Handle h, void* buffer, uint16_t count, uint16_t& got);    // 3Fh
// 40h. count 0 cuts the file at the current position. A full disk gives
// written < count and kOk (as DOS does); callers compare the counts.
uint16_t write_file(Handle h, const void* buffer, uint16_t count, uint16_t& written);
uint16_t seek_file(Handle h, int32_t offset, uint8_t method, uint32_t& position);  // 42h
// Not a DOS call: for copying files, the loop "read_file of `size` bytes
// from `from` into `buffer`, write_file of what was read to `to`", up to
// `pieces` times and ending as that loop ends (after a short read or write,
// or an error), in one call. Each read and write is that call as the caller
// would have made it: the same checks, fault points, critical errors and
// results; both positions advance as they would. The bytes move by the
// host's own copy where it has one for these files, several pieces at once
// while no fault, crash or kill hook is armed, so `buffer` (at least `size`
// bytes) may be left untouched. `got` is what was read (less than
// size * pieces at the end of `from`), `written` what was written: a full
// disk gives written < got and kOk. On an error, got == written means that a
// read failed, got > written that a write failed.
uint16_t copy_file_data(Handle from, Handle to, void* buffer, uint16_t size, uint16_t pieces, uint32_t& got,
                        uint32_t& written);
uint16_t delete_file(std::string_view path);                                  // 41h
uint16_t rename_file(std::string_view from, std::string_view to);             // 56h (target must not exist)
// Replace `to` by `from` in one atomic step (a rename over an existing file).
// Not a DOS call: used only where a file is replaced whole. Refuses with
// kSharingViolation while another handle holds `to` open, like delete.
uint16_t replace_file(std::string_view from, std::string_view to);
uint16_t get_attributes(std::string_view path, uint16_t& attributes);         // 43h/00
uint16_t set_attributes(std::string_view path, uint16_t attributes);          // 43h/01
uint16_t get_file_time(Handle h, uint16_t& time, uint16_t& date);             // 57h/00
uint16_t set_file_time(Handle h, uint16_t time, uint16_t date);               // 57h/01
// 4400h: the device information word. A device has bit 7 set (and bits 0
// and 1, console input and output, when it is the host's terminal): the
// standard handles 0-4 unless the host redirected them to a file. A file
// has its drive (0 = A) in bits 0-5 and bit 6 while nothing was written to
// it. kInvalidHandle for a handle not open.
uint16_t get_device_info(Handle h, uint16_t& info);
uint16_t extended_error();                                                    // 59h: last error of any call
// The host's errno behind the last failed call (the one extended_error
// tells), 0 when the host gave none: DOS itself refused (a sharing conflict,
// a handle opened for reading written to, an invalid drive). Not a DOS call:
// it tells "access denied by the host" from a sharing violation.
int last_host_error();
// Scratch files (the word-list program's runs) are never flushed at a rename.
void mark_scratch(Handle h);

// DOS packed date and time words (local time, 2-second resolution).
uint16_t pack_time(int hour, int minute, int second);
uint16_t pack_date(int year, int month, int day);
void unpack_time(uint16_t time, int& hour, int& minute, int& second);
void unpack_date(uint16_t date, int& year, int& month, int& day);

// ---- Find first / next ----------------------------------------------------
struct FindData {
    uint8_t attributes = 0;
    uint16_t time = 0, date = 0;
    uint32_t size = 0;
    std::string name;            // 8.3 form as found, e.g. "QD1.QDX" or the host name
    // search state (private to the platform)
    std::vector<std::string> pending;
    std::string dir_host;
    std::string dos_dir;
    uint16_t search_attributes = 0;
    // Names the listing gave that were gone when they were looked at: another
    // process renamed or deleted them during the search (a state letter's switch).
    uint16_t vanished = 0;
};
// 4Eh / 4Fh. DOS wildcard rules on name and extension; entries are returned
// in order of name. Attribute 0 finds ordinary files only; hidden, system and
// directory bits widen the search. kNoMoreFiles / kFileNotFound / kPathNotFound.
uint16_t find_first(std::string_view pattern, uint16_t attributes, FindData& fd);
uint16_t find_next(FindData& fd);
// Whether `name` matches `pattern` by the same wildcard rules as find_first.
bool wildcard_match(std::string_view pattern, std::string_view name);

// ---- Network software of the workstation ----------------------------------
// The user-name sources of a workstation on a network. The host stands in
// for the network shell with the login of the process's effective user (the
// operating system vouches for it; no variable or argument can change it)
// and for the machine-name service with the host name (at most 15
// characters). Code page 437; empty when the source has nothing.
std::string network_shell_login();
std::string machine_name();

// ---- Sign of life --------------------------------------------------------------
// A run's sign of life: a host lock on byte `slot` of the file `dos_path`,
// taken beside the DOS layer (no DOS handle, no sharing mark) and held
// until dropped or until the process ends, when the host drops it, however
// the process ends. A lock of the network file system's client reaches the
// other workstations (docs/multi-workstation.md). One sign is held at a
// time: holding another drops the first. The file is made where it is
// missing and is never written.
// false when it cannot be held now (the file cannot be made or opened, or
// the host refuses the lock).
bool hold_life_sign(std::string_view dos_path, uint32_t slot);
void drop_life_sign();
// Whether a run holds the sign `slot` of `dos_path` (this process's own
// holding counts too); false for a file that is not there or cannot be read.
bool life_sign_held(std::string_view dos_path, uint32_t slot);

// ---- Version ----------------------------------------------------------------
uint16_t dos_version();  // 30h: major in the low byte, minor in the high byte, as AX

// ---- Memory (48h, 49h, 4Ah) -----------------------------------------------
// Conventional memory as a first-fit arena of 16-byte paragraphs.
uint16_t allocate_memory(uint16_t paragraphs, uint16_t& segment, uint16_t& largest);
uint16_t free_memory(uint16_t segment);
uint16_t resize_memory(uint16_t segment, uint16_t paragraphs, uint16_t& largest);
uint16_t largest_free_block();                       // paragraphs
uint8_t* segment_pointer(uint16_t segment);          // the block's bytes; nullptr if not a block
uint32_t block_bytes(uint16_t segment);              // size of the block in bytes, 0 if not a block

// ---- Clock (2Ah, 2Ch) -----------------------------------------------------
struct Time { uint8_t hour, minute, second, hundredths; };
struct Date { uint16_t year; uint8_t month, day, weekday; };
Time get_time();
Date get_date();
uint32_t hundredths_since_midnight();
// The idle point every wait goes through: gives the processor away for about
// `hundredths` (at most), or on the virtual clock advances time by that much.
// Returns early when a key is waiting.
void idle(uint16_t hundredths = 1);

// ---- Interrupt vectors 23h and 24h ----------------------------------------
// 24h: called with AX (AH flags, AL drive, 0 = A) and DI (error code, low byte).
// Returns the DOS answer: 0 ignore, 1 retry, 2 abort, 3 fail.
using CriterrHandler = std::function<uint8_t(uint16_t ax, uint16_t di)>;
// 23h: Ctrl-Break. Returns normally to go on; the utility's handler never returns.
using BreakHandler = std::function<void()>;
CriterrHandler get_criterr_handler();
void set_criterr_handler(CriterrHandler h);    // empty = DOS's default (Abort, Retry, Fail? on the console)
BreakHandler get_break_handler();
void set_break_handler(BreakHandler h);        // empty = DOS's default (end the program, code 1... see .cpp)
void raise_break();                            // delivers Ctrl-Break (the keyboard calls it)

// ---- Program termination ----------------------------------------------------
// 4Ch. Runs the exit hooks (the display's restore) and ends the process.
[[noreturn]] void terminate(uint8_t code);
void add_exit_hook(std::function<void()> hook);

// ---- Console (the CON device) -----------------------------------------------
// Bytes are code page 437; translated to UTF-8 on the host terminal and back.
void console_write(std::string_view bytes);
void console_put(char c);
// Where console output goes instead of the host's standard output (a
// command-line tool that keeps its standard output for its results); an
// empty function restores the standard output.
void set_console_output(std::function<void(std::string_view bytes)> sink);
// Reads one byte of console input (DOS 08h); -1 at the end of input.
int console_read();
bool console_input_waiting();   // DOS 0Bh

// Where DOS 08h and 0Bh take their bytes from. Default: the host's standard
// input (the screen layer installs the terminal keyboard). Tests script it.
struct KeySource {
    virtual ~KeySource() = default;
    virtual int read() = 0;        // one byte, blocking; -1 at the end of input
    virtual bool waiting() = 0;    // a byte is ready
};
void set_key_source(KeySource* source);   // nullptr = standard input
KeySource* key_source();
// A scripted keyboard for tests: bytes queued here are read before anything
// else; when the script is used up, reads give -1 (no blocking).
void script_keys(std::string_view bytes);
void clear_script();

// Code page 437 <-> UTF-8.
std::string cp437_to_utf8(std::string_view bytes);
std::string utf8_to_cp437(std::string_view text);   // unmapped characters become '?'
// As utf8_to_cp437; false when a character (or a stray byte) has no code
// page 437 form, which `out` then holds as '?'.
bool utf8_to_cp437_exact(std::string_view text, std::string& out);
// As cp437_to_utf8, with the control bytes (0-31 and 127) as the glyphs a PC
// display shows for them: a text of the index list sent to a terminal shows
// what it holds and cannot drive the terminal.
std::string cp437_to_terminal(std::string_view bytes);
// The glyph a PC display shows for a byte, control bytes included (smileys,
// arrows; 0 shows as a blank): for screen renderers, not for the console stream.
char32_t cp437_glyph(uint8_t byte);

}  // namespace dos
