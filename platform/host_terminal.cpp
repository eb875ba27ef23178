// The host terminal: the full-screen renderer of the PC display (ncursesw)
// and the terminal modes the keyboard needs, given back on every way out.
#include "platform/host_terminal.h"

#include "platform/dos.h"
#include "platform/video.h"

#define NCURSES_WIDECHAR 1

#include <langinfo.h>
#include <locale.h>
#include <ncursesw/curses.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace dos::host {
namespace {

enum class Palette { kSixteen, kEight, kNone };

struct HostTerminal {
    bool saved = false;
    termios original{};
    bool hooks = false;
    SCREEN* screen = nullptr;
    Palette palette = Palette::kNone;
    uint8_t shown[kScreenBytes] = {};
    bool shown_valid = false;
    bool too_small_shown = false;   // the window is too small and says so
    int shown_cursor = -2;   // curs_set value last sent; -2 = none yet
    // Written from a fatal-signal handler, where ncurses cannot be called.
    char restore_bytes[128] = {};
    size_t restore_length = 0;
};

HostTerminal g_host;
bool g_terminal_mode = false;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_display_on = 0;

constexpr int kFatalSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction g_previous[32];

void restore_in_handler() {
    if (g_display_on && g_host.restore_length > 0) {
        ssize_t ignored = ::write(STDOUT_FILENO, g_host.restore_bytes, g_host.restore_length);
        (void)ignored;
    }
    if (g_host.saved) tcsetattr(STDIN_FILENO, TCSANOW, &g_host.original);
}

void on_fatal_signal(int sig) {
    restore_in_handler();
    sigaction(sig, &g_previous[sig], nullptr);
    // A fault returns to the faulting instruction, which faults again into the
    // previous handler; a sent signal is raised again.
    if (sig != SIGSEGV && sig != SIGBUS && sig != SIGFPE && sig != SIGILL) raise(sig);
}

// The keyboard also waits on this pipe, so a resize during any wait for a
// key is redrawn at once, not at the next key.
int g_wake[2] = {-1, -1};

void on_resize(int) {
    g_resized = 1;
    if (g_wake[1] >= 0) {
        int saved = errno;
        char b = 1;
        ssize_t ignored = ::write(g_wake[1], &b, 1);
        (void)ignored;
        errno = saved;
    }
}

// A machine restart (configure) drops the exit hooks, so the display adds its
// own again whenever it takes the terminal; restoring twice does no harm.
void add_exit_hook() { dos::add_exit_hook([] { restore_terminal(); }); }

void install_hooks() {
    if (g_host.hooks) return;
    g_host.hooks = true;
    std::atexit([] { restore_terminal(); });
    struct sigaction sa {};
    sa.sa_handler = on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_NODEFER;
    for (int sig : kFatalSignals) sigaction(sig, &sa, &g_previous[sig]);
    if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
    // Installed before ncurses starts, so that ncurses leaves resizing to us.
    struct sigaction wa {};
    wa.sa_handler = on_resize;
    sigemptyset(&wa.sa_mask);
    wa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &wa, nullptr);
}

void save_original() {
    if (!g_host.saved && isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &g_host.original) == 0)
        g_host.saved = true;
    install_hooks();
    add_exit_hook();
}

void add_restore(const char* cap) {
    const char* s = tigetstr(const_cast<char*>(cap));
    if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return;
    size_t n = std::strlen(s);
    if (g_host.restore_length + n > sizeof g_host.restore_bytes) return;
    std::memcpy(g_host.restore_bytes + g_host.restore_length, s, n);
    g_host.restore_length += n;
}

// PC colour number (blue = 1, red = 4) to the terminal's (red = 1, blue = 4).
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

short eight_colour_pair(int fg, int bg) {
    // Pair 0 is fixed to the default colours, set to light grey on black;
    // black on black takes pair 7 in exchange.
    int index = bg * 8 + fg;
    return static_cast<short>(index == 7 ? 0 : index == 0 ? 7 : index);
}

void set_up_colours() {
    g_host.palette = Palette::kNone;
    if (!has_colors() || start_color() == ERR) return;
    if (COLORS >= 16 && COLOR_PAIRS > 128) {
        for (int bg = 0; bg < 8; ++bg)
            for (int fg = 0; fg < 16; ++fg)
                init_pair(static_cast<short>(1 + bg * 16 + fg),
                          static_cast<short>(kCursesColour[fg & 7] + (fg & 8)), kCursesColour[bg]);
        g_host.palette = Palette::kSixteen;
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
        assume_default_colors(COLOR_WHITE, COLOR_BLACK);
        for (int bg = 0; bg < 8; ++bg)
            for (int fg = 0; fg < 8; ++fg) {
                short pair = eight_colour_pair(fg, bg);
                if (pair != 0) init_pair(pair, kCursesColour[fg], kCursesColour[bg]);
            }
        g_host.palette = Palette::kEight;
    }
}

short pair_for(int fg, int bg, attr_t& attrs) {
    switch (g_host.palette) {
    // Pair 0 is light grey on black, which most cells of a PC screen are.
    case Palette::kSixteen: return static_cast<short>(fg == 7 && bg == 0 ? 0 : 1 + bg * 16 + fg);
    case Palette::kEight:
        if (fg & 8) attrs |= A_BOLD;   // bright colours through bold
        return eight_colour_pair(fg & 7, bg);
    case Palette::kNone:
        if (bg != 0) attrs |= A_REVERSE;
        if (fg & 8) attrs |= A_BOLD;
        return 0;
    }
    return 0;
}

// What a cell looks like on the host: its glyph and rendition.
void render_cell(uint8_t ch, uint8_t attribute, bool monochrome, cchar_t& out) {
    int fg = attribute & 0x0F;
    int bg = (attribute >> 4) & 0x07;
    attr_t attrs = (attribute & 0x80) ? A_BLINK : A_NORMAL;
    short pair = 0;
    if (monochrome) {
        // The monochrome adapter knows reverse (70h), underline (foreground 1
        // on black), intense (bit 3), blink and invisible (black on black).
        int f = fg & 7;
        if (bg == 7 && f == 0) attrs |= A_REVERSE;
        else if (bg == 0 && f == 0) ch = ' ';
        else if (bg == 0 && f == 1) attrs |= A_UNDERLINE;
        if (fg & 8) attrs |= A_BOLD;
        attr_t ignored = 0;
        pair = pair_for(7, 0, ignored);
    } else {
        pair = pair_for(fg, bg, attrs);
    }
    wchar_t text[2] = {static_cast<wchar_t>(ch == 0 || ch == 0xFF ? U' ' : cp437_glyph(ch)), 0};
    setcchar(&out, text, attrs, pair, nullptr);
}

// A window smaller than the screen shows only why, in its middle, cut into
// lines at blanks to fit its width: a part of the screen would hide the key
// hints of the bottom row.
void show_too_small(int rows, int cols) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "The screen needs 80x25 characters; this window has %dx%d: enlarge it.", cols, rows);
    std::string_view rest = text;
    std::string_view lines[8];
    int count = 0;
    while (!rest.empty() && count < 8) {
        size_t cut = rest.size();
        if (cut > static_cast<size_t>(cols)) {
            size_t blank = rest.rfind(' ', static_cast<size_t>(cols));
            cut = blank == std::string_view::npos || blank == 0 ? static_cast<size_t>(cols) : blank;
        }
        lines[count++] = rest.substr(0, cut);
        rest.remove_prefix(cut);
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    }
    erase();
    int top = std::max(0, (rows - count) / 2);
    attron(A_REVERSE);
    for (int i = 0; i < count && top + i < rows; ++i) {
        int length = static_cast<int>(lines[i].size());
        mvaddnstr(top + i, std::max(0, (cols - length) / 2), lines[i].data(), length);
    }
    attroff(A_REVERSE);
}

void ensure_utf8_locale() {
    setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    // The glyphs are sent as UTF-8 whatever locale the environment names.
    if (codeset == nullptr || std::strcmp(codeset, "UTF-8") != 0) setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace

bool output_is_terminal() { return isatty(STDOUT_FILENO) == 1; }
bool input_is_terminal() { return isatty(STDIN_FILENO) == 1; }
bool error_output_is_terminal() { return isatty(STDERR_FILENO) == 1; }
int input_fd() { return STDIN_FILENO; }
int wake_fd() { return g_wake[0]; }

void drain_wake() {
    char drain[64];
    while (g_wake[0] >= 0 && ::read(g_wake[0], drain, sizeof drain) > 0) {
    }
}
void set_terminal_mode(bool on) { g_terminal_mode = on; }
bool terminal_mode() { return g_terminal_mode; }

bool display_start() {
    if (g_host.screen != nullptr) return true;
    if (!output_is_terminal()) return false;
    save_original();
    ensure_utf8_locale();
    std::fflush(stdout);
    const char* term = std::getenv("TERM");
    SCREEN* s = (term && *term) ? newterm(term, stdout, stdin) : nullptr;
    if (s == nullptr) s = newterm("xterm", stdout, stdin);
    if (s == nullptr) return false;
    g_host.screen = s;
    set_term(s);
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    set_up_colours();
    g_host.restore_length = 0;
    add_restore("sgr0");
    add_restore("cnorm");
    add_restore("rmcup");
    g_host.shown_valid = false;
    g_host.too_small_shown = false;
    g_host.shown_cursor = -2;
    g_display_on = 1;
    return true;
}

bool display_active() { return g_host.screen != nullptr; }

void display_draw(const Frame& frame) {
    if (g_host.screen == nullptr) return;
    if (g_resized) {
        g_resized = 0;
        winsize ws{};
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
            resize_term(ws.ws_row, ws.ws_col);
        erase();
        clearok(curscr, TRUE);
        g_host.shown_valid = false;
        g_host.too_small_shown = false;   // told again, with the new size
    }
    int rows = LINES, cols = COLS;
    if (rows < kScreenRows || cols < kScreenColumns) {
        // The screen waits, not drawn, until the window is large enough.
        if (!g_host.too_small_shown) {
            show_too_small(rows, cols);
            g_host.too_small_shown = true;
            g_host.shown_valid = false;
            if (g_host.shown_cursor != 0) curs_set(0);
            g_host.shown_cursor = 0;
            refresh();
        }
        return;
    }
    if (g_host.too_small_shown) {
        erase();
        g_host.too_small_shown = false;
        g_host.shown_valid = false;
    }
    for (int r = 0; r < kScreenRows; ++r) {
        for (int c = 0; c < kScreenColumns; ++c) {
            int at = (r * kScreenColumns + c) * 2;
            uint8_t ch = frame.cells[at], attribute = frame.cells[at + 1];
            if (g_host.shown_valid && g_host.shown[at] == ch && g_host.shown[at + 1] == attribute) continue;
            cchar_t cell;
            render_cell(ch, attribute, frame.monochrome, cell);
            mvadd_wch(r, c, &cell);
            g_host.shown[at] = ch;
            g_host.shown[at + 1] = attribute;
        }
    }
    g_host.shown_valid = true;

    bool visible = frame.cursor_visible && frame.cursor_row < kScreenRows && frame.cursor_column < kScreenColumns;
    int want = !visible ? 0 : frame.cursor_block ? 2 : 1;
    if (want != g_host.shown_cursor) {
        if (curs_set(want) == ERR && want == 2) curs_set(1);
        g_host.shown_cursor = want;
    }
    if (visible) move(frame.cursor_row, frame.cursor_column);
    refresh();
}

void display_stop() {
    if (g_host.screen == nullptr) return;
    curs_set(1);
    attrset(A_NORMAL);
    refresh();
    endwin();
    delscreen(g_host.screen);
    g_host.screen = nullptr;
    g_display_on = 0;
    std::fflush(stdout);
}

void set_key_mode(bool raw_output) {
    save_original();
    if (!g_host.saved) return;
    termios t = g_host.original;
    t.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
    t.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT);
    if (raw_output) t.c_oflag &= ~OPOST;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
}

void restore_terminal() {
    display_stop();
    if (g_host.saved) tcsetattr(STDIN_FILENO, TCSANOW, &g_host.original);
}

}  // namespace dos::host
