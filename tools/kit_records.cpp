/*
 * Builds in memory the files a kit starts with, as name and content pairs; nothing here touches
 * the disk. kit_record_files drives the rest: it takes the control record from
 * template_control_record and the users list from first_users_file, then adds the printer file,
 * the empty files and the new index files. No state is kept between calls, so each call builds the
 * whole set afresh.
 */
#include "tools/kit_records.h"

#include "core/file_names.h"
#include "core/messages.h"
#include "setup/index_files.h"
#include "setup/printer_file.h"

namespace qd::tools {

// Each name here becomes a zero-length file in kit_record_files. The views own no characters, so
// the names must outlive this vector.
const std::vector<std::string_view> kPlaceholderFiles = {
    kQdnName, kQdfieldsName, kQdmacrosName, kQduswordName, kQd16Name, kQdcscrName, kQdmap1Name,
    kQdthesName, kQdtheshName,
};

store::ControlRecord template_control_record() {
    using store::Cw;
    store::ControlRecord rec;
    // Packs two characters into one word, low byte first: 'j' (0x6A) and 'J' (0x4A) give 0x4A6A.
    // The casts to uint8_t keep a character above 0x7F from sign-extending into the other byte.
    auto two = [](char low, char high) {
        return static_cast<uint16_t>(static_cast<uint8_t>(low) | (static_cast<uint8_t>(high) << 8));
    };
    store::cr_set(rec, Cw::rel_no, kReleaseNumber);
    store::cr_set(rec, Cw::currelno, kReleaseNumber);
    store::cr_set(rec, Cw::memsiz, 32);
    store::cr_set(rec, Cw::wpused, 1);
    // Normal text light grey on black (what a cleared screen shows), titles
    // and the selection bright white on blue; the further pairs in the same family.
    store::cr_set(rec, Cw::color1, 0x1F07);
    store::cr_set(rec, Cw::color2, 0x1E0F);
    store::cr_set(rec, Cw::color3, 0x0E07);
    store::cr_set(rec, Cw::color4, 0x7007);
    store::cr_set(rec, Cw::yesvalue, two('j', 'J'));
    store::cr_set(rec, Cw::novalue, two('n', 'N'));
    store::cr_set(rec, Cw::control_word, store::kCwCriticalErrorHandler | store::kCwBreakHandler);
    // The register's and the users list's own limits: 16-bit file numbers,
    // one-byte name-list positions.
    store::cr_set(rec, Cw::max_files, 0xFFFF);
    store::cr_set(rec, Cw::max_users, 255);
    store::cr_set(rec, Cw::wordwrap, 80);
    store::cr_set(rec, Cw::dispmode, 1);
    store::cr_set(rec, Cw::parenchr, two('(', ')'));
    store::cr_set(rec, Cw::wildcard, two('*', '\0'));
    return rec;
}

store::UsersFile first_users_file(std::string_view administrator) {
    // The message text may be padded with blanks, which must not become part of the group name.
    // The empty test comes first because back() on an empty string is undefined.
    std::string all = fetch_message(90, Msg::All);
    while (!all.empty() && all.back() == ' ') all.pop_back();
    store::UsersFile f;
    f.administrator = std::string(administrator);
    f.users.push_back({std::string(administrator), {1}});
    f.groups.push_back(all);
    return f;
}

std::vector<KitFile> kit_record_files() {
    std::vector<KitFile> files;
    store::ControlRecord rec = template_control_record();
    // Copying by iterator range keeps zero bytes in the record, where a C-string copy would stop
    // at the first.
    files.push_back({std::string(kTemplateRecordName), std::string(rec.bytes.begin(), rec.bytes.end())});
    files.push_back({std::string(kIdleStateFileName), ""});
    files.push_back({std::string(kActivityFileName), ""});
    std::string printer;
    setup::encode_printer_file({}, printer);
    files.push_back({std::string(kPrinterFileName), printer});
    std::string users_bytes;
    store::encode_users_file(first_users_file(kDefaultOperator), users_bytes);
    files.push_back({std::string(qd::kUsersFileName), users_bytes});
    for (std::string_view p : kPlaceholderFiles) files.push_back({std::string(p), ""});
    for (const setup::NewIndexFile& f : setup::new_index_files())
        files.push_back({std::string(f.name), f.bytes});
    return files;
}

}  // namespace qd::tools
