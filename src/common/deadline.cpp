/*
 * Words the error for an ended deadline, putting cancellation before elapsed time.
 */
#include "common/deadline.h"

namespace ovk {

Error Deadline::error() const {
  if (canceled()) return Error("context canceled", ErrorKind::Canceled);
  return Error("context deadline exceeded", ErrorKind::DeadlineExceeded);
}

}  // namespace ovk
