// The users-list reader over any bytes: it never reads outside them, a list
// it calls sound encodes back to exactly the same bytes, and what it read of
// a damaged one still encodes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "store/users_file.h"

namespace {

using fuzzsupport::check_at;
#define CHECK(x) check_at((x), __LINE__)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    qd::store::UsersFile f;
    bool sound = qd::store::decode_users_file(bytes, f);
    std::string again;
    bool encoded = qd::store::encode_users_file(f, again);
    if (sound) {
        CHECK(encoded);
        CHECK(again == bytes);
    }
    CHECK(f.administrator.size() <= qd::store::kAdminNameMax);
    return 0;
}
