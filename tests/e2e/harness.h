// End-to-end harness: a built program in a pseudo-terminal, its screen read
// back through a real terminal emulator (libvterm), keys typed as a terminal
// sends them. Every wait polls the screen with a deadline; none sleeps a
// fixed time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qdtest {

// What an xterm sends for the keys.
namespace xterm {
inline constexpr std::string_view kF1 = "\x1bOP";
inline constexpr std::string_view kF2 = "\x1bOQ";
inline constexpr std::string_view kF10 = "\x1b[21~";
inline constexpr std::string_view kUp = "\x1b[A";
inline constexpr std::string_view kDown = "\x1b[B";
inline constexpr std::string_view kRight = "\x1b[C";
inline constexpr std::string_view kLeft = "\x1b[D";
inline constexpr std::string_view kHome = "\x1b[H";
inline constexpr std::string_view kEnd = "\x1b[F";
inline constexpr std::string_view kPgUp = "\x1b[5~";
inline constexpr std::string_view kPgDn = "\x1b[6~";
inline constexpr std::string_view kIns = "\x1b[2~";
inline constexpr std::string_view kDel = "\x1b[3~";
inline constexpr std::string_view kEsc = "\x1b";
inline constexpr std::string_view kEnter = "\r";
}  // namespace xterm

// One cell as the terminal shows it. Colours are palette indexes, -1 for the
// terminal's default.
struct TermCell {
    char32_t ch = U' ';
    int fg = -1, bg = -1;
    bool bold = false, underline = false, reverse = false, blink = false;
};

struct Launch {
    std::string program;                    // path of the executable
    std::vector<std::string> args;          // after argv[0]
    // The environment is exactly these (plus TERM and LANG unless given here).
    std::vector<std::pair<std::string, std::string>> env;
    std::string directory;                  // working directory; empty = the harness's
    int rows = 25, columns = 80;
    std::string term = "xterm-256color";
};

class Terminal {
public:
    Terminal();
    ~Terminal();   // a program still running is killed
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool start(const Launch& launch);

    void type(std::string_view bytes);
    void resize(int rows, int columns);
    void send_signal(int sig);

    // Waits until `done` holds (checked after every piece of output) or
    // the time is up; returns whether it held.
    bool wait_until(const std::function<bool()>& done, int timeout_ms = 5000);
    bool wait_for_text(std::string_view utf8, int timeout_ms = 5000);   // anywhere on the screen
    // Waits for the program to end; false if it has not by then.
    bool wait_exit(int timeout_ms = 5000);

    // The screen.
    int rows() const;
    int columns() const;
    std::string row_text(int row) const;    // UTF-8, trailing blanks kept
    // The text of a row from a column (counted in characters), trailing blanks dropped.
    std::string text_at(int row, int column) const;
    std::string screen_text() const;        // all rows, each ended by '\n'
    bool contains(std::string_view utf8) const;
    TermCell cell(int row, int column) const;
    int cursor_row() const;
    int cursor_column() const;
    bool cursor_visible() const;
    bool alternate_screen() const;

    // After the end.
    bool exited() const;
    int exit_code() const;        // -1 when ended by a signal
    int exit_signal() const;      // 0 unless ended by a signal
    // The pseudo-terminal is in the modes it had before the program started
    // (line editing, echo, signals, CR/LF translation, output processing).
    bool modes_restored() const;
    std::string modes_summary() const;

    size_t bytes_received() const;  // everything the program wrote to the terminal

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    // Reads what output is there (waiting up to `timeout_ms`); false when none came.
    bool pump(int timeout_ms);
    void reap();
};

// The path of a program built beside the tests (QD_BINARY_DIR-relative).
std::string built_program(std::string_view relative_path);

}  // namespace qdtest
