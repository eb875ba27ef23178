/*
 * Builds names from a letter or a number, and classifies names by lowering their case before
 * matching them, so that QD5.QDX and qd5.qdx count as the same file.
 */
#include "core/file_names.h"

#include "core/dos_path.h"
#include "platform/dos.h"

namespace qd {

std::string state_file_name(char letter) {
    std::string name = "qd7";
    name += letter;
    name += ".qdx";
    return name;
}

std::string family_member(std::string_view pattern, unsigned n) {
    std::string out(pattern);
    // Just the first '*' is replaced: "qdd*.qdx" with 12 gives "qdd12.qdx". A pattern without one
    // comes back unchanged.
    size_t star = out.find('*');
    if (star != std::string::npos) out.replace(star, 1, std::to_string(n));
    return out;
}

bool suite_file(std::string_view name) {
    std::string n = lower_ascii(name);
    return n == kWordFileName || dos::wildcard_match(kSuiteFilesPattern, n);
}

bool only_read_by_the_suite(std::string_view name) {
    std::string n = lower_ascii(name);
    for (std::string_view read : {kScreenTextName, kHelpFamilyPattern, kTerminalProfileName, kWordProcessorListName,
                                  kMessageFileName, kTemplateRecordName, kLifeSignName})
        if (dos::wildcard_match(read, n)) return true;
    return false;
}

}  // namespace qd
