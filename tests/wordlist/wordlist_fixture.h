// Word files, message files and an independent reference sort for the
// word-list tests.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "testkit/machine.h"
#include "testkit/temp_dir.h"

namespace qdtest {

struct Word {
    std::string word;   // 0..20 bytes
    uint16_t count;
};

inline std::string encode_words(const std::vector<Word>& words) {
    std::string out;
    for (const Word& w : words) {
        out.push_back(static_cast<char>(w.word.size()));
        out += w.word;
        out.push_back(static_cast<char>(w.count >> 8));
        out.push_back(static_cast<char>(w.count & 0xFF));
    }
    return out;
}

// Words of bytes first..last, lengths 0..max_length, any count.
inline std::vector<Word> random_words(size_t n, uint32_t seed, int first = 1, int last = 255,
                                      int max_length = 20) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> length(0, max_length), byte(first, last), count(0, 65535);
    std::vector<Word> words(n);
    for (Word& w : words) {
        int l = length(rng);
        for (int i = 0; i < l; ++i) w.word.push_back(static_cast<char>(byte(rng)));
        w.count = static_cast<uint16_t>(count(rng));
    }
    return words;
}

// Message n of the test message file reads "<mN>".
inline std::string msg(int n) { return "<m" + std::to_string(n) + ">"; }

inline std::string message_file_text(int lines = 100) {
    std::string text;
    for (int n = 1; n <= lines; ++n) text += msg(n) + "\r\n";
    return text;
}

// The word list the program must write, built the plain way: a stable sort
// by bytes of the whole file, DOS line ends, the total modulo 65536.
inline std::string expected_word_list(std::vector<Word> words) {
    for (Word& w : words) w.word = w.word.substr(0, w.word.find('\0'));
    std::stable_sort(words.begin(), words.end(),
                     [](const Word& a, const Word& b) { return a.word < b.word; });
    auto dos_line = [](const std::string& s) {
        std::string out;
        for (char c : s) {
            if (c == '\n') out += '\r';
            out += c;
        }
        return out + "\r\n";
    };
    std::string total = std::to_string(words.size() % 65536) + msg(97);
    std::string out = dos_line(total);
    for (const Word& w : words) out += dos_line(std::to_string(static_cast<int16_t>(w.count)) + "\t" + w.word);
    return out + dos_line(total);
}

// An index list at C:\IDX with its message file, run files going to C:\TMP.
struct WordListSite {
    TempDir root;
    std::filesystem::path idx = root.path() / "IDX";
    std::filesystem::path tmp = root.path() / "TMP";

    WordListSite() {
        std::filesystem::create_directories(idx);
        std::filesystem::create_directories(tmp);
        write_file(idx / "qd15.qdx", message_file_text());
    }
    void put_word_file(const std::string& bytes) { write_file(idx / "qlista", bytes); }
    // Names in C:\TMP, lower case (DOS names carry no case).
    std::vector<std::string> runs_on_disk() const { return names_in(tmp); }

    static std::vector<std::string> names_in(const std::filesystem::path& dir) {
        std::vector<std::string> names;
        for (auto& e : std::filesystem::directory_iterator(dir)) names.push_back(lower(e.path().filename().string()));
        std::sort(names.begin(), names.end());
        return names;
    }
    // The host file of a DOS name in `dir`, whatever case it was made in.
    static std::filesystem::path find(const std::filesystem::path& dir, const std::string& name) {
        for (auto& e : std::filesystem::directory_iterator(dir))
            if (lower(e.path().filename().string()) == lower(name)) return e.path();
        return dir / name;
    }
    static std::string lower(std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }
};

inline std::string run_name(int n) {
    char s[16];
    std::snprintf(s, sizeof s, "q%02d", n);
    return s;
}

inline std::vector<std::string> run_names(int first, int last) {
    std::vector<std::string> names;
    for (int n = first; n <= last; ++n) names.push_back(run_name(n));
    return names;
}

}  // namespace qdtest
