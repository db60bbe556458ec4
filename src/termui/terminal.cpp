/*
 * Switches the terminal into the modes of a full-screen program and back again. Terminal tracks
 * what it turned on and mirrors it in g_saved, which the restore can read without the object. Open
 * comes first, as it arms g_saved and Restore does nothing before it. Restore, the exit handler,
 * std::terminate and the fatal signals all lead to restoreSaved.
 */
#include "termui/terminal.h"

#include <atomic>
#include <cstdlib>
#include <exception>

#include "termui/console.h"

namespace ovk::termui {
namespace {

// The state the emergency path needs, kept in plain globals so a signal handler can use it.
struct SavedState {
  std::atomic<bool> armed{false};
  int outFd = -1;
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

template <size_t N>
void writeLit(int fd, const char (&s)[N]) {
  console::writeAll(fd, s, N - 1);
}

// Several paths may get here, even one interrupting another; the exchange on armed lets only the
// first one through. The mouse and alternate screen sequences are written only if those modes are
// on.
void restoreSaved() {
  if (!g_saved.armed.exchange(false)) return;
  int fd = g_saved.outFd;
  if (g_saved.mouse.exchange(false)) writeLit(fd, kMouseOff);
  writeLit(fd, kResetStyle);
  if (g_saved.altScreen.exchange(false)) writeLit(fd, kAltOff);
  writeLit(fd, kShowCursor);
  console::restoreModes();
}

std::terminate_handler g_prevTerminate = nullptr;
void onTerminate() {
  // Restoring first puts whatever the previous handler prints on the normal screen.
  restoreSaved();
  if (g_prevTerminate) g_prevTerminate();
  std::abort();
}

void installEmergencyHandlers() {
  static std::atomic<bool> installed{false};
  // A second installation would save onTerminate as its own predecessor, and it would then call
  // itself without end.
  if (installed.exchange(true)) return;
  console::onFatalSignal(restoreSaved);
  g_prevTerminate = std::set_terminate(onTerminate);
  std::atexit([] { restoreSaved(); });
}

}  // namespace

void EmergencyRestoreTerminal() { restoreSaved(); }

Terminal::Terminal(int inFd, int outFd) : in_(inFd), out_(outFd) {}

Terminal::~Terminal() { Restore(); }

Status Terminal::Open() {
  if (opened_) return {};
  inIsTty_ = console::isTerminal(in_);
  g_saved.outFd = out_;
  if (inIsTty_) {
    if (auto st = console::enterRawMode(in_, out_); !st) return st;
  }
  installEmergencyHandlers();
  // Armed only once outFd is set, and before the cursor is hidden.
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
  return console::windowSize(in_, out_, out);
}

void Terminal::Write(std::string_view bytes) { console::writeAll(out_, bytes.data(), bytes.size()); }

}  // namespace ovk::termui
