// The terminal layer's calls to POSIX systems (console.h).
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "termui/console.h"
#include "termui/terminal.h"

namespace ovk::termui::console {
namespace {

// Plain globals, so that a signal handler can use them.
int g_rawFd = -1;
termios g_original{};
std::atomic<int> g_wakeFd{-1};
char g_resizeByte = 0;
char g_terminateByte = 0;
void (*g_fatalRestore)() = nullptr;

constexpr int kLoopSignals[] = {SIGWINCH, SIGTERM, SIGHUP, SIGINT};
struct sigaction g_oldLoop[std::size(kLoopSignals)]{};
struct sigaction g_oldPipe{};

// Runs inside a signal handler, so it only posts one byte and leaves the work to whoever polls the
// other end. With no SignalScope in place the descriptor is -1 and nothing is written.
void onLoopSignal(int sig) {
  const int fd = g_wakeFd.load();
  if (fd >= 0) writeWakeByte(fd, sig == SIGWINCH ? g_resizeByte : g_terminateByte);
}

// Fatal signals: restore, then let the default action run (core dump, exit status).
void onFatal(int sig) {
  if (g_fatalRestore) g_fatalRestore();
  // The signal is blocked while its handler runs, so the raised one takes the default action once
  // this returns.
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

}  // namespace

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

Status enterRawMode(int inFd, int /*outFd*/) {
  termios t{};
  if (tcgetattr(inFd, &t) != 0)
    return fail(std::string("failed to read terminal modes: ") + std::strerror(errno), ErrorKind::Io);
  g_original = t;
  g_rawFd = inFd;
  cfmakeraw(&t);
  // A read waits for at least one byte and then returns what is there, with no timer.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (tcsetattr(inFd, TCSAFLUSH, &t) != 0)
    return fail(std::string("failed to set raw mode: ") + std::strerror(errno), ErrorKind::Io);
  return {};
}

// Clearing g_rawFd makes a second call do nothing. TCSAFLUSH drops unread input, so leftover key
// or mouse bytes do not reach the shell.
void restoreModes() {
  if (g_rawFd < 0) return;
  tcsetattr(g_rawFd, TCSAFLUSH, &g_original);
  g_rawFd = -1;
}

bool windowSize(int inFd, int outFd, TerminalSize& out) {
  winsize ws{};
  // The output is asked first; the input still gives the size when the output is redirected.
  if (::ioctl(outFd, TIOCGWINSZ, &ws) != 0 && ::ioctl(inFd, TIOCGWINSZ, &ws) != 0) return false;
  out.Width = ws.ws_col;
  out.Height = ws.ws_row;
  return true;
}

// A short write goes on with the rest and EINTR repeats the same write; another error drops what
// is left without a report.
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

void onFatalSignal(void (*restore)()) {
  g_fatalRestore = restore;
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    struct sigaction sa {};
    sa.sa_handler = onFatal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    sigaction(sig, &sa, nullptr);
  }
}

WakeChannel openWakeChannel() {
  int fds[2];
  // Non-blocking, so that a signal handler never hangs on a full pipe; close-on-exec keeps both
  // ends out of programs started later.
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return {};
  return {fds[0], fds[1]};
}

void closeWakeChannel(WakeChannel& ch) {
  if (ch.read >= 0) ::close(ch.read);
  if (ch.write >= 0) ::close(ch.write);
  ch = {};
}

void writeWakeByte(int fd, char b) {
  // errno belongs to the code the signal interrupted, which may be about to read it.
  const int saved = errno;
  (void)!::write(fd, &b, 1);
  errno = saved;
}

size_t readWakeBytes(int fd, char* buf, size_t n) {
  const ssize_t r = ::read(fd, buf, n);
  return r > 0 ? size_t(r) : 0;
}

SignalScope::SignalScope(int wakeFd, char resize, char terminate) {
  g_resizeByte = resize;
  g_terminateByte = terminate;
  // Set after the bytes and before the handlers, so the first signal finds everything in place.
  g_wakeFd = wakeFd;
  struct sigaction sa {};
  sa.sa_handler = onLoopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kLoopSignals); ++i) sigaction(kLoopSignals[i], &sa, &g_oldLoop[i]);
  struct sigaction ign {};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  // With SIGPIPE ignored, a write to a closed pipe fails with EPIPE instead of ending the process.
  sigaction(SIGPIPE, &ign, &g_oldPipe);
}

SignalScope::~SignalScope() {
  // The old handlers return before the descriptor is withdrawn, so a signal arriving in between
  // still finds the pipe.
  for (size_t i = 0; i < std::size(kLoopSignals); ++i) sigaction(kLoopSignals[i], &g_oldLoop[i], nullptr);
  sigaction(SIGPIPE, &g_oldPipe, nullptr);
  g_wakeFd = -1;
}

Result<Readiness> waitReady(int wakeFd, int inFd, int timeoutMs) {
  pollfd fds[2] = {{wakeFd, POLLIN, 0}, {inFd, POLLIN, 0}};
  const int r = ::poll(fds, 2, timeoutMs);
  if (r < 0 && errno != EINTR) return fail(std::string("poll failed: ") + std::strerror(errno), ErrorKind::Io);
  if (r <= 0) return Readiness{};
  // Other events on the input count too: a hang-up may come without POLLIN, and readInput must run
  // to see the end.
  return Readiness{(fds[0].revents & POLLIN) != 0, fds[1].revents != 0};
}

ReadResult readInput(int fd, char* buf, size_t n) {
  const ssize_t r = ::read(fd, buf, n);
  if (r > 0) return {ReadOutcome::Bytes, size_t(r)};
  // Nothing was read, but the input goes on; a return of 0 or another error means Ended.
  if (r < 0 && (errno == EINTR || errno == EAGAIN)) return {};
  return {ReadOutcome::Ended, 0};
}

}  // namespace ovk::termui::console
