/*
 * Buffers a command's output and sends it to the descriptor open() picks: standard output, a
 * special file written directly, or a temporary file. write() collects bytes and flushes from 1
 * MiB on; commit() flushes the rest, closes the descriptor and only then renames. An Output
 * destroyed without a successful commit() loses its buffered bytes and its temporary file.
 */
#include "cli/output.h"

#include "cli/platform.h"
#include "common/folders.h"

namespace ovk::cli {

namespace {

constexpr size_t kBufferBytes = 1 << 20;
constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

}  // namespace

Result<Output> Output::open(const std::string& path, const std::string& logdir) {
  if (path.empty() || path == "-") return Output("standard output", "", kStandardOutput);
  if (!logdir.empty() && isWithinFolder(path, logdir))
    return fail("create " + path + ": inside the log directory", ErrorKind::Invalid);
  if (platform::isSpecialFile(path)) {
    int fd = OVK_TRY(platform::openForWriting(path));
    return Output(path, "", fd);
  }
  platform::TempFile temp = OVK_TRY(platform::createTempBeside(path, false));
  return Output(path, std::move(temp.path), temp.fd);
}

Output::Output(Output&& o) noexcept
    : path_(std::move(o.path_)), temp_(std::move(o.temp_)), fd_(o.fd_), buf_(std::move(o.buf_)), done_(o.done_) {
  // The moved-from object keeps neither descriptor nor temporary name, so its destructor cannot
  // close or delete what the new one holds.
  o.fd_ = -1;
  o.temp_.clear();
}

Output::~Output() {
  if (fd_ > kStandardError) platform::closeFile(fd_);
  if (!temp_.empty() && !done_) platform::removeFile(temp_);
}

Status Output::flush() {
  int err = platform::writeAll(fd_, buf_);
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
  if (fd_ > kStandardError) {
    int fd = fd_;
    // Cleared before the close, so the destructor does not close the same descriptor again when
    // closeFile fails.
    fd_ = -1;
    if (int err = platform::closeFile(fd); err != 0) return fail(osError("write", path_, err));
  }
  if (!temp_.empty()) {
    if (int err = platform::replaceFile(temp_, path_); err != 0) return fail(osError("create", path_, err));
  }
  done_ = true;
  return {};
}

}  // namespace ovk::cli
