#pragma once
// A point after which work should stop, plus an optional cancel flag shared with the caller
// (the request that gave up). Cheap to copy; the default never expires.
#include <atomic>
#include <chrono>
#include <memory>

#include "common/error.h"

namespace ovk {

class Deadline {
 public:
  using Clock = std::chrono::steady_clock;
  Deadline() = default;
  static Deadline after(std::chrono::milliseconds d) { return at(Clock::now() + d); }
  static Deadline at(Clock::time_point tp) {
    Deadline x;
    x.when_ = tp;
    x.bounded_ = true;
    return x;
  }
  // The same deadline, also ending when `flag` becomes true.
  Deadline withCancel(std::shared_ptr<std::atomic<bool>> flag) const {
    Deadline x = *this;
    x.cancel_ = std::move(flag);
    return x;
  }

  bool bounded() const { return bounded_; }
  Clock::time_point when() const { return when_; }
  bool canceled() const { return cancel_ && cancel_->load(std::memory_order_relaxed); }
  bool expired() const { return canceled() || (bounded_ && Clock::now() >= when_); }
  // The error for an expired deadline: "context deadline exceeded" or "context canceled".
  Error error() const;

 private:
  Clock::time_point when_{};
  bool bounded_ = false;
  std::shared_ptr<std::atomic<bool>> cancel_;
};

}  // namespace ovk
