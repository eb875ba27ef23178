// The users and groups file: its bytes, and writing and reading it whole.
#include "users/users_file.h"

#include "frame/file_layer.h"
#include "frame/frame_state.h"

namespace qd::users {
namespace {

constexpr size_t kMaxBytes = 0xFFFF;
// A write that reports success but stores fewer bytes than asked is returned as a disk-full error.
constexpr Status kShortWrite = kStatusDosBase + dos::kDiskFull;

// Low byte first: 0x1234 is stored as 34 12. Bits above the sixteenth are dropped, so the caller
// checks the range beforehand.
void put_word(std::string& b, size_t at, size_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

uint16_t get_word(std::string_view b, size_t at) {
    // Each byte goes through uint8_t because a signed char of 0x80 or more would be sign-extended
    // and spoil the other half of the word.
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}

bool put_name(std::string& b, std::string_view name) {
    if (name.size() > 255) return false;
    b += static_cast<char>(name.size());
    b += name;
    return true;
}

// A length byte and its characters from [pos, end); false when it runs past end.
bool take_name(std::string_view b, size_t& pos, size_t end, std::string& name) {
    if (pos >= end) return false;
    size_t n = static_cast<uint8_t>(b[pos]);
    // The check above keeps pos below end, so this subtraction cannot wrap. With pos 40 and end
    // 44, a length up to 3 fits.
    if (n > end - pos - 1) return false;
    name.assign(b.substr(pos + 1, n));
    pos += 1 + n;
    return true;
}

std::string join(std::string_view dir, std::string_view name) {
    std::string p(dir);
    // An empty directory gives the bare name, and "C:" gives "C:name", relative to that drive's
    // current directory.
    if (!p.empty() && p.back() != '\\' && p.back() != ':') p += '\\';
    return p + std::string(name);
}

}  // namespace

// Builds in a local string, so bytes keeps its old value when false is returned.
bool encode_users_file(const UsersFile& file, std::string& bytes) {
    std::string b(kUsersHeader, '\0');
    std::string_view admin = file.administrator;
    // A longer name is cut silently, because decode_users_file refuses a length above this limit.
    if (admin.size() > kAdminNameMax) admin = admin.substr(0, kAdminNameMax);
    b[0] = static_cast<char>(admin.size());
    b.replace(1, admin.size(), admin);
    for (const UserEntry& u : file.users) {
        if (!put_name(b, u.name) || u.groups.size() > 255) return false;
        b += static_cast<char>(u.groups.size());
        for (uint8_t g : u.groups) b += static_cast<char>(g);
    }
    size_t users_end = b.size();
    for (const std::string& g : file.groups)
        if (!put_name(b, g)) return false;
    size_t groups_end = b.size();
    // Checked before the offsets are stored in 16 bits; users_end is never larger, so one test
    // covers both.
    if (groups_end > kMaxBytes) return false;
    // A user "AB" in groups 1 and 3 takes 1+2+1+2 bytes, so users_end is then kUsersHeader + 6.
    put_word(b, 32, users_end);
    put_word(b, 34, groups_end);
    b += file.trailer;
    bytes = std::move(b);
    return true;
}

bool decode_users_file(std::string_view b, UsersFile& out) {
    if (b.size() < kUsersHeader) return false;
    UsersFile f;
    size_t admin_len = static_cast<uint8_t>(b[0]);
    if (admin_len > kAdminNameMax) return false;
    f.administrator.assign(b.substr(1, admin_len));
    size_t users_end = get_word(b, 32), groups_end = get_word(b, 34);
    // This ordering keeps both loops and the trailer's substr inside the buffer.
    if (users_end < kUsersHeader || groups_end < users_end || groups_end > b.size()) return false;
    size_t pos = kUsersHeader;
    while (pos < users_end) {
        UserEntry u;
        // A name must leave at least one byte before users_end for the group count.
        if (!take_name(b, pos, users_end, u.name) || pos >= users_end) return false;
        size_t k = static_cast<uint8_t>(b[pos++]);
        if (k > users_end - pos) return false;
        for (size_t i = 0; i < k; ++i) u.groups.push_back(static_cast<uint8_t>(b[pos++]));
        f.users.push_back(std::move(u));
    }
    while (pos < groups_end) {
        std::string g;
        if (!take_name(b, pos, groups_end, g)) return false;
        f.groups.push_back(std::move(g));
    }
    f.trailer.assign(b.substr(groups_end));
    out = std::move(f);
    return true;
}

Status write_users_file(FrameState& fs, std::string_view dir, const UsersFile& file) {
    std::string bytes;
    // The encoder's limit stops at the groups; with the trailer added, the total must still fit
    // the 16-bit write count.
    if (!encode_users_file(file, bytes) || bytes.size() > kMaxBytes) return kStatusReported;
    dos::Handle h = 0;
    Status st = fl_create(fs, join(dir, kUsersFileName), 0, h);
    if (st != kStatusOk) return st;
    uint16_t written = 0;
    st = fl_write(fs, h, bytes.data(), static_cast<uint16_t>(bytes.size()), written);
    if (st == kStatusOk && written != bytes.size()) st = kShortWrite;
    Status closed = fl_close(fs, h);
    // The handle is closed even after a failed write, and the earlier error wins over the close
    // status.
    return st != kStatusOk ? st : closed;
}

Status read_users_file(FrameState& fs, std::string_view dir, UsersFile& out) {
    dos::Handle h = 0;
    Status st = fl_open(fs, join(dir, kUsersFileName), dos::kRead | dos::kDenyNone, h);
    if (st != kStatusOk) return st;
    std::string bytes(kMaxBytes, '\0');
    uint16_t got = 0;
    st = fl_read(fs, h, bytes.data(), static_cast<uint16_t>(kMaxBytes), got);
    fl_close(fs, h);
    if (st != kStatusOk) return st;
    // Without this cut, the buffer's zero padding would count as file content and end up in the
    // trailer.
    bytes.resize(got);
    return decode_users_file(bytes, out) ? kStatusOk : kStatusReported;
}

}  // namespace qd::users
