#pragma once
// Errors are values: a message plus an optional wrapped cause and a small kind,
// so callers can still ask "was this ultimately a missing file / a 404?".
#include <expected>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace ovk {

enum class ErrorKind {
  Generic,
  NotFound,          // a missing file, run, sweep, metric...
  Invalid,           // malformed input (bad JSON, bad identifier)
  DeadlineExceeded,  // a query ran past its deadline
  Canceled,          // the caller gave up
  Api,               // an HTTP answer with a non-success status; see Error::status()
  Io,                // the file system or network failed
  Exhausted,         // the process ran out of descriptors or memory; worth a retry after freeing some
  Pending,           // long work is under way and goes on at the next try; see Error::progress()
};

// How far long work has come: `done` of `total` units (samples).
struct Progress {
  int64_t done = 0, total = 0;
  bool operator==(const Progress&) const = default;
};

class Error {
 public:
  Error() = default;
  explicit Error(std::string message, ErrorKind kind = ErrorKind::Generic, int status = 0)
      : message_(std::move(message)), kind_(kind), status_(status) {}

  // "context: cause" with the cause kept inspectable (the `%w` of the messages).
  static Error wrap(std::string context, Error cause);
  // A new message that embeds the cause's text and keeps the cause, for forms like
  // "failed to open %s: %w" where the cause is not at the end.
  static Error wrapFmt(std::string message, Error cause);
  // An error of kind Pending that says how far the work has come.
  static Error pending(std::string message, Progress progress);

  const std::string& message() const { return message_; }
  ErrorKind kind() const { return kind_; }
  int status() const { return status_; }
  const Progress& progress() const { return progress_; }
  const Error* cause() const { return cause_.get(); }

  // True when this error or any error in its cause chain has the kind.
  bool is(ErrorKind kind) const;
  // The first error in the chain (this one included) of the kind, or nullptr.
  const Error* find(ErrorKind kind) const;

 private:
  std::string message_;
  ErrorKind kind_ = ErrorKind::Generic;
  int status_ = 0;
  Progress progress_;
  std::shared_ptr<const Error> cause_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message, ErrorKind kind = ErrorKind::Generic) {
  return std::unexpected<Error>(Error(std::move(message), kind));
}
inline std::unexpected<Error> fail(Error e) { return std::unexpected<Error>(std::move(e)); }

}  // namespace ovk

// OVK_TRY(expr): evaluates `expr`, a Result or a Status. On failure the enclosing function
// returns its error at once; otherwise the macro stands for the value (nothing for a
// Status), as in `auto doc = OVK_TRY(parseJson(text));` or `OVK_TRY(f.get("id", id));`.
// It is a statement expression, which GCC and Clang both understand.
#define OVK_TRY(expr)                                                        \
  ({                                                                         \
    auto ovkTryResult_ = (expr);                                             \
    if (!ovkTryResult_) return ::ovk::fail(std::move(ovkTryResult_).error()); \
    *std::move(ovkTryResult_);                                               \
  })
