/*
 * Builds errors that carry their causes as a shared chain, and searches that chain by kind.
 */
#include "common/error.h"

namespace ovk {

Error Error::wrap(std::string context, Error cause) {
  // Kind, status and progress are copied up, so the outer error answers for its cause. They must
  // be read before the cause is moved into the chain below.
  Error e(context + ": " + cause.message_, cause.kind_, cause.status_);
  e.progress_ = cause.progress_;
  e.cause_ = std::make_shared<const Error>(std::move(cause));
  return e;
}

Error Error::wrapFmt(std::string message, Error cause) {
  Error e(std::move(message), cause.kind_, cause.status_);
  e.progress_ = cause.progress_;
  e.cause_ = std::make_shared<const Error>(std::move(cause));
  return e;
}

Error Error::pending(std::string message, Progress progress) {
  Error e(std::move(message), ErrorKind::Pending);
  e.progress_ = progress;
  return e;
}

const Error* Error::find(ErrorKind kind) const {
  // The outermost match wins.
  for (const Error* e = this; e; e = e->cause_.get())
    if (e->kind_ == kind) return e;
  return nullptr;
}

bool Error::is(ErrorKind kind) const { return find(kind) != nullptr; }

}  // namespace ovk
