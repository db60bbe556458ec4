// The front end's calls to POSIX systems (platform.h).
#include "cli/platform.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "common/env.h"
#include "common/folders.h"

namespace ovk::cli::platform {

namespace {

// The terminal state to restore when a signal ends the process during a hidden read.
termios gSavedTermios;
volatile sig_atomic_t gEchoOff = 0;

// The signal is blocked while its handler runs, so raise() leaves it pending; once the handler
// returns, the default action ends the process.
void restoreEchoAndReraise(int sig) {
  if (gEchoOff) tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTermios);
  signal(sig, SIG_DFL);
  raise(sig);
}

// Turns the echo off when standard input is a terminal; false when it stays on.
bool hideEcho(struct sigaction (&old)[3]) {
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &gSavedTermios) != 0) return false;
  struct sigaction sa{};
  sa.sa_handler = restoreEchoAndReraise;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, &old[0]);
  sigaction(SIGTERM, &sa, &old[1]);
  sigaction(SIGHUP, &sa, &old[2]);
  termios quiet = gSavedTermios;
  quiet.c_lflag &= ~tcflag_t(ECHO);
  // ECHONL still echoes the line end, so the cursor moves to the next line although the typed text
  // stays invisible.
  quiet.c_lflag |= ECHONL;
  // Set before the echo goes off: a signal arriving between the two steps then restores the saved
  // state. In the reverse order the handler could find the echo off and do nothing about it.
  gEchoOff = 1;
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0) return true;
  gEchoOff = 0;
  return false;
}

// The handlers stay until the terminal is restored, so an interrupt meanwhile still brings the
// echo back. TCSAFLUSH also drops typed input not yet read.
void showEcho(const struct sigaction (&old)[3]) {
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSavedTermios);
  gEchoOff = 0;
  sigaction(SIGINT, &old[0], nullptr);
  sigaction(SIGTERM, &old[1], nullptr);
  sigaction(SIGHUP, &old[2], nullptr);
}

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

std::vector<std::string> startProcess(int argc, char** argv) { return {argv + 1, argv + argc}; }

// Walks PATH entry by entry and returns the first match. With "/usr/bin::bin" only /usr/bin is
// tried, since the empty entry and "bin" do not start with a slash.
std::string findExecutable(const std::string& name) {
  std::string path = envValue("PATH");
  if (path.empty()) return "";
  std::string_view rest(path);
  while (true) {
    size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    if (!dir.empty() && dir.front() == '/') {
      std::string candidate = dir + "/" + name;
      struct stat st{};
      // stat() follows links and rules out directories, which can carry execute bits too; access()
      // then asks whether this user may run the file.
      if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) &&
          access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return "";
}

Error replaceProcess(const std::string& path, const std::vector<std::string>& argv) {
  // The pointers refer to the strings of `argv`, which outlive the call; execv does not change
  // them despite the non-const type, and needs the null at the end.
  std::vector<char*> cargs;
  for (const auto& a : argv) cargs.push_back(const_cast<char*>(a.c_str()));
  cargs.push_back(nullptr);
  execv(path.c_str(), cargs.data());  // keeps the environment
  return Error(std::strerror(errno), ErrorKind::Io);
}

}  // namespace ovk::cli::platform

namespace ovk::cli::platform {

std::string defaultLogDir() { return homeDir() + "/.orvik/logs"; }

std::string defaultConfigDir() {
  if (std::string x = envValue("XDG_CONFIG_HOME"); !x.empty()) return x + "/orvik";
  std::string home = homeDir();
  if (home.empty()) return "";
  return home + (home.back() == '/' ? "" : "/") + ".config/orvik";
}

std::string defaultCacheDir() {
  if (std::string x = envValue("XDG_CACHE_HOME"); !x.empty()) return x + "/orvik";
  std::string home = homeDir();
  if (home.empty()) return "";
  return home + (home.back() == '/' ? "" : "/") + ".cache/orvik";
}

Result<TempFile> createTempBeside(const std::string& path, bool ownerOnly) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The suffix is 7 bytes, a dot and six characters that mkostemp fills in: "runs/a.csv" becomes
  // "runs/.a.csv.XXXXXX". A 300-byte ASCII name is cut to 247, giving 1 + 247 + 7 = 255.
  TempFile t{-1, dir + tempNameBase(name, 7) + ".XXXXXX"};
  // mkostemp creates the file with mode 0600: an owner-only file is never readable by
  // others, not even for a moment.
  t.fd = ::mkostemp(t.path.data(), O_CLOEXEC);
  if (t.fd < 0) return fail(osError("create", path, errno));
  if (!ownerOnly) {
    mode_t mask = ::umask(0);
    ::umask(mask);
    (void)::fchmod(t.fd, 0666 & ~mask);
  }
  return t;
}

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

// A directory counts too, so Output::open hands it to openForWriting, which fails, instead of
// preparing a temporary file.
bool isSpecialFile(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

bool isDirectory(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Result<int> openForWriting(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return fail(osError("create", path, errno));
  return fd;
}

Result<std::string> readFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(osError("open", path, errno));
  std::string text;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Kept before close(), which may overwrite errno.
      int err = errno;
      ::close(fd);
      return fail(osError("read", path, err));
    }
    if (n == 0) break;
    text.append(buf, size_t(n));
  }
  ::close(fd);
  return text;
}

// write() may take fewer bytes than offered, so the loop sends the rest. A result of 0 becomes
// EIO, because retrying it could loop forever. After an error, part of the bytes may already be
// written.
int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    bytes.remove_prefix(size_t(n));
  }
  return 0;
}

int syncFile(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }
int closeFile(int fd) { return ::close(fd) == 0 ? 0 : errno; }
int replaceFile(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}
int removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

std::string readHiddenLine() {
  // A prompt without a line end may still sit in stdout's buffer; it must show before the read
  // waits.
  std::fflush(stdout);
  struct sigaction old[3]{};
  const bool hidden = hideEcho(old);
  std::string line;
  for (;;) {
    int c = std::getchar();
    if (c == EOF) break;
    line.push_back(char(c));
    if (c == '\n') break;
  }
  if (hidden) showEcho(old);
  return line;
}

// Interrupts are taken by the main thread alone (sigwait): every thread started after
// holdStopRequests inherits the blocked mask, and a second Ctrl+C during a graceful stop
// stays pending instead of ending the process.
void holdStopRequests() {
  sigset_t set = stopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
}

// sigwait takes one pending signal of the set, so a request that came after holdStopRequests but
// before this call is not lost. Both use stopSignals() because the signals waited for must be the
// blocked ones.
void waitForStopRequest() {
  sigset_t set = stopSignals();
  int sig = 0;
  while (sigwait(&set, &sig) != 0) {
  }
}

}  // namespace ovk::cli::platform
