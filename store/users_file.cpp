// The users and groups file: its bytes, and writing and reading it whole.
#include "store/users_file.h"

#include "core/decisions.h"
#include "core/dos_path.h"
#include "core/file_layer.h"
#include "core/file_names.h"
#include "core/frame_state.h"
#include "core/le_words.h"
#include "core/messages.h"
#include "store/busy_wait.h"

namespace qd::store {
namespace {

constexpr size_t kMaxBytes = 0xFFFF;              // what the 16-bit offsets address
constexpr size_t kMaxFileBytes = 16u << 20;       // trailer included; more is no users list
constexpr Status kShortWrite = status_from_dos(dos::kDiskFull);
constexpr std::string_view kBusyTag = "[qd12]";

// The length is stored in one byte, so 255 is the longest name that fits. A refused name leaves
// `b` as it was.
bool put_name(std::string& b, std::string_view name) {
    if (name.size() > 255) return false;
    b += static_cast<char>(name.size());
    b += name;
    return true;
}

// A length byte and its characters from [pos, end); false when it runs past end.
bool take_name(std::string_view b, size_t& pos, size_t end, std::string& name) {
    // On failure `pos` and `name` keep their values. The check for `pos` has to come first: it
    // keeps `end - pos - 1` below from wrapping around. With `pos` 36 and `end` 40, a length of 3
    // just fits and 4 is refused.
    if (pos >= end) return false;
    size_t n = static_cast<uint8_t>(b[pos]);
    if (n > end - pos - 1) return false;
    name.assign(b.substr(pos + 1, n));
    pos += 1 + n;
    return true;
}

}  // namespace

// Builds in a local string and moves it to `bytes` only at the end, so a refusal leaves the
// caller's string untouched.
bool encode_users_file(const UsersFile& file, std::string& bytes) {
    std::string b(kUsersHeader, '\0');
    // The old field goes in first and the name over it, so bytes behind a shorter name survive:
    // "Anna" overwritten by "Bo" leaves "Bona" with length byte 2. Both replacements keep the
    // length, so the header stays at 36 bytes.
    b.replace(1, std::min(file.admin_field.size(), kAdminNameMax), file.admin_field.substr(0, kAdminNameMax));
    std::string_view admin = file.administrator;
    if (admin.size() > kAdminNameMax) admin = admin.substr(0, kAdminNameMax);
    b[0] = static_cast<char>(admin.size());
    b.replace(1, admin.size(), admin);
    for (const UserEntry& u : file.users) {
        if (!put_name(b, u.name) || u.groups.size() > 255) return false;
        b += static_cast<char>(u.groups.size());
        for (uint8_t g : u.groups) b += static_cast<char>(g);
    }
    // Section ends are offsets from the start of the file. One user "Al" in groups 1 and 2 takes 1
    // + 2 + 1 + 2 bytes, giving 42; a single group "X" then ends at 44.
    size_t users_end = b.size();
    for (const std::string& g : file.groups)
        if (!put_name(b, g)) return false;
    size_t groups_end = b.size();
    // Must precede the casts to 16 bits, which would silently cut a larger offset. The trailer
    // lies behind both offsets and does not count here.
    if (groups_end > kMaxBytes) return false;
    put_le_word(b, 32, static_cast<uint16_t>(users_end));
    put_le_word(b, 34, static_cast<uint16_t>(groups_end));
    b += file.trailer;
    bytes = std::move(b);
    return true;
}

bool decode_users_file(std::string_view b, UsersFile& out) {
    std::string why;
    return decode_users_file(b, out, why);
}

bool decode_users_file(std::string_view b, UsersFile& out, std::string& why) {
    out = UsersFile{};
    why.clear();
    // Keeps the first reason only. Where its result is not returned, reading goes on to collect
    // what is still sound, and the reason kept makes the final result false.
    auto damaged = [&](const char* reason) {
        if (why.empty()) why = reason;
        return false;
    };
    if (b.size() < kUsersHeader) return damaged("shorter than its 36-byte header");
    size_t admin_len = static_cast<uint8_t>(b[0]);
    if (admin_len > kAdminNameMax) {
        damaged("the administrator's name is longer than 31 characters");
        admin_len = kAdminNameMax;
    }
    out.administrator.assign(b.substr(1, admin_len));
    out.admin_field.assign(b.substr(1, kAdminNameMax));
    size_t users_end = le_word(b, 32), groups_end = le_word(b, 34);
    if (users_end < kUsersHeader) return damaged("the end of the users lies inside the header");
    if (groups_end < users_end) return damaged("the end of the groups lies before the end of the users");
    if (users_end > b.size() || groups_end > b.size()) damaged("a section end lies beyond the end of the file");
    // Nothing is read past the bytes there are, whatever the offsets say.
    const size_t users_stop = std::min(users_end, b.size());
    const size_t groups_stop = std::min(groups_end, b.size());
    size_t pos = kUsersHeader;
    while (pos < users_stop) {
        UserEntry u;
        // A group count must follow the name, so a name ending exactly at the section's end is
        // damage too. The incomplete user is not added.
        if (!take_name(b, pos, users_stop, u.name) || pos >= users_stop)
            return damaged("a user's entry runs past the end of the users");
        size_t k = static_cast<uint8_t>(b[pos++]);
        if (k > users_stop - pos) return damaged("a user's group numbers run past the end of the users");
        for (size_t i = 0; i < k; ++i) u.groups.push_back(static_cast<uint8_t>(b[pos++]));
        out.users.push_back(std::move(u));
    }
    // The groups would start beyond the bytes there are. Otherwise the loop above ended with `pos`
    // exactly at `users_end`, where the groups begin.
    if (users_end > b.size()) return false;
    while (pos < groups_stop) {
        std::string g;
        if (!take_name(b, pos, groups_stop, g)) return damaged("a group's name runs past the end of the groups");
        out.groups.push_back(std::move(g));
    }
    // Catches damage noted without returning. Past this point `groups_end` is within the bytes,
    // which `substr` needs in order not to throw.
    if (!why.empty()) return false;
    out.trailer.assign(b.substr(groups_end));
    return true;
}

Status write_users_file(FrameState& fs, std::string_view dir, const UsersFile& file) {
    std::string bytes;
    // Formed and measured before the create, so a file that cannot be formed leaves the one on
    // disk alone. The size limit is the one loading applies.
    if (!encode_users_file(file, bytes) || bytes.size() > kMaxFileBytes) return kStatusReported;
    OpenFile h;
    Status st = fl_create(fs, file_in(dir, kUsersFileName), 0, h);
    if (st != kStatusOk) return st;
    size_t done = 0;
    while (st == kStatusOk && done < bytes.size()) {
        // The file layer counts in 16 bits, so the bytes go out in pieces of at most 32768: 70000
        // bytes become 32768, 32768 and 4464.
        uint16_t piece = static_cast<uint16_t>(std::min<size_t>(bytes.size() - done, 0x8000));
        uint16_t written = 0;
        st = fl_write(fs, h, bytes.data() + done, piece, written);
        // A write may report success with fewer bytes taken; making that an error also ends the
        // loop.
        if (st == kStatusOk && written != piece) st = kShortWrite;
        done += written;
    }
    Status closed = h.close();
    // The first failure wins; a failed close counts only when all writes succeeded.
    return st != kStatusOk ? st : closed;
}

Status load_users_file(FrameState& fs, std::string_view name, UsersFile& out, bool report) {
    out = UsersFile{};
    OpenFile h;
    if (store::busy_wait_open(fs, name, kBusyTag, dos::kRead | dos::kDenyNone, h) != kStatusOk) {
        if (report) decisions_of(fs).tell_file_error(fs, kFileMissingOrDamaged, name, false);
        return kStatusReported;
    }
    std::string bytes;
    std::string buffer(4096, '\0');
    Status st = kStatusOk;
    for (;;) {
        uint16_t got = 0;
        st = fl_read(fs, h, buffer.data(), static_cast<uint16_t>(buffer.size()), got);
        if (st != kStatusOk || got == 0) break;
        bytes.append(buffer.data(), got);
        if (bytes.size() > kMaxFileBytes) {
            st = kStatusReported;
            break;
        }
    }
    h.close();
    // Decoded even after a failed read, so `out` holds what could be recovered; the status still
    // reports the failure.
    bool sound = decode_users_file(bytes, out);
    if (st != kStatusOk || !sound) {
        if (report) decisions_of(fs).tell_file_error(fs, kFileMissingOrDamaged, name, false);
        return kStatusReported;
    }
    return kStatusOk;
}

Status read_users_file(FrameState& fs, std::string_view dir, UsersFile& out) {
    return load_users_file(fs, file_in(dir, kUsersFileName), out);
}

}  // namespace qd::store
