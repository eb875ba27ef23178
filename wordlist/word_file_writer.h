// Writing the word file qlista: the record layout of records.h (length byte,
// the word, the count high byte first), one record after the other.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wordlist {

// Appends one record. False, with nothing appended, when the word is longer
// than 20 bytes or holds a zero byte (the reader would cut it there).
bool encode_word_record(std::string_view word, uint16_t count, std::string& out);

// Creates the file (a DOS path) and writes the records in the order given.
// 0, or the DOS error of the create, write or close that failed; a record
// that cannot be formed gives 13 (invalid data) before anything is created,
// a short write (full disk) gives 39.
uint16_t write_word_file(std::string_view path,
                         const std::vector<std::pair<std::string, uint16_t>>& words);

}  // namespace wordlist
