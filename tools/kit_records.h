// The kit's files that are records rather than texts: the control-record
// template qds1.qdx, the users list, the empty state and activity files, the
// printer strings, placeholders for the indexing program's own files, and
// the files a new index list is created with. Each file's bytes come from
// the module that owns its format.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/control_record.h"
#include "store/users_file.h"

namespace qd::tools {

// The administrator of a single-PC index list (the user name the utility
// uses when network mode is off).
constexpr std::string_view kDefaultOperator = "default operator";
// The release written into a new index list: 12 reads as release 2.10.
constexpr uint16_t kReleaseNumber = 12;

// The control record of a new index list: no files, release 12, interrupt
// handlers on, network mode off, yes j/J and no n/N, the colours and
// set-up values a fresh installation starts with.
store::ControlRecord template_control_record();

// A users list naming `administrator` as administrator and as its only user,
// a member of the one group (the catalog's name for "all").
store::UsersFile first_users_file(std::string_view administrator);

struct KitFile {
    std::string name;
    std::string bytes;
};

// Every record file of the kit, named as the program directory holds it.
std::vector<KitFile> kit_record_files();

// Kit files whose format belongs to other programs of the suite: shipped
// empty, they only have to exist to be copied into a new index list.
extern const std::vector<std::string_view> kPlaceholderFiles;

}  // namespace qd::tools
