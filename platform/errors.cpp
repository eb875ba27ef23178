// DOS errors in words, for the reports of the command-line tools.
#include "platform/dos.h"

namespace dos {

// Looks the code up in a fixed switch and returns a view of a string literal, so the text stays
// valid for the whole run and needs no freeing. Codes not listed, kOk among them, give an empty
// view whose data() is null, so test empty() before passing it on as a C string.
std::string_view error_name(uint16_t error) {
    switch (error) {
        case kFileNotFound: return "file not found";
        case kPathNotFound: return "path not found";
        case kTooManyOpenFiles: return "too many open files";
        case kAccessDenied: return "access denied";
        case kNotEnoughMemory: return "not enough memory";
        case kInvalidDrive: return "invalid drive";
        case kWriteProtect: return "disk write-protected";
        case kNotReady: return "drive not ready";
        case kSharingViolation: return "sharing violation";
        case kDiskFull: return "disk full";
        case kFailOnInt24: return "a critical error failed the call";
        default: return {};
    }
}

}  // namespace dos
