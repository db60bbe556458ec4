#include "termui/terminal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace ovk::termui {
namespace {

// The state the emergency path needs, kept in plain globals so a signal handler can use it.
struct SavedState {
  std::atomic<bool> armed{false};
  int inFd = -1;
  int outFd = -1;
  bool haveTermios = false;
  termios original{};
  std::atomic<bool> altScreen{false};
  std::atomic<bool> mouse{false};
};
SavedState g_saved;

constexpr char kShowCursor[] = "\x1b[?25h";
constexpr char kHideCursor[] = "\x1b[?25l";
constexpr char kAltOn[] = "\x1b[?1049h";
constexpr char kAltOff[] = "\x1b[?1049l";
constexpr char kMouseOn[] = "\x1b[?1003h\x1b[?1006h";
constexpr char kMouseOff[] = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";
constexpr char kResetStyle[] = "\x1b[0m";

void writeAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += w;
    n -= size_t(w);
  }
}

template <size_t N>
void writeLit(int fd, const char (&s)[N]) {
  writeAll(fd, s, N - 1);
}

void restoreSaved() {
  if (!g_saved.armed.exchange(false)) return;
  int fd = g_saved.outFd;
  if (g_saved.mouse.exchange(false)) writeLit(fd, kMouseOff);
  writeLit(fd, kResetStyle);
  if (g_saved.altScreen.exchange(false)) writeLit(fd, kAltOff);
  writeLit(fd, kShowCursor);
  if (g_saved.haveTermios) tcsetattr(g_saved.inFd, TCSAFLUSH, &g_saved.original);
}

// Fatal signals: restore, then let the default action run (core dump, exit status).
void fatalHandler(int sig) {
  restoreSaved();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

std::terminate_handler g_prevTerminate = nullptr;
void onTerminate() {
  restoreSaved();
  if (g_prevTerminate) g_prevTerminate();
  std::abort();
}

void installEmergencyHandlers() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    struct sigaction sa {};
    sa.sa_handler = fatalHandler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    sigaction(sig, &sa, nullptr);
  }
  g_prevTerminate = std::set_terminate(onTerminate);
  std::atexit([] { restoreSaved(); });
}

}  // namespace

void EmergencyRestoreTerminal() { restoreSaved(); }

Terminal::Terminal(int inFd, int outFd) : in_(inFd), out_(outFd) {}

Terminal::~Terminal() { Restore(); }

Status Terminal::Open() {
  if (opened_) return {};
  inIsTty_ = ::isatty(in_) == 1;
  g_saved.inFd = in_;
  g_saved.outFd = out_;
  g_saved.haveTermios = false;
  if (inIsTty_) {
    termios t{};
    if (tcgetattr(in_, &t) != 0)
      return fail(std::string("failed to read terminal modes: ") + std::strerror(errno), ErrorKind::Io);
    g_saved.original = t;
    g_saved.haveTermios = true;
    cfmakeraw(&t);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(in_, TCSAFLUSH, &t) != 0)
      return fail(std::string("failed to set raw mode: ") + std::strerror(errno), ErrorKind::Io);
  }
  installEmergencyHandlers();
  g_saved.armed = true;
  opened_ = true;
  writeLit(out_, kHideCursor);
  return {};
}

void Terminal::EnterAltScreen() {
  if (altScreen_) return;
  altScreen_ = true;
  g_saved.altScreen = true;
  writeLit(out_, kAltOn);
  writeLit(out_, "\x1b[2J\x1b[H");
}

void Terminal::ExitAltScreen() {
  if (!altScreen_) return;
  altScreen_ = false;
  g_saved.altScreen = false;
  writeLit(out_, kAltOff);
}

void Terminal::EnableMouseAllMotion() {
  if (mouse_) return;
  mouse_ = true;
  g_saved.mouse = true;
  writeLit(out_, kMouseOn);
}

void Terminal::Restore() {
  if (!opened_) return;
  opened_ = false;
  mouse_ = false;
  altScreen_ = false;
  restoreSaved();
}

bool Terminal::Size(TerminalSize& out) const {
  winsize ws{};
  if (::ioctl(out_, TIOCGWINSZ, &ws) != 0 && ::ioctl(in_, TIOCGWINSZ, &ws) != 0) return false;
  out.Width = ws.ws_col;
  out.Height = ws.ws_row;
  return true;
}

void Terminal::Write(std::string_view bytes) { writeAll(out_, bytes.data(), bytes.size()); }

}  // namespace ovk::termui
