#include "cli/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/folders.h"

namespace ovk::cli {

namespace {

constexpr size_t kBufferBytes = 1 << 20;

// The temporary file beside `path`: ".NAME.XXXXXX" in the same folder, so the rename that
// completes the output never crosses file systems.
std::string tempPattern(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return dir + "." + name + ".XXXXXX";
}

// Writes every byte; 0, or the error number of the failed write.
int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    bytes.remove_prefix(size_t(n));
  }
  return 0;
}



}  // namespace

Result<Output> Output::open(const std::string& path) {
  if (path.empty() || path == "-") return Output("standard output", "", STDOUT_FILENO);
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return fail(osError("create", path, errno));
    return Output(path, "", fd);
  }
  std::string temp = tempPattern(path);
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return fail(osError("create", path, errno));
  mode_t mask = ::umask(0);
  ::umask(mask);
  (void)::fchmod(fd, 0666 & ~mask);
  return Output(path, std::move(temp), fd);
}

Output::Output(Output&& o) noexcept
    : path_(std::move(o.path_)), temp_(std::move(o.temp_)), fd_(o.fd_), buf_(std::move(o.buf_)), done_(o.done_) {
  o.fd_ = -1;
  o.temp_.clear();
}

Output::~Output() {
  if (fd_ > STDERR_FILENO) ::close(fd_);
  if (!temp_.empty() && !done_) ::unlink(temp_.c_str());
}

Status Output::flush() {
  int err = writeAll(fd_, buf_);
  buf_.clear();
  if (err != 0) return fail(osError("write", path_, err));
  return {};
}

Status Output::write(std::string_view bytes) {
  buf_.append(bytes);
  if (buf_.size() < kBufferBytes) return {};
  return flush();
}

Status Output::commit() {
  OVK_TRY(flush());
  if (fd_ > STDERR_FILENO) {
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return fail(osError("write", path_, errno));
  }
  if (!temp_.empty() && ::rename(temp_.c_str(), path_.c_str()) != 0) return fail(osError("create", path_, errno));
  done_ = true;
  return {};
}

}  // namespace ovk::cli
