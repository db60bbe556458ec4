// The terminal layer's calls to Windows (console.h). The console is switched to virtual
// terminal input and output in UTF-8, so keys and SGR mouse reports arrive as the same
// escape sequences a POSIX terminal sends and the one input decoder reads both. The wake
// channel is an event with the reasons kept as bits beside it; window-size changes come
// as console input events, and Ctrl+Break or closing the console as control events.
#include <windows.h>

#include <io.h>

#include <atomic>
#include <csignal>
#include <string>

#include "common/windows_text.h"
#include "termui/console.h"
#include "termui/terminal.h"

namespace ovk::termui::console {
namespace {

HANDLE handleOf(int fd) { return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool consoleMode(HANDLE h, DWORD& mode) { return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode); }

// The modes to put back, kept in plain globals for the emergency paths.
struct SavedModes {
  HANDLE in = INVALID_HANDLE_VALUE;
  HANDLE out = INVALID_HANDLE_VALUE;
  DWORD inMode = 0;
  DWORD outMode = 0;
  UINT outCodePage = 0;
  std::atomic<bool> saved{false};
};
SavedModes g_modes;

// A wake channel: an event to wait on and the bytes written since the last read, one bit
// per byte value (the loop only asks which reasons came, not how often).
struct WakeSlot {
  HANDLE event = nullptr;
  std::atomic<unsigned long long> bits{0};
};
constexpr int kWakeSlots = 8;
WakeSlot g_slots[kWakeSlots];

std::atomic<int> g_wakeFd{-1};
char g_resizeByte = 0;
char g_terminateByte = 0;
HANDLE g_loopEnded = nullptr;
void (*g_fatalRestore)() = nullptr;

// Closing the console ends the process once the handler returns: it waits a moment for the
// loop to restore the console first.
BOOL WINAPI onControl(DWORD type) {
  const int fd = g_wakeFd.load();
  if (fd < 0) return FALSE;
  writeWakeByte(fd, g_terminateByte);
  if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT)
    WaitForSingleObject(g_loopEnded, 3000);
  return TRUE;
}

void onFatal(int sig) {
  if (g_fatalRestore) g_fatalRestore();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// Appends the UTF-8 of one typed UTF-16 unit; a high surrogate waits for its low half.
void appendTyped(wchar_t unit, std::string& out) {
  static wchar_t high = 0;
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    high = unit;
    return;
  }
  const wchar_t pair[2] = {high, unit};
  const bool low = unit >= 0xDC00 && unit <= 0xDFFF && high != 0;
  out += windows::narrow(low ? std::wstring_view(pair, 2) : std::wstring_view(&unit, 1));
  high = 0;
}

// The bytes of the console's waiting input events; a size change wakes the loop instead.
ReadResult readConsole(HANDLE h, char* buf, size_t n) {
  INPUT_RECORD records[64];
  DWORD got = 0;
  const DWORD want = DWORD(std::min<size_t>(std::size(records), n / 8));
  if (!ReadConsoleInputW(h, records, want, &got)) return {ReadOutcome::Ended, 0};
  std::string bytes;
  for (DWORD i = 0; i < got; ++i) {
    const INPUT_RECORD& r = records[i];
    if (r.EventType == WINDOW_BUFFER_SIZE_EVENT && g_wakeFd >= 0) writeWakeByte(g_wakeFd, g_resizeByte);
    if (r.EventType != KEY_EVENT || !r.Event.KeyEvent.bKeyDown || r.Event.KeyEvent.uChar.UnicodeChar == 0) continue;
    for (WORD k = 0; k < std::max<WORD>(r.Event.KeyEvent.wRepeatCount, 1); ++k)
      appendTyped(r.Event.KeyEvent.uChar.UnicodeChar, bytes);
  }
  if (bytes.empty()) return {};
  const size_t count = std::min(bytes.size(), n);
  bytes.copy(buf, count);
  return {ReadOutcome::Bytes, count};
}

// Whether a pipe has bytes (or has ended), polled: pipes cannot be waited on.
bool pipeReady(HANDLE h) {
  DWORD avail = 0;
  return !PeekNamedPipe(h, nullptr, 0, nullptr, &avail, nullptr) || avail > 0;
}

}  // namespace

bool isTerminal(int fd) {
  DWORD mode = 0;
  return consoleMode(handleOf(fd), mode);
}

Status enterRawMode(int inFd, int outFd) {
  g_modes.in = handleOf(inFd);
  g_modes.out = handleOf(outFd);
  if (!consoleMode(g_modes.in, g_modes.inMode))
    return fail("failed to read the console modes: " + std::to_string(GetLastError()), ErrorKind::Io);
  if (!consoleMode(g_modes.out, g_modes.outMode)) g_modes.out = INVALID_HANDLE_VALUE;
  g_modes.outCodePage = GetConsoleOutputCP();
  g_modes.saved = true;
  SetConsoleOutputCP(CP_UTF8);
  // Consoles older than Windows 10 refuse terminal sequences: better an error than a screen
  // of escape codes.
  if (g_modes.out != INVALID_HANDLE_VALUE &&
      !SetConsoleMode(g_modes.out, g_modes.outMode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                                       DISABLE_NEWLINE_AUTO_RETURN)) {
    restoreModes();
    return fail("this console does not take terminal sequences (Windows 10 or later is needed)", ErrorKind::Io);
  }
  // Without ENABLE_PROCESSED_INPUT Ctrl+C is a key, as in a raw POSIX terminal; without
  // quick edit the mouse belongs to the program.
  if (!SetConsoleMode(g_modes.in, ENABLE_VIRTUAL_TERMINAL_INPUT | ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS)) {
    restoreModes();
    return fail("failed to set raw mode: " + std::to_string(GetLastError()), ErrorKind::Io);
  }
  return {};
}

void restoreModes() {
  if (!g_modes.saved.exchange(false)) return;
  SetConsoleMode(g_modes.in, g_modes.inMode);
  if (g_modes.out != INVALID_HANDLE_VALUE) SetConsoleMode(g_modes.out, g_modes.outMode);
  SetConsoleOutputCP(g_modes.outCodePage);
}

bool windowSize(int inFd, int outFd, TerminalSize& out) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(handleOf(outFd), &info)) return false;
  out.Width = info.srWindow.Right - info.srWindow.Left + 1;
  out.Height = info.srWindow.Bottom - info.srWindow.Top + 1;
  return true;
}

void writeAll(int fd, const char* p, size_t n) {
  const HANDLE h = handleOf(fd);
  while (n > 0) {
    DWORD w = 0;
    if (!WriteFile(h, p, DWORD(std::min<size_t>(n, 1 << 20)), &w, nullptr) || w == 0) return;
    p += w;
    n -= w;
  }
}

void onFatalSignal(void (*restore)()) {
  g_fatalRestore = restore;
  for (int sig : {SIGSEGV, SIGFPE, SIGILL, SIGABRT}) std::signal(sig, onFatal);
}

WakeChannel openWakeChannel() {
  for (int i = 0; i < kWakeSlots; ++i) {
    if (g_slots[i].event != nullptr) continue;
    g_slots[i].event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (g_slots[i].event == nullptr) return {};
    g_slots[i].bits = 0;
    return {i, i};
  }
  return {};
}

void closeWakeChannel(WakeChannel& ch) {
  if (ch.read >= 0) {
    CloseHandle(g_slots[ch.read].event);
    g_slots[ch.read].event = nullptr;
  }
  ch = {};
}

void writeWakeByte(int fd, char b) {
  const DWORD saved = GetLastError();
  g_slots[fd].bits.fetch_or(1ull << (static_cast<unsigned char>(b) & 63));
  SetEvent(g_slots[fd].event);
  SetLastError(saved);
}

size_t readWakeBytes(int fd, char* buf, size_t n) {
  const unsigned long long bits = g_slots[fd].bits.exchange(0);
  size_t count = 0;
  for (unsigned v = 0; v < 64 && count < n; ++v)
    if (bits & (1ull << v)) buf[count++] = char(0x40 | v);  // the wake reasons are letters
  return count;
}

SignalScope::SignalScope(int wakeFd, char resize, char terminate) {
  g_resizeByte = resize;
  g_terminateByte = terminate;
  g_loopEnded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g_wakeFd = wakeFd;
  SetConsoleCtrlHandler(onControl, TRUE);
}

SignalScope::~SignalScope() {
  g_wakeFd = -1;
  SetEvent(g_loopEnded);
  SetConsoleCtrlHandler(onControl, FALSE);
}

Result<Readiness> waitReady(int wakeFd, int inFd, int timeoutMs) {
  const HANDLE wake = g_slots[wakeFd].event;
  const HANDLE in = handleOf(inFd);
  DWORD mode = 0;
  if (in == INVALID_HANDLE_VALUE || consoleMode(in, mode)) {
    const HANDLE both[2] = {wake, in};
    const DWORD r = WaitForMultipleObjects(in == INVALID_HANDLE_VALUE ? 1 : 2, both, FALSE,
                                           timeoutMs < 0 ? INFINITE : DWORD(timeoutMs));
    if (r == WAIT_FAILED) return fail("waiting for input failed: " + std::to_string(GetLastError()), ErrorKind::Io);
    return Readiness{r == WAIT_OBJECT_0, r == WAIT_OBJECT_0 + 1};
  }
  if (GetFileType(in) != FILE_TYPE_PIPE) return Readiness{WaitForSingleObject(wake, 0) == WAIT_OBJECT_0, true};
  for (int waited = 0;; waited += 10) {
    if (pipeReady(in)) return Readiness{WaitForSingleObject(wake, 0) == WAIT_OBJECT_0, true};
    if (WaitForSingleObject(wake, 10) == WAIT_OBJECT_0) return Readiness{true, false};
    if (timeoutMs >= 0 && waited >= timeoutMs) return Readiness{};
  }
}

ReadResult readInput(int fd, char* buf, size_t n) {
  const HANDLE h = handleOf(fd);
  DWORD mode = 0;
  if (consoleMode(h, mode)) return readConsole(h, buf, n);
  DWORD got = 0;
  if (!ReadFile(h, buf, DWORD(n), &got, nullptr) || got == 0) return {ReadOutcome::Ended, 0};
  return {ReadOutcome::Bytes, got};
}

}  // namespace ovk::termui::console
