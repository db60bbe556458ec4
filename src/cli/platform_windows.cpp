// The front end's calls to Windows (platform.h).
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string_view>

#include <fmt/format.h>

#include "cli/platform.h"
#include "common/env.h"
#include "common/folders.h"
#include "common/windows_text.h"

namespace ovk::cli::platform {

namespace {

using windows::narrow;
using windows::wide;

// Call it right after the failed call: a later Windows call can replace the value GetLastError()
// returns.
int lastErrno() { return windows::errnoOf(GetLastError()); }

// Accepts "C:\bin" and "\\server\bin"; "C:bin" and "\bin" depend on the current folder or drive
// and are refused.
bool isAbsolute(std::string_view dir) {
  return (dir.size() >= 3 && dir[1] == ':' && (dir[2] == '\\' || dir[2] == '/')) || dir.starts_with("\\\\");
}

// Keeps empty entries: "a;;b" gives "a", "" and "b", and an empty list gives one empty entry.
// findExecutable drops empty folders through isAbsolute.
std::vector<std::string> splitList(const std::string& list) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t semi; (semi = list.find(';', start)) != std::string::npos; start = semi + 1)
    out.push_back(list.substr(start, semi - start));
  out.push_back(list.substr(start));
  return out;
}

bool isFile(const std::string& path) {
  const DWORD attrs = GetFileAttributesW(wide(path).c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

// `home`\AppData\`sub` when the variable is unset; "" when neither is known.
std::string appDataDir(const char* variable, const char* sub) {
  if (std::string v = envValue(variable); !v.empty()) return v;
  std::string home = homeDir();
  return home.empty() ? "" : home + "\\AppData\\" + sub;
}

// A security descriptor whose DACL grants the current user, and nobody else, full access.
class OwnerOnly {
 public:
  // Fills the members that attributes() points to, so it has to succeed first. sa_ refers to sd_
  // and sd_ to acl_ by address, so the object must stay in place until the file is created.
  bool init() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    DWORD size = 0;
    const bool got = GetTokenInformation(token, TokenUser, user_, sizeof user_, &size);
    CloseHandle(token);
    if (!got) return false;
    PSID sid = reinterpret_cast<TOKEN_USER*>(user_)->User.Sid;
    return InitializeAcl(reinterpret_cast<ACL*>(acl_), sizeof acl_, ACL_REVISION) &&
           AddAccessAllowedAce(reinterpret_cast<ACL*>(acl_), ACL_REVISION, GENERIC_ALL, sid) &&
           InitializeSecurityDescriptor(&sd_, SECURITY_DESCRIPTOR_REVISION) &&
           SetSecurityDescriptorDacl(&sd_, TRUE, reinterpret_cast<ACL*>(acl_), FALSE) &&
           SetSecurityDescriptorControl(&sd_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
  }
  SECURITY_ATTRIBUTES* attributes() {
    sa_ = {sizeof sa_, &sd_, FALSE};
    return &sa_;
  }

 private:
  alignas(8) unsigned char user_[256]{};
  alignas(8) unsigned char acl_[512]{};
  SECURITY_DESCRIPTOR sd_{};
  SECURITY_ATTRIBUTES sa_{};
};

// Creates a file that did not exist; INVALID_HANDLE_VALUE when it did or on failure.
HANDLE createNew(const std::string& path, SECURITY_ATTRIBUTES* sa) {
  // CREATE_NEW fails on an existing name, so the caller never gets somebody else's file; share
  // mode 0 keeps others from opening it for reading or writing while the handle is open.
  return CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, sa, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

HANDLE g_stopRequested = nullptr;

// Windows runs this on a thread of its own; setting the event wakes waitForStopRequest. Returning
// TRUE keeps the default handler, which ends the process, from running.
BOOL WINAPI onStopRequest(DWORD type) {
  SetEvent(g_stopRequested);
  // Closing the console ends the process when the handler returns: give the stop a moment.
  if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) Sleep(4000);
  return TRUE;
}

HANDLE g_echoInput = nullptr;
DWORD g_echoMode = 0;

// Ctrl+C during a hidden read: the echo comes back, then the default handler ends the process.
BOOL WINAPI onInterruptDuringRead(DWORD) {
  SetConsoleMode(g_echoInput, g_echoMode);
  return FALSE;
}

}  // namespace

std::vector<std::string> startProcess(int, char**) {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  int argc = 0;
  // The wide command line is used instead of main's argv, whose narrow text may have lost
  // characters that the code page lacks.
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(narrow(argv[i]));
  LocalFree(argv);
  return args;
}

std::string findExecutable(const std::string& name) {
  std::string exts = envValue("PATHEXT");
  std::vector<std::string> suffixes = splitList(exts.empty() ? ".COM;.EXE;.BAT;.CMD" : exts);
  suffixes.insert(suffixes.begin(), "");
  for (const std::string& dir : splitList(envValue("PATH"))) {
    if (!isAbsolute(dir)) continue;
    const char* sep = dir.ends_with('\\') || dir.ends_with('/') ? "" : "\\";
    for (const std::string& ext : suffixes) {
      // A name without a dot is tried only with an extension: "tool" gives "tool.COM", "tool.EXE"
      // and so on, while "tool.exe" is first tried as it stands. One folder is tried with all
      // suffixes before the next folder.
      if (ext.empty() && name.find('.') == std::string::npos) continue;
      std::string candidate = dir + sep + name + ext;
      if (isFile(candidate)) return candidate;
    }
  }
  return "";
}

Error replaceProcess(const std::string& path, const std::vector<std::string>&) {
  return Error(fmt::format("cannot hand over to {}: a process cannot be replaced on Windows", path), ErrorKind::Io);
}

std::string defaultLogDir() { return appDataDir("LOCALAPPDATA", "Local") + "\\orvik\\logs"; }

std::string defaultConfigDir() {
  std::string base = appDataDir("APPDATA", "Roaming");
  // Without a base folder the result stays "", since "\orvik" would name a folder at the root of
  // the current drive.
  return base.empty() ? "" : base + "\\orvik";
}

std::string defaultCacheDir() {
  std::string base = appDataDir("LOCALAPPDATA", "Local");
  return base.empty() ? "" : base + "\\orvik\\cache";
}

Result<TempFile> createTempBeside(const std::string& path, bool ownerOnly) {
  const size_t slash = path.find_last_of("/\\");
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  OwnerOnly owner;
  if (ownerOnly && !owner.init()) return fail(osError("create", path, lastErrno()));
  std::random_device seed;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The suffix is 9 bytes, a dot and eight hex digits, so a 300-byte ASCII name is cut to 245
    // and 1 + 245 + 9 = 255. Only a name already taken leads to another try; other errors end the
    // loop.
    std::string temp = fmt::format("{}{}.{:08x}", dir, tempNameBase(name, 9), seed());
    HANDLE h = createNew(temp, ownerOnly ? owner.attributes() : nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return fail(osError("create", path, lastErrno()));
    }
    // On success the descriptor owns the handle, and closing the descriptor closes both; on
    // failure the handle is still ours to close.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY);
    if (fd < 0) {
      CloseHandle(h);
      return fail(osError("create", path, EMFILE));
    }
    return TempFile{fd, temp};
  }
  return fail(osError("create", path, EEXIST));
}

bool isTerminal(int fd) { return ::_isatty(fd) != 0; }

bool isSpecialFile(const std::string& path) {
  // Access 0 is enough to query the type and attributes without reading or writing.
  // FILE_FLAG_BACKUP_SEMANTICS is needed to open a directory, which counts as special here as on
  // POSIX.
  HANDLE h = CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool special = GetFileType(h) != FILE_TYPE_DISK ||
                       (GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY));
  CloseHandle(h);
  return special;
}

bool isDirectory(const std::string& path) {
  const DWORD attrs = GetFileAttributesW(wide(path).c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

Result<int> openForWriting(const std::string& path) {
  // The file must exist, as there is no _O_CREAT; _O_NOINHERIT keeps the descriptor from child
  // processes.
  const int fd = _wopen(wide(path).c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) return fail(osError("create", path, errno));
  return fd;
}

Result<std::string> readFile(const std::string& path) {
  const int fd = _wopen(wide(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) return fail(osError("open", path, errno));
  std::string text;
  char buf[4096];
  for (int n; (n = _read(fd, buf, sizeof buf)) != 0;) {
    if (n < 0) {
      const int err = errno;
      _close(fd);
      return fail(osError("read", path, err));
    }
    text.append(buf, size_t(n));
  }
  _close(fd);
  return text;
}

int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // _write returns an int, so one call gets at most 1 << 24 bytes (16 MiB): 40 MiB go out as 16,
    // 16 and 8 when each call takes all it is given.
    const int n = _write(fd, bytes.data(), unsigned(std::min<size_t>(bytes.size(), 1 << 24)));
    if (n <= 0) return n < 0 ? errno : EIO;
    bytes.remove_prefix(size_t(n));
  }
  return 0;
}

int syncFile(int fd) { return _commit(fd) == 0 ? 0 : errno; }
int closeFile(int fd) { return _close(fd) == 0 ? 0 : errno; }

int replaceFile(const std::string& from, const std::string& to) {
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails; createTempBeside avoids that
  // case by keeping both names in one folder.
  const DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  return MoveFileExW(wide(from).c_str(), wide(to).c_str(), flags) ? 0 : lastErrno();
}

int removeFile(const std::string& path) { return DeleteFileW(wide(path).c_str()) ? 0 : lastErrno(); }

std::string readHiddenLine() {
  std::fflush(stdout);
  g_echoInput = GetStdHandle(STD_INPUT_HANDLE);
  // GetConsoleMode fails when input is not a console, and the line is then read plainly. The order
  // matters: the mode is saved before the handler that restores it is registered, and the handler
  // is there before the echo goes off.
  const bool hidden = GetConsoleMode(g_echoInput, &g_echoMode) &&
                      SetConsoleCtrlHandler(onInterruptDuringRead, TRUE) &&
                      SetConsoleMode(g_echoInput, g_echoMode & ~DWORD(ENABLE_ECHO_INPUT));
  std::string line;
  for (int c; (c = std::getchar()) != EOF;) {
    // A carriage return is dropped wherever it stands, so a line ending in CR LF comes back with
    // the line feed alone.
    if (c == '\r') continue;
    line.push_back(char(c));
    if (c == '\n') break;
  }
  if (hidden) {
    SetConsoleMode(g_echoInput, g_echoMode);
    SetConsoleCtrlHandler(onInterruptDuringRead, FALSE);
    std::fputs("\n", stdout);  // the line end the hidden echo did not show
  }
  return line;
}

void holdStopRequests() {
  // The event must exist before the handler that sets it. It is manual-reset and stays set: a
  // request arriving before waitForStopRequest is not lost, and a second one changes nothing.
  g_stopRequested = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(onStopRequest, TRUE);
}

void waitForStopRequest() { WaitForSingleObject(g_stopRequested, INFINITE); }

}  // namespace ovk::cli::platform
