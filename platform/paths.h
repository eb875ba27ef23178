// Between the drive, path, file and find pieces: resolving a DOS path on the
// host, the drive map, host errors as DOS errors, and the call frame that
// turns critical conditions into interrupt 24h.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/machine_internal.h"

namespace dos::detail {

constexpr size_t kMaxDosPath = 127;       // bytes of "X:\..." a DOS path buffer holds
constexpr size_t kMaxComponent = 255;

// A DOS path resolved against the drive map.
struct ResolvedPath {
    uint8_t drive = 0;                 // 0 = A
    std::vector<std::string> parts;    // components below the root (CP437), host spelling where found
    std::string given_last;            // the last component as the caller spelled it
    std::string host;                  // the host path (UTF-8)
    std::string host_parent;           // the host directory that holds the last component
    bool exists = false;               // the whole path names an existing host entry
    bool parent_exists = false;        // every component but the last is an existing directory
    bool is_dir = false;               // exists and is a directory
    // What stat() gave for the entry while it was looked up, if it exists,
    // and for the directory that holds it, if the walk saw it.
    bool entry_known = false;
    struct stat entry {};
    bool parent_known = false;
    struct stat parent_entry {};
};

// Resolves `path` (drive optional, relative to the drive's current directory).
// Errors: kPathNotFound (too long; an unmapped drive, with extended error
// kInvalidDrive); a drive whose host directory
// is missing is noted as critical "not ready" and gives kNotReady.
uint16_t resolve_path(std::string_view path, bool writing, ResolvedPath& out);
// The same without the readiness check (host_path() for tools); kInvalidDrive.
uint16_t resolve_path_quiet(std::string_view path, ResolvedPath& out);

bool drive_mapped(uint8_t drive);          // 0 = A
uint8_t drive_of(uint8_t dos_drive_arg);   // 0 = default, 1 = A -> 0 = A; 0xFF if out of range
const std::string& drive_root(uint8_t drive);
const std::vector<std::string>& current_parts(uint8_t drive);
bool drive_ready(uint8_t drive);
// True when `r` is the current directory of its drive.
bool is_current_dir(const ResolvedPath& r);

// A component a new file or directory may take.
bool valid_new_name(std::string_view component);

// Host name (UTF-8) -> CP437; false when the name has no exact CP437 form.
bool host_name_to_dos(const std::string& host_name, std::string& dos_name);
char fold_ascii(char c);
bool same_name(std::string_view a, std::string_view b);  // ASCII case folding
std::string join_host(const std::string& dir, const std::string& name);
std::string parent_of(const std::string& host);
std::string name_of(const std::string& host);   // the last component

// A directory that its group may write is shared by the group's users
// (an index list set up for several workstations): a file or directory the
// machine makes in it keeps the group access `requested` asks for, which the
// process's umask would take away. `fd` is the new file's, or -1 for the new
// directory `host`. Nothing changes elsewhere, or when the umask keeps it.
// `parent_now` and `made_now`: what stat() gave for the directory and the
// new entry in this call, where the caller has it.
void keep_group_access(int fd, const std::string& host, const std::string& host_parent, unsigned requested,
                       const struct stat* parent_now = nullptr, const struct stat* made_now = nullptr);

// ---- the call frame ---------------------------------------------------------
// A critical condition met inside one attempt of a call; the frame raises it
// through 24h and retries the attempt or fails the call.
void note_critical(uint8_t drive, uint8_t code, bool writing);
// The extended error differs from the returned one (3Dh returns 5 for a
// sharing conflict while 59h reports 32).
void note_extended(uint16_t error);
// Maps a host errno to a DOS error; read-only media, I/O errors and a file
// server that cannot be reached (network_error) are noted as critical
// conditions for `drive`.
uint16_t host_error(int err, uint8_t drive, bool writing);
// The errno says the network file system lost its server or the file's
// state there (ENOTCONN, EBADFD, ESTALE, EHOSTDOWN and their kin), not that
// the request was refused.
bool network_error(int err);

// Where a missing entry can only be a missing directory.
inline uint16_t as_path_error(uint16_t e) {
    return e == kFileNotFound ? static_cast<uint16_t>(kPathNotFound) : e;
}

struct CallState {
    bool critical = false;
    uint8_t drive = 0, code = 0;
    bool writing = false;
    uint16_t extended = 0;
    int host_errno = 0;    // the host's error behind the call's, 0 when DOS itself refused
};
CallState& call_state();

// Runs one DOS call: `attempt` is repeated while the 24h handler answers Retry;
// any other answer fails the call with kFailOnInt24. The error (or the noted
// extended error) becomes what extended_error() reports.
template <class Attempt>
uint16_t run_call(Attempt&& attempt) {
    for (;;) {
        call_state() = CallState{};
        uint16_t e = attempt();
        CallState st = call_state();
        if (st.critical) {
            uint8_t answer = raise_critical_error(st.drive, st.code, st.writing);
            if (answer == 1) continue;
            // Ignore cannot make a missing drive or a failed transfer succeed.
            e = kFailOnInt24;
            st.extended = 0;
        }
        // A noted extended error is DOS's own (a sharing conflict): no host error behind it.
        if (e != kOk) set_last_error(st.extended ? st.extended : e, st.extended ? 0 : st.host_errno);
        return e;
    }
}

}  // namespace dos::detail
