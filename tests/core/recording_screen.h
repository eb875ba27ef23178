// A ScreenPort that records every call as one line of text, and answers
// next_key from a queue.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "core/screen_port.h"

namespace qdtest {

// Turns each call on the screen into one string in calls, so a test can compare content and order
// with a plain list. Key requests are logged too and take their answers from the front of keys,
// which the test fills beforehand. A timed wait is only recorded, so it costs no time.
class RecordingScreen : public qd::ScreenPort {
public:
    std::vector<std::string> calls;
    std::deque<uint8_t> keys;

    void show_at(int row, int column, std::string_view text, int style) override {
        calls.push_back("show " + std::to_string(row) + " " + std::to_string(column) + " " +
                        std::to_string(style) + " [" + std::string(text) + "]");
    }
    void clear_row(int row) override { calls.push_back("clear " + std::to_string(row)); }
    void set_cursor(int row, int column) override {
        calls.push_back("cursor " + std::to_string(row) + " " + std::to_string(column));
    }
    void timed_wait(uint16_t hundredths) override { calls.push_back("wait " + std::to_string(hundredths)); }
    void flush_keys() override { calls.push_back("flush"); }
    uint8_t next_key() override {
        calls.push_back("key");
        // With the queue empty the answer is 27, the code of Esc.
        if (keys.empty()) return 27;
        uint8_t k = keys.front();
        keys.pop_front();
        return k;
    }
};

}  // namespace qdtest
