#pragma once
// The controlling terminal: raw mode, alternate screen, mouse reporting, size, and a restore
// that is safe to run from a signal handler, at exit, or after an unexpected error.
#include <string_view>

#include "common/error.h"

namespace ovk::termui {

struct TerminalSize {
  int Width = 0;
  int Height = 0;
};

// Owns the terminal modes of one program run. Only one Terminal may be open at a time in
// a process; its restore sequence is registered process-wide so that fatal signals and
// std::terminate also leave the terminal usable.
class Terminal {
 public:
  Terminal(int inFd, int outFd);
  ~Terminal();  // restores
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Puts the input into raw mode when it is a terminal (a pipe is left as it is), hides the
  // cursor, and arms the process-wide emergency restore.
  Status Open();
  void EnterAltScreen();
  void ExitAltScreen();
  // Mouse reporting for presses, releases, the wheel and every pointer motion, SGR encoded.
  void EnableMouseAllMotion();
  // Undoes everything Open and the mode switches did. Idempotent.
  void Restore();

  // The window size, or nothing when the output is not a terminal.
  bool Size(TerminalSize& out) const;
  bool IsTerminal() const { return inIsTty_; }
  // Writes all bytes, retrying on short writes and EINTR.
  void Write(std::string_view bytes);

  int InFd() const { return in_; }
  int OutFd() const { return out_; }

 private:
  int in_;
  int out_;
  bool inIsTty_ = false;
  bool opened_ = false;
  bool altScreen_ = false;
  bool mouse_ = false;
};

// Writes the restore sequence and resets the saved terminal modes of the open Terminal, if
// any. Async-signal-safe; used by the fatal-signal handlers.
void EmergencyRestoreTerminal();

}  // namespace ovk::termui
