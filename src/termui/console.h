#pragma once
// The terminal layer's calls to the system, behind one small interface: the console modes,
// its size, writing to it, the loop's wake-up channel, waiting for input and reading it,
// and the signals (or console events) that end or resize the program. terminal_posix.cpp
// holds them on POSIX systems, platform_windows.cpp on Windows. Descriptors are the C
// runtime's (0 and 1 are the standard input and output on both).
#include <cstddef>

#include "common/error.h"

namespace ovk::termui {
struct TerminalSize;
}

namespace ovk::termui::console {

// Whether `fd` is an interactive terminal.
bool isTerminal(int fd);
// Saves the input's and output's modes and switches to raw input (and, on Windows, virtual
// terminal input and output in UTF-8). Errors: the modes could not be read or set.
Status enterRawMode(int inFd, int outFd);
// Puts back the modes saved by enterRawMode, if any. Async-signal-safe.
void restoreModes();
// The window size of the output (else of the input); false when neither is a terminal.
bool windowSize(int inFd, int outFd, TerminalSize& out);
// Writes every byte, retrying short writes; gives up silently on an error.
// Async-signal-safe.
void writeAll(int fd, const char* p, size_t n);
// Runs `restore` before the process dies of a fatal signal.
void onFatalSignal(void (*restore)());

// The loop's wake-up channel: bytes written from any thread (or a signal handler) wake
// the loop's wait. `read` and `write` are both -1 when it could not be made.
struct WakeChannel {
  int read = -1;
  int write = -1;
};
WakeChannel openWakeChannel();
void closeWakeChannel(WakeChannel& ch);
// Writes one byte; a full channel drops it. Async-signal-safe; keeps errno.
void writeWakeByte(int fd, char b);
// Reads waiting bytes without blocking; 0 when none is left.
size_t readWakeBytes(int fd, char* buf, size_t n);

// Until the returned scope ends, window-size changes write `resize` and requests to end
// the program (SIGTERM, SIGHUP, SIGINT; on Windows Ctrl+Break and closing the console)
// write `terminate` into the wake channel `wakeFd`.
class SignalScope {
 public:
  SignalScope(int wakeFd, char resize, char terminate);
  ~SignalScope();
  SignalScope(const SignalScope&) = delete;
  SignalScope& operator=(const SignalScope&) = delete;
};

struct Readiness {
  bool wake = false;   // the wake channel has bytes
  bool input = false;  // the input has bytes, an end or an error
};
// Sleeps until the wake channel or the input (none when -1) is ready, or `timeoutMs` passed
// (-1: no limit). Errors: the wait failed for another reason than a signal.
Result<Readiness> waitReady(int wakeFd, int inFd, int timeoutMs);

// What one read of the input gave.
enum class ReadOutcome {
  Bytes,  // `count` bytes
  Again,  // nothing this time (a signal, or only events that carry no bytes)
  Ended,  // the input ended, failed or went away
};
struct ReadResult {
  ReadOutcome outcome = ReadOutcome::Again;
  size_t count = 0;
};
// Reads what the input holds, as the bytes a terminal sends (keys and mouse reports are
// escape sequences on both systems).
ReadResult readInput(int fd, char* buf, size_t n);

}  // namespace ovk::termui::console
