/*
 * Runs a program as session leader on a new pseudo-terminal and feeds what it writes into a
 * libvterm emulator, whose grid then answers the questions about the screen. Output moves only in
 * pump(), which the wait functions call, so the screen queries show the state as of the last wait.
 * reap() notices the end of the program, and the exit queries depend on it. start() has to succeed
 * before input, waits or screen queries are used, since the constructor makes only an empty Impl.
 */
#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qdtest {

struct Terminal::Impl {
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    int master = -1;
    int slave = -1;   // kept open so the modes can be read after the end
    pid_t pid = -1;
    // Set by reap() alone. From then on `status` is meaningful and the pid is collected, so it
    // must not be signalled or waited for again.
    bool ended = false;
    int status = 0;
    termios before{};
    bool cursor_visible = true;
    bool altscreen = false;
    size_t received = 0;
};

namespace {

// Monotonic, so a change of the wall clock neither stretches nor cuts a deadline.
uint64_t now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

int on_termprop(VTermProp prop, VTermValue* value, void* user) {
    auto* impl = static_cast<Terminal::Impl*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) impl->cursor_visible = value->boolean;
    if (prop == VTERM_PROP_ALTSCREEN) impl->altscreen = value->boolean;
    return 1;
}

// The slots go by position, and the fourth is settermprop. libvterm keeps the pointer, so the
// table needs static lifetime.
const VTermScreenCallbacks kCallbacks = {
    nullptr, nullptr, nullptr, on_termprop, nullptr, nullptr, nullptr, nullptr,
};

// The size of the code point picks one to four bytes: U+00FC is below 0x800 and gives C3 BC.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Bit 24 marks a direct colour, so that it cannot be mistaken for a palette index: RGB (0,0,5)
// becomes 0x1000005, palette entry 5 stays 5. The default is tested first because a default colour
// also carries a value of its own.
int colour_index(const VTermColor& c, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
    return 0x1000000 | (c.rgb.red << 16) | (c.rgb.green << 8) | c.rgb.blue;
}

}  // namespace

Terminal::Terminal() : impl_(std::make_unique<Impl>()) {}

Terminal::~Terminal() {
    if (impl_->pid > 0 && !impl_->ended) {
        kill(impl_->pid, SIGKILL);
        waitpid(impl_->pid, &impl_->status, 0);
    }
    if (impl_->master >= 0) close(impl_->master);
    if (impl_->slave >= 0) close(impl_->slave);
    if (impl_->vt) vterm_free(impl_->vt);
}

bool Terminal::start(const Launch& launch) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(launch.rows);
    ws.ws_col = static_cast<unsigned short>(launch.columns);
    if (openpty(&impl_->master, &impl_->slave, nullptr, nullptr, &ws) != 0) return false;
    // Taken before the fork, while the program cannot have changed anything yet; modes_restored()
    // compares against it.
    tcgetattr(impl_->slave, &impl_->before);
    fcntl(impl_->master, F_SETFD, FD_CLOEXEC);

    impl_->vt = vterm_new(launch.rows, launch.columns);
    vterm_set_utf8(impl_->vt, 1);
    impl_->screen = vterm_obtain_screen(impl_->vt);
    vterm_screen_set_callbacks(impl_->screen, &kCallbacks, impl_.get());
    vterm_screen_enable_altscreen(impl_->screen, 1);
    // The emulator needs a reset before its first input. With the callbacks already set, the
    // initial properties reach on_termprop too.
    vterm_screen_reset(impl_->screen, 1);

    std::vector<std::string> env_strings;
    bool has_term = false, has_lang = false;
    for (const auto& [k, v] : launch.env) {
        env_strings.push_back(k + "=" + v);
        has_term |= k == "TERM";
        has_lang |= k == "LANG";
    }
    if (!has_term) env_strings.push_back("TERM=" + launch.term);
    if (!has_lang) env_strings.push_back("LANG=C.UTF-8");
    // Pointers are taken only once the strings are complete, as a growing vector moves its strings
    // and would leave them dangling. All of this is built before the fork, so the child has
    // nothing to allocate.
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> arg_strings{launch.program};
    arg_strings.insert(arg_strings.end(), launch.args.begin(), launch.args.end());
    std::vector<char*> argv;
    for (auto& s : arg_strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // Only a session leader without a controlling terminal can acquire one, so setsid()
        // precedes TIOCSCTTY. Without it, Ctrl-C and size changes would not reach the program as
        // signals.
        setsid();
        ioctl(impl_->slave, TIOCSCTTY, 0);
        dup2(impl_->slave, 0);
        dup2(impl_->slave, 1);
        dup2(impl_->slave, 2);
        // If the slave is itself descriptor 0, 1 or 2, closing it would undo the dup2 above.
        if (impl_->slave > 2) close(impl_->slave);
        close(impl_->master);
        // A failure in the child shows up as exit code 126 (directory) or 127 (exec), while
        // start() has already returned true. _exit keeps the child from flushing stdio buffers
        // copied from the parent.
        if (!launch.directory.empty() && chdir(launch.directory.c_str()) != 0) _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    impl_->pid = pid;
    return true;
}

void Terminal::type(std::string_view bytes) {
    while (!bytes.empty()) {
        // A write may take only part of the bytes; the loop sends the rest. An error other than
        // EINTR drops what remains without a report.
        ssize_t n = write(impl_->master, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

void Terminal::resize(int rows, int columns) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(columns);
    // The emulator's grid and the kernel's window size must change together, or the program would
    // draw for another size than the one read back.
    vterm_set_size(impl_->vt, rows, columns);
    ioctl(impl_->master, TIOCSWINSZ, &ws);   // the program gets SIGWINCH
}

void Terminal::send_signal(int sig) {
    // A collected pid may already belong to another process.
    if (impl_->pid > 0 && !impl_->ended) kill(impl_->pid, sig);
}

bool Terminal::pump(int timeout_ms) {
    pollfd p{impl_->master, POLLIN, 0};
    int r = poll(&p, 1, timeout_ms);
    if (r <= 0 || !(p.revents & POLLIN)) return false;
    char buffer[8192];
    // One call reads at most 8192 bytes; the rest stays for the next call, so wait_until() can
    // test its condition in between.
    ssize_t n = read(impl_->master, buffer, sizeof buffer);
    if (n <= 0) return false;
    impl_->received += static_cast<size_t>(n);
    vterm_input_write(impl_->vt, buffer, static_cast<size_t>(n));
    // Answers to the program's queries go back to it.
    char answer[256];
    size_t a;
    while ((a = vterm_output_read(impl_->vt, answer, sizeof answer)) > 0) type(std::string_view(answer, a));
    return true;
}

void Terminal::reap() {
    if (impl_->ended || impl_->pid <= 0) return;
    // WNOHANG makes this return 0 at once while the program still runs.
    if (waitpid(impl_->pid, &impl_->status, WNOHANG) == impl_->pid) impl_->ended = true;
}

bool Terminal::wait_until(const std::function<bool()>& done, int timeout_ms) {
    // The condition is tested before the deadline, so it runs at least once even with a timeout of
    // 0, and once more after the last poll. With 50 ms and no output the polls last about 20, 20
    // and 10 ms.
    uint64_t end = now_ms() + static_cast<uint64_t>(timeout_ms);
    for (;;) {
        if (done()) return true;
        uint64_t at = now_ms();
        if (at >= end) return false;
        // Short polls, so that an ended program is noticed too.
        pump(static_cast<int>(std::min<uint64_t>(end - at, 20)));
        reap();
    }
}

bool Terminal::wait_for_text(std::string_view utf8, int timeout_ms) {
    return wait_until([&] { return contains(utf8); }, timeout_ms);
}

bool Terminal::wait_exit(int timeout_ms) {
    bool ended = wait_until([&] { return impl_->ended; }, timeout_ms);
    // The end can be noticed while output still waits in the pseudo-terminal; this drains it so
    // that the final screen is complete.
    while (pump(0)) {
    }
    return ended;
}

int Terminal::rows() const {
    int r = 0, c = 0;
    vterm_get_size(impl_->vt, &r, &c);
    return r;
}

int Terminal::columns() const {
    int r = 0, c = 0;
    vterm_get_size(impl_->vt, &r, &c);
    return c;
}

TermCell Terminal::cell(int row, int column) const {
    TermCell out;
    VTermScreenCell c{};
    // A position outside the grid yields a blank cell in default colours.
    if (!vterm_screen_get_cell(impl_->screen, VTermPos{row, column}, &c)) return out;
    // An erased or unwritten cell holds 0 and counts as a space. Only the first code point is
    // kept, without combining marks.
    out.ch = c.chars[0] ? c.chars[0] : U' ';
    out.fg = colour_index(c.fg, true);
    out.bg = colour_index(c.bg, false);
    out.bold = c.attrs.bold;
    out.underline = c.attrs.underline != 0;
    out.reverse = c.attrs.reverse;
    out.blink = c.attrs.blink;
    return out;
}

std::string Terminal::row_text(int row) const {
    std::string s;
    for (int c = 0; c < columns(); ++c) append_utf8(s, cell(row, c).ch);
    return s;
}

std::string Terminal::text_at(int row, int column) const {
    std::string r = row_text(row);
    size_t pos = 0;
    // Steps over whole characters by skipping continuation bytes: for "Grün" and column 3, pos
    // goes 1, 2, 4 and "n" remains. A column past the end leaves an empty string.
    for (int c = 0; c < column && pos < r.size(); c++) {
        pos++;
        while (pos < r.size() && (static_cast<unsigned char>(r[pos]) & 0xC0) == 0x80) pos++;
    }
    r.erase(0, pos);
    while (!r.empty() && r.back() == ' ') r.pop_back();
    return r;
}

std::string Terminal::screen_text() const {
    std::string s;
    for (int r = 0; r < rows(); ++r) s += row_text(r) + "\n";
    return s;
}

// Rows are searched one by one, so text wrapped onto a second row is not found.
bool Terminal::contains(std::string_view utf8) const {
    for (int r = 0; r < rows(); ++r)
        if (row_text(r).find(utf8) != std::string::npos) return true;
    return false;
}

int Terminal::cursor_row() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
    return pos.row;
}

int Terminal::cursor_column() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
    return pos.col;
}

bool Terminal::cursor_visible() const { return impl_->cursor_visible; }
bool Terminal::alternate_screen() const { return impl_->altscreen; }
bool Terminal::exited() const { return impl_->ended; }

int Terminal::exit_code() const {
    // Also -1 while the program has not been reaped.
    return impl_->ended && WIFEXITED(impl_->status) ? WEXITSTATUS(impl_->status) : -1;
}

int Terminal::exit_signal() const {
    return impl_->ended && WIFSIGNALED(impl_->status) ? WTERMSIG(impl_->status) : 0;
}

bool Terminal::modes_restored() const {
    termios now{};
    // Works after the program's end because the harness holds its own slave descriptor. Only the
    // flags in the masks count; other differences are ignored.
    if (tcgetattr(impl_->slave, &now) != 0) return false;
    const termios& b = impl_->before;
    tcflag_t lmask = ICANON | ECHO | ISIG | IEXTEN;
    tcflag_t imask = ICRNL | IXON;
    return (now.c_lflag & lmask) == (b.c_lflag & lmask) && (now.c_iflag & imask) == (b.c_iflag & imask) &&
           (now.c_oflag & OPOST) == (b.c_oflag & OPOST);
}

// A program in raw mode gives "-icanon -echo -isig -icrnl -opost". IEXTEN and IXON, which
// modes_restored() also compares, are not listed.
std::string Terminal::modes_summary() const {
    termios now{};
    tcgetattr(impl_->slave, &now);
    std::string s;
    s += (now.c_lflag & ICANON) ? "icanon " : "-icanon ";
    s += (now.c_lflag & ECHO) ? "echo " : "-echo ";
    s += (now.c_lflag & ISIG) ? "isig " : "-isig ";
    s += (now.c_iflag & ICRNL) ? "icrnl " : "-icrnl ";
    s += (now.c_oflag & OPOST) ? "opost" : "-opost";
    return s;
}

size_t Terminal::bytes_received() const { return impl_->received; }

std::string built_program(std::string_view relative_path) {
    const char* dir = std::getenv("QD_BINARY_DIR");
    // With the variable unset the path is relative to the working directory: "a/b" becomes
    // "./a/b".
    std::string base = dir ? dir : ".";
    return base + "/" + std::string(relative_path);
}

}  // namespace qdtest
