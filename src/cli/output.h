#pragma once
// Where a command writes a document or an export: standard output, or a named file that
// appears only once complete. Errors are those of common/folders.h osError.
// One Output is used by one thread.
#include <string>
#include <string_view>

#include "common/error.h"

namespace ovk::cli {

class Output {
 public:
  // "" or "-": standard output. A path naming a regular file or nothing yet: a temporary
  // file created beside it (mode 0666 less the umask), renamed over the path by commit().
  // Any other existing file (a device, a FIFO) is written directly. A path inside `logdir`
  // (when given) is refused, so that an export never replaces a run's files.
  // Errors: "create <path>: <reason>"; "create <path>: inside the log directory" (Invalid).
  static Result<Output> open(const std::string& path, const std::string& logdir = "");
  Output(Output&& o) noexcept;
  Output& operator=(Output&&) = delete;
  // Removes the temporary file unless commit() succeeded.
  ~Output();

  // Writes all of `bytes` (buffered; a failure may show only at a later write or commit).
  // Errors: "write <path>: <reason>".
  Status write(std::string_view bytes);
  // Writes what is buffered and, for a temporary file, syncs it and renames it into place.
  // After a failure nothing is left at the path that was not there before.
  Status commit();

 private:
  Output(std::string path, std::string temp, int fd) : path_(std::move(path)), temp_(std::move(temp)), fd_(fd) {}
  Status flush();

  std::string path_;  // as given, for messages ("standard output" for stdout)
  std::string temp_;  // the temporary file, "" when writing directly
  int fd_ = -1;
  std::string buf_;
  bool done_ = false;
};

}  // namespace ovk::cli
