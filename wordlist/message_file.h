// The message file: a text file whose n-th line is message n. It stays open
// for the whole run; every lookup reads it again from its start, so the
// program keeps no copy of the texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos.h"

namespace wordlist {

constexpr size_t kMessageChars = 254;   // longer lines are cut

struct MessageFile {
    dos::Handle handle = 0;
    bool open = false;
};

// 0 or the DOS error of the open.
uint16_t open_message_file(MessageFile& file, std::string_view path);
void close_message_file(MessageFile& file);

// Message n (1-based), read in text mode: CR LF counts as a line feed and
// Ctrl-Z ends the file. A line the file does not have, or a read failure,
// gives an empty text.
std::string fetch_message(MessageFile& file, int n);

// The same rules over bytes held in memory.
std::string message_from_bytes(std::string_view bytes, int n);

}  // namespace wordlist
