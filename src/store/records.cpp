/*
 * Ends a run in memory: either way, status and end time are set together.
 */
#include "store/records.h"

namespace ovk::store {

void Run::Complete() {
  Status = kRunCompleted;
  EndedAt = Time::now();
}

void Run::Fail(std::string message) {
  Status = kRunFailed;
  ErrorMessage = std::move(message);
  EndedAt = Time::now();
}

}  // namespace ovk::store
